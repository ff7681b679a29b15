// Mesh URIs: <DRIVER>:"<FILE>"[:<MESHNAME>], "<FILE>"[:<MESHNAME>] or a bare <FILE>.
#pragma once

#include <string>

namespace mdal {

struct ParsedUri {
  std::string driver;  // "" when the URI names none
  std::string file;
  std::string meshName;  // "" when the URI names none
};

ParsedUri parseMeshUri(const std::string &uri);
// DRIVER:"file" or DRIVER:"file":meshName.
std::string buildMeshUri(const std::string &driver, const std::string &file, const std::string &meshName = "");

}  // namespace mdal
