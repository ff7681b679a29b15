// Reading 3Di results (results_3di.nc): the 2D cells as faces (all of them, or the groundwater or
// surface water ones) and, with gridadmin.sqlite beside the file, the 1D network.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

bool canReadThreeDi(const std::string &file);
// 3Di:"file":<mesh> for each mesh the file holds.
std::string threeDiMeshUris(const std::string &file);
std::unique_ptr<Mesh> readThreeDiMesh(const std::string &file, const std::string &meshName);

}  // namespace mdal
