// The file-name conventions of DAT files: a group is named after its file, and element data
// (faces or edges) live in files whose name contains "_els".
#pragma once

#include <string>
#include <string_view>

namespace mdal {

// The file name without its directory and without its last extension ("dir/depth.dat" → "depth").
std::string datGroupNameFromPath(std::string_view path);
// True when the file name (not the directory) contains "_els".
bool datHoldsElementData(std::string_view path);
// The path with "_els" before the file name's extension (appended when it has none), unless the
// file name already holds it.
std::string datElementDataPath(const std::string &path);

}  // namespace mdal
