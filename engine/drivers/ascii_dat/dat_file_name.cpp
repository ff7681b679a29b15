#include "drivers/ascii_dat/dat_file_name.hpp"

namespace mdal {
namespace {

constexpr std::string_view kElementMarker = "_els";

size_t fileNameStart(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string datGroupNameFromPath(std::string_view path) {
  std::string_view name = path.substr(fileNameStart(path));
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

bool datHoldsElementData(std::string_view path) {
  return path.substr(fileNameStart(path)).find(kElementMarker) != std::string_view::npos;
}

std::string datElementDataPath(const std::string &path) {
  if (datHoldsElementData(path)) return path;
  // MDAL inserts the marker four characters before the end, which is right for "name.dat" only;
  // placing it before the extension gives the same name there and a sensible one elsewhere.
  const size_t start = fileNameStart(path);
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start) dot = path.size();
  std::string result = path;
  result.insert(dot, kElementMarker);
  return result;
}

}  // namespace mdal
