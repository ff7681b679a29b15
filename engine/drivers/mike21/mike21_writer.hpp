// Writing a mesh as a MIKE 21 `.mesh` file.
#pragma once

#include <string>

namespace mdal {

class Mesh;

// Records a status when the mesh cannot be written (10 for the file, 4 for faces MIKE 21 cannot
// hold).
void writeMike21Mesh(const std::string &file, const Mesh &mesh);

}  // namespace mdal
