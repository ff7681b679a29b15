// The results of a HEC-RAS plan file, as face groups of the mesh of its flow areas.
#pragma once

#include <memory>
#include <vector>

#include "drivers/hec2d/hec2d_cell_elevations.hpp"
#include "drivers/hec2d/hec2d_geometry.hpp"

namespace mdal {

// Adds Water Surface, Depth, Water Surface/Maximums, Shear Stress, Velocity, Shear Stress/Maximums
// and Velocity/Maximums, those the file has for every area. Values stay in the file.
void addHecRasResults(std::shared_ptr<const hdf5::File> file, const std::string &uri,
                      const std::vector<FlowArea> &areas, std::shared_ptr<const CellElevations> bedElevations,
                      Mesh &mesh);

}  // namespace mdal
