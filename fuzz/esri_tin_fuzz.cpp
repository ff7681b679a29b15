// Feeds arbitrary bytes to the Esri TIN reader. A TIN is a folder of files, so the input is
// read as a sequence of files, each a 4-byte little-endian length and that many bytes, in the
// order of kFiles (fuzz/make_seeds.py writes its seed so); the files the input does not reach
// are left out of the folder. The folder is loaded through the C API and read completely.
#include <cstring>

#include "fuzz_support.hpp"

namespace {

constexpr const char *kFiles[] = {"tnxy.adf", "tnz.adf", "tnod.adf", "thul.adf", "tmsk.adf", "tmsx.adf", "prj.adf"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string folder = zorvane_fuzz::scratchPath("tin");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directory(folder, ignored);
  size_t at = 0;
  for (const char *name : kFiles) {
    if (size - at < 4) break;
    uint32_t length;
    std::memcpy(&length, data + at, 4);
    at += 4;
    const size_t part = length < size - at ? length : size - at;
    if (!zorvane_fuzz::writeFile(folder + "/" + name, data + at, part)) return 0;
    at += part;
  }
  zorvane_fuzz::MeshPtr mesh{MDAL_LoadMesh(("ESRI_TIN:\"" + folder + "/tnxy.adf\"").c_str())};
  zorvane_fuzz::reportLoad("tin", mesh.get());
  if (mesh) zorvane_fuzz::readMesh(mesh.get());
  return 0;
}
