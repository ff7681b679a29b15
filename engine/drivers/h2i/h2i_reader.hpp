// Reading an H2i project: the JSON description, the GeoPackage mesh, the time steps, and the
// result files as face groups whose values stay in the files until asked.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "drivers/h2i/h2i_project.hpp"

namespace mdal {

class Mesh;

// The project of the JSON file, or nullopt (with the reason) when the file is unreadable, too
// large for a project description, or not one.
std::optional<H2iProject> readH2iProject(const std::string &file, std::string &error);

// Whether the file is a project whose GeoPackage layer opens.
bool looksLikeH2iProject(const std::string &file);

// The mesh, or null after recording 3 (no project, a missing GeoPackage, layer or time-steps
// file) or 5 (a layer that is not a mesh of polygons). The status is reset first. Results on
// other topologies than the mesh's faces, and result files that do not open or do not fit the
// mesh, are left out; a result file holding fewer steps than the time steps gives the steps it
// holds.
std::unique_ptr<Mesh> readH2iMesh(const std::string &file);

}  // namespace mdal
