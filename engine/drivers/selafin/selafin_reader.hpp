// Reading SELAFIN files: as a mesh with its variables as vertex groups, or as groups added to a
// mesh of the same vertex and face counts. The values stay in the file until asked for.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// True when the file parses as SELAFIN up to its Y coordinates.
bool looksLikeSelafin(const std::string &file);

// The mesh, or null after recording a status.
std::unique_ptr<Mesh> readSelafinMesh(const std::string &file);

// Appends the file's groups to the mesh; records a status and adds nothing when the file is
// damaged or its counts are not the mesh's.
void readSelafinDatasets(const std::string &file, Mesh &mesh);

}  // namespace mdal
