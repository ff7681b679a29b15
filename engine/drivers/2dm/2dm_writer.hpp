// Writing meshes as SMS 2DM, in the layout of MDAL's writer: MESH2D, ND lines numbered 1..N,
// one element line per face numbered 1..F, then E2L lines numbered on from F + 1.
#pragma once

#include <string>

namespace mdal {

class Mesh;

// Writes `mesh` to `file` through a temporary file, so a failure leaves an existing file as it
// was. Records 4 when a face has a size no 2DM element has (only 3, 4 and 6 exist) and 10 when
// the file cannot be written.
void writeTwoDmMesh(const std::string &file, const Mesh &mesh);

}  // namespace mdal
