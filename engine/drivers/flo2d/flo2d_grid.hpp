// The 2D grid of a FLO-2D project: square cells around the CADPTS.DAT centres, sized by the
// distance between neighbours that FPLAIN.DAT names, with their FPLAIN elevations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drivers/flo2d/flo2d_project.hpp"

namespace mdal {

class Mesh;

struct Flo2dCell {
  double x = 0, y = 0;
};

// The mesh of square faces (vertices shared between neighbours) and its "Bed Elevation" face
// group, or null with the status recorded. `cells` and `elevations` receive the cells in file
// order for the results readers.
std::unique_ptr<Mesh> readFlo2dGrid(const Flo2dProject &project, const std::string &uri, std::vector<Flo2dCell> &cells,
                                    std::vector<double> &elevations);

// The cell centres of CADPTS.DAT (lines "id x y"); false with `error` on a malformed line.
bool readCellCentres(const std::string &path, std::vector<Flo2dCell> &cells, std::string &error);

}  // namespace mdal
