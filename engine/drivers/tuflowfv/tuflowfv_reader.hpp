// Reading TUFLOW FV netCDF results: the 2D mesh, its face, vertex and volume (3D) groups, the
// maxima and minima the model stores beside them, and the wet/dry status as active flags.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// Whether the file is netCDF with the dimensions TUFLOW FV writes.
bool canReadTuflowFv(const std::string &file);
std::unique_ptr<Mesh> readTuflowFvMesh(const std::string &file);

}  // namespace mdal
