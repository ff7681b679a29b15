// Reading a PLY file into a mesh with its dataset groups.
#pragma once

#include <memory>
#include <string>

#include "core/mesh.hpp"

namespace mdal::ply {

extern const char *const kDriverName;

// The mesh, or null after recording the status of what is wrong with the file.
std::unique_ptr<Mesh> readMesh(const std::string &file);

}  // namespace mdal::ply
