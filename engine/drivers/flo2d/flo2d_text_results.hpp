// The text outputs of a FLO-2D run, read when there is no TIMDEP.HDF5: TIMDEP.OUT (depth and
// velocity per time), DEPTH.OUT (maximum depth), VELFP.OUT / VELOC.OUT (maximum velocity). They are
// small, so their values are kept in memory, a TIMDEP.OUT step as the lines it holds (spread over
// the cells when asked). A 0 in them means no value.
#pragma once

#include <string>
#include <vector>

#include "drivers/flo2d/flo2d_project.hpp"

namespace mdal {

class Mesh;

// Adds Depth, Velocity, Water Level and the maximum groups the files give. False with the status
// recorded when a file is malformed.
bool readFlo2dTextResults(const Flo2dProject &project, const std::string &uri, const std::vector<double> &elevations,
                          Mesh &mesh);

}  // namespace mdal
