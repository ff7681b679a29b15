// The 1D channel of a FLO-2D project: a vertex per channel element (between its left and right
// bank cells of CHANBANK.DAT), edges along the segments of CHAN.DAT, and the hydrographs of
// HYCHAN.OUT as vertex groups.
#pragma once

#include <memory>
#include <string>

#include "drivers/flo2d/flo2d_project.hpp"

namespace mdal {

class Mesh;

// The channel mesh, or null with the status recorded.
std::unique_ptr<Mesh> readFlo2dChannel(const Flo2dProject &project, const std::string &uri);

}  // namespace mdal
