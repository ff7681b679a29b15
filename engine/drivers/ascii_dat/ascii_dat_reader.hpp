// Reading ASCII DAT result files (SMS "DATASET" files and the older "SCALAR"/"VECTOR" layout)
// into the dataset groups of an existing mesh.
#pragma once

#include <string>
#include <string_view>

namespace mdal {

class Mesh;

// True when the first line announces a DAT file: exactly "DATASET", or one of the old layout's
// words anywhere in it.
bool looksLikeAsciiDat(std::string_view firstLine);

// Appends the file's groups to the mesh. On malformed input records a status and stops; the
// groups completed before the fault stay on the mesh.
void readAsciiDat(const std::string &file, Mesh &mesh);

}  // namespace mdal
