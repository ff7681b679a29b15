// Reading SMS binary DAT result files into the vertex dataset groups of an existing mesh.
#pragma once

#include <string>
#include <string_view>

namespace mdal {

class Mesh;

// True when the file, or the head of one, starts with the version card 3000.
bool looksLikeBinaryDat(const std::string &file);
bool startsWithBinaryDatVersion(std::string_view head);

// Appends the file's group (and its "/Maximums" group when the file has a time step at 99999)
// to the mesh. On malformed input records a status and adds nothing.
void readBinaryDat(const std::string &file, Mesh &mesh);

}  // namespace mdal
