// Reading SMS 2DM meshes: nodes, triangles, quads, 6-noded triangles, 2-noded lines, material
// columns and native ids, as MDAL-based tools see them.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// The mesh of a 2DM file, or null after recording the status (3 not a readable 2DM file or a line
// with too few fields, 5 nodes out of order, 11 unsupported elements). The status is reset first;
// references to missing nodes leave warning 13 on a returned mesh.
std::unique_ptr<Mesh> readTwoDmMesh(const std::string &file);

}  // namespace mdal
