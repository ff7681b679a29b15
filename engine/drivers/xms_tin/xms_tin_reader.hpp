// Reading XMS TIN files: TIN, BEGT, VERT n with n "x y z flag" lines, TRI m with m "a b c" lines
// of 1-based vertex numbers, ENDT, in that order and nothing between.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// The triangles of the file with a "Bed Elevation" group, or null after recording 3 (not a TIN
// file) or 4 (a line out of the structure). The status is reset first; triangles naming a
// vertex the file does not have leave warning 13 on the returned mesh.
std::unique_ptr<Mesh> readXmsTinMesh(const std::string &file);

}  // namespace mdal
