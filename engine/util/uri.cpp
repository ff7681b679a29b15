#include "util/uri.hpp"

#include "util/text.hpp"

namespace mdal {
namespace {

constexpr std::string_view kDriverMark = ":\"";
constexpr std::string_view kMeshMark = "\":";

std::string withoutQuotes(std::string_view text) { return std::string(trim(text, "\"")); }

// The mesh name: after the first `":` up to the next one, quotes trimmed.
std::string meshNameAfter(std::string_view rest) {
  const size_t end = rest.find(kMeshMark);
  return withoutQuotes(end == std::string_view::npos ? rest : rest.substr(0, end));
}

// The file, and the mesh name after a `":` when there is one, of what follows the driver.
void splitFileAndMeshName(std::string_view rest, ParsedUri &parsed) {
  const size_t meshMark = rest.find(kMeshMark);
  if (meshMark == std::string_view::npos) {
    parsed.file = withoutQuotes(rest);
  } else {
    parsed.file = withoutQuotes(rest.substr(0, meshMark));
    parsed.meshName = meshNameAfter(rest.substr(meshMark + kMeshMark.size()));
  }
}

}  // namespace

ParsedUri parseMeshUri(const std::string &uri) {
  ParsedUri parsed;
  const std::string_view text(uri);
  const size_t driverMark = text.find(kDriverMark);

  // A URI beginning with `:"` names an empty driver; it reads as the quoted path that follows
  // rather than as a driver lookup (MDAL crashes on it).
  if (driverMark != std::string_view::npos) {
    parsed.driver = std::string(text.substr(0, driverMark));
    splitFileAndMeshName(text.substr(driverMark + kDriverMark.size()), parsed);
  } else {
    splitFileAndMeshName(text, parsed);
  }
  return parsed;
}

std::string buildMeshUri(const std::string &driver, const std::string &file, const std::string &meshName) {
  std::string uri = driver + ":\"" + file + "\"";
  if (!meshName.empty()) uri += ":" + meshName;
  return uri;
}

}  // namespace mdal
