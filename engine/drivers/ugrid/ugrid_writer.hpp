// Writing meshes and dataset groups as UGRID netCDF.
#pragma once

#include <string>

namespace mdal {

class Mesh;
class DatasetGroup;

// Writes the mesh (topology variable `meshName`, "mesh2d" when empty) as a classic netCDF file;
// records status 10 when the file cannot be written.
bool writeUgridMesh(const std::string &file, const std::string &meshName, const Mesh &mesh);

// Adds a vertex or face group to the file its URI names (writing the mesh first when the file
// does not exist yet). False after recording a status.
bool writeUgridGroup(DatasetGroup &group);

}  // namespace mdal
