// Writing SELAFIN files: a mesh (MDAL_SaveMesh), and a vertex group appended to the file named
// by its URI as one or two more variables (the close of its edit mode).
#pragma once

#include <string>

namespace mdal {

class DatasetGroup;
class Mesh;

// Records a status when the mesh cannot be written (10 for the file, 4 for faces SELAFIN
// cannot hold).
void writeSelafinMesh(const std::string &file, const Mesh &mesh);

// Writes the group into its URI: the mesh and the group when the file does not exist, else the
// file rewritten with the group's variables added. False, after recording why, when the group
// does not fit the file (other vertex count, other time steps) or the file cannot be written.
bool writeSelafinGroup(const DatasetGroup &group);

}  // namespace mdal
