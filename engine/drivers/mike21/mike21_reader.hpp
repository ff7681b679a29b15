// Reading MIKE 21 `.mesh` files (DHI MIKE Zero meshes) into a mesh.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// True when the first line is a MIKE 21 header and the extension fits.
bool looksLikeMike21(const std::string &file);

// The mesh with its VertexType and Bed Elevation groups (and NativeFaceIds / NativeVertexIds
// when the file numbers its elements or vertices otherwise than 1..n), or null after recording
// a status.
std::unique_ptr<Mesh> readMike21Mesh(const std::string &file);

}  // namespace mdal
