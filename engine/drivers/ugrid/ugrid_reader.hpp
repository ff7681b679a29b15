// Reading UGRID meshes and their results.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// Whether the file is netCDF with a topology that parses.
bool canReadUgrid(const std::string &file);
// Ugrid:"file":mesh for each mesh (the one called "network" left out), joined by ";;"; "" with
// status 3 when the file is no netCDF file.
std::string ugridMeshUris(const std::string &file);
// Loads mesh `meshName` (the default mesh when empty) with its groups; null with a status on failure.
std::unique_ptr<Mesh> readUgridMesh(const std::string &file, const std::string &meshName);

}  // namespace mdal
