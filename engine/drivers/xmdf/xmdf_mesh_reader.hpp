// XMDF meshes: the group at an HDF5 path with "Nodes" (coordinates) and "Elements" (1-based vertex
// numbers per element, padded with values <= 0).
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// The mesh named `meshName` (its HDF5 path; the first mesh of the file when empty), or null with
// the status recorded.
std::unique_ptr<Mesh> readXmdfMesh(const std::string &file, const std::string &meshName);

// XMDF:"file":<path> for every mesh of the file, joined by ";;" (XMDF:"file" when it has none).
std::string xmdfMeshUris(const std::string &file);

}  // namespace mdal
