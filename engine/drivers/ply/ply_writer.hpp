// Writing a mesh and its dataset groups as PLY, in the encoding its `format` metadata names.
#pragma once

#include <string>

#include "core/mesh.hpp"

namespace mdal::ply {

// Writes atomically (the old file survives a failure). False after recording a status when the
// mesh cannot be stored faithfully or the file cannot be written.
bool writeMesh(const Mesh &mesh, const std::string &file);

}  // namespace mdal::ply
