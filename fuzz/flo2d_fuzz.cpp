// Feeds arbitrary bytes to the FLO-2D reader as a project: the input is cut at lines "----" into
// CADPTS.DAT, FPLAIN.DAT, TIMDEP.OUT, DEPTH.OUT and VELFP.OUT (those present), which are loaded as
// FLO2D:"CADPTS.DAT":mesh2d and read back, so a reader fault shows as a sanitizer report.
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string folder = [] {
    const std::string path = zorvane_fuzz::scratchPath("project");
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
  }();
  static const char *const kFiles[] = {"CADPTS.DAT", "FPLAIN.DAT", "TIMDEP.OUT", "DEPTH.OUT", "VELFP.OUT"};
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  size_t from = 0;
  for (const char *name : kFiles) {
    const std::string path = folder + "/" + name;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (from > input.size()) continue;
    size_t cut = input.find("\n----\n", from);
    if (cut == std::string_view::npos) cut = input.size();
    const std::string_view part = input.substr(from, cut - from);
    zorvane_fuzz::writeFile(path, reinterpret_cast<const uint8_t *>(part.data()), part.size());
    from = cut + 6;
  }
  zorvane_fuzz::MeshPtr mesh(MDAL_LoadMesh(("FLO2D:\"" + folder + "/CADPTS.DAT\":mesh2d").c_str()));
  zorvane_fuzz::reportLoad("project", mesh.get());
  if (mesh) zorvane_fuzz::readMesh(mesh.get());
  return 0;
}
