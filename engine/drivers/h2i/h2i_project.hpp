// The H2i project description (metadata.json): mesh name and CRS, the GeoPackage layer of the
// mesh, the time steps, and the result files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdal {

struct H2iResult {
  std::string layer;  // the group name
  std::string file;   // as the project gives it, relative to the project's folder
  std::string type;
  std::string units;
  std::string topology;   // "2d_nodes" for results on the mesh's faces
  std::string timesteps;  // key into the project's time-step series
  bool vector = false;
};

struct H2iTimesteps {
  std::string file;           // relative to the project's folder
  std::string startDatetime;  // ISO 8601
};

struct H2iProject {
  std::string name;
  std::string crs;
  std::string meshFile;  // the GeoPackage, relative to the project's folder
  std::string meshLayer;
  std::vector<std::pair<std::string, H2iTimesteps>> timesteps;
  std::vector<H2iResult> results;

  // The series `key`, else "default", else null.
  const H2iTimesteps *timestepsFor(const std::string &key) const;
};

// The project from the JSON text, or nullopt with the reason in `error` when the text is no JSON
// object or lacks "name", "crs", "mesh" (with "nodes_mesh" "file" and "layer") or "timesteps".
// Results without a layer or file are left out.
std::optional<H2iProject> parseH2iProject(std::string_view json, std::string &error);

}  // namespace mdal
