// The first line of a MIKE 21 mesh file: `<data type> <data unit> <vertex count> <crs>` or
// `<vertex count> <crs>`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdal::mike21 {

struct MeshHeader {
  std::string dataType;  // empty in the short form
  std::string dataUnit;
  uint64_t vertexCount = 0;
  std::string crs;
};

// The header, or nullopt when the line is none (the CRS must have at least one character).
std::optional<MeshHeader> parseMeshHeader(std::string_view line);

// MDAL's extra condition for MIKE 21 files: the file's extension (from the last '.' of its
// name, empty without one) occurs in the filter "*.mesh".
bool hasMeshExtension(const std::string &path);

}  // namespace mdal::mike21
