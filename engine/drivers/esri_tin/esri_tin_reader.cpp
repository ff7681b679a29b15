/*
 * Builds a triangle mesh from the big-endian binary files of a TIN folder, whichever file in it
 * was named. Coordinates, heights and triangles are required, while the mask and the projection
 * are optional. Masked triangles are dropped first, then the nodes still in use are renumbered as
 * vertices. Damage found on the way is thrown as a TinFault, which the public entry point turns
 * into a recorded error and a null mesh.
 */
#include "drivers/esri_tin/esri_tin_reader.hpp"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "util/file_contents.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "ESRI_TIN";
// prj.adf holds this class id instead of a WKT when the TIN has no CRS.
constexpr std::string_view kUnknownCrs = "{B286C06B-0879-11D2-AACA-00C04FA33C20}";

struct TinFault {
  std::string message;
};

[[noreturn]] void fail(const std::string &message) { throw TinFault{message}; }

// "a/tin/tnz.adf" gives "a/tin", a bare "tnz.adf" gives ".", and "/tnz.adf" gives "/", where
// cutting at the slash would leave an empty string.
std::string folderOf(const std::string &file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Copies the bytes out because a record in a file buffer need not be aligned for a uint32_t. The
// swap yields the right value on a little-endian host.
uint32_t bigEndian32(const char *bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return __builtin_bswap32(value);
}
int32_t bigEndianInt(const char *bytes) { return static_cast<int32_t>(bigEndian32(bytes)); }
float bigEndianFloat(const char *bytes) {
  const uint32_t raw = bigEndian32(bytes);
  float value;
  std::memcpy(&value, &raw, 4);
  return value;
}
double bigEndianDouble(const char *bytes) {
  uint64_t raw;
  std::memcpy(&raw, bytes, 8);
  raw = __builtin_bswap64(raw);
  double value;
  std::memcpy(&value, &raw, 8);
  return value;
}

class TinFolder {
 public:
  explicit TinFolder(std::string folder) : folder_(std::move(folder)) {}

  std::string path(const char *name) const { return folder_ + "/" + name; }
  std::optional<std::string> optional(const char *name) const { return readFileContents(path(name)); }
  std::string required(const char *name) const {
    std::optional<std::string> bytes = optional(name);
    if (!bytes) fail(std::string("cannot read ") + path(name));
    return std::move(*bytes);
  }

 private:
  std::string folder_;
};

// Triangles to leave out, one bit each (least significant first), from tmsk.adf: its record is
// found from the end of the file by the length that tmsx.adf gives last, in 16-bit words.
std::vector<bool> maskedTriangles(const TinFolder &tin) {
  std::optional<std::string> index = tin.optional("tmsx.adf");
  std::optional<std::string> mask = tin.optional("tmsk.adf");
  if (!index || !mask) return {};
  if (index->size() < 4) fail("tmsx.adf is too short");
  const uint64_t words = bigEndian32(index->data() + index->size() - 4);
  // The lengths are 64-bit, so doubling a 32-bit word count cannot wrap. The lower bound covers
  // the 12 bytes ahead of the mask words: a last index word of 10 places the record 20 bytes
  // before the end of the file.
  if (2 * words > mask->size() || 2 * words < 12) fail("the mask record lies outside tmsk.adf");
  const char *record = mask->data() + mask->size() - 2 * words;
  const uint64_t count = bigEndian32(record);
  const uint64_t bits = bigEndian32(record + 8);
  // With count 2 and 40 bits, the record needs 20 bytes and offers 64 bits, so it passes. Bit 37
  // is then bit 5 of the second word, at byte 16 of the record.
  if (12 + 4 * count > 2 * words || bits > 32 * count) fail("the mask record of tmsk.adf is damaged");
  std::vector<bool> masked(static_cast<size_t>(bits));
  for (size_t bit = 0; bit < masked.size(); ++bit)
    masked[bit] = (bigEndian32(record + 12 + 4 * (bit / 32)) >> (bit % 32)) & 1u;
  return masked;
}

std::string projectionOf(const TinFolder &tin) {
  const std::optional<std::string> prj = tin.optional("prj.adf");
  if (!prj) return {};
  const std::string_view text(*prj);
  // Without a newline, find returns npos and substr takes the whole text.
  const std::string_view firstLine = trim(text.substr(0, text.find('\n')));
  return firstLine == kUnknownCrs ? std::string() : std::string(firstLine);
}

std::unique_ptr<Mesh> buildMesh(const std::string &file) {
  const TinFolder tin(folderOf(file));
  const std::string xy = tin.required("tnxy.adf");
  const std::string z = tin.required("tnz.adf");
  const std::string triangles = tin.required("tnod.adf");
  // A node takes 16 bytes here (two doubles) and a triangle 12 (three 32-bit node numbers).
  if (xy.size() % 16 != 0 || triangles.size() % 12 != 0) fail("tnxy.adf or tnod.adf does not hold whole records");
  const size_t nodes = xy.size() / 16;
  if (z.size() < 4 * nodes) fail("tnz.adf holds fewer heights than tnxy.adf nodes");
  const std::vector<bool> masked = maskedTriangles(tin);

  // Only the nodes of the triangles kept become vertices, in node order.
  const size_t triangleCount = triangles.size() / 12;
  // Keeps three corners per triangle, and so the vertex numbers and face offsets below, within
  // int.
  if (triangleCount > static_cast<size_t>(INT_MAX) / 3) fail("more triangles than this engine can index");
  // Holds -1 for a node no kept triangle uses, 0 once one does, and later the node's vertex
  // number. With 5 nodes and the one triangle 2, 5, 4, the corners are stored as 1, 4, 3; nodes 1,
  // 3 and 4 (from zero) become vertices 0, 1 and 2, and the corners end as 0, 2, 1.
  std::vector<int> used(nodes, -1);
  MeshArray<int> corners;
  corners.reserve(3 * triangleCount);
  for (size_t t = 0; t < triangleCount; ++t) {
    // Triangles past the end of the mask are kept, so an empty mask keeps them all.
    if (t < masked.size() && masked[t]) continue;
    for (int corner = 0; corner < 3; ++corner) {
      const int32_t node = bigEndianInt(triangles.data() + 12 * t + 4 * corner);
      // Node numbers in the file start at 1; the check must come before they index used.
      if (node < 1 || static_cast<size_t>(node) > nodes)
        fail("triangle " + std::to_string(t + 1) + " refers to node " + std::to_string(node) + " of " +
             std::to_string(nodes));
      used[static_cast<size_t>(node) - 1] = 0;
      corners.push_back(node - 1);
    }
  }

  auto mesh = std::make_unique<Mesh>(kDriver);
  mesh->uri = file;
  mesh->projection = projectionOf(tin);
  int vertices = 0;
  for (size_t node = 0; node < nodes; ++node) {
    if (used[node] < 0) continue;
    used[node] = vertices++;
    mesh->addVertex(bigEndianDouble(xy.data() + 16 * node), bigEndianDouble(xy.data() + 16 * node + 8),
                    bigEndianFloat(z.data() + 4 * node));
  }
  // Must follow the vertex loop: until then used holds only marks, not vertex numbers.
  for (int &corner : corners) corner = used[static_cast<size_t>(corner)];
  mesh->faceIndices = std::move(corners);
  // One offset more than there are faces, so the last marks the end: two triangles give 0, 3, 6.
  mesh->faceOffsets.resize(mesh->faceIndices.size() / 3 + 1);
  for (size_t face = 0; face < mesh->faceOffsets.size(); ++face) mesh->faceOffsets[face] = static_cast<int>(3 * face);
  mesh->faceVerticesMaximumCount = 3;
  if (DatasetGroup *heights = mesh->addBedElevationGroup(file)) heights->setName("Altitude");
  return mesh;
}

}  // namespace

// Checks only that the files exist. thul.adf is needed for recognition, though building the mesh
// does not open it.
bool looksLikeEsriTin(const std::string &file) {
  const std::string folder = folderOf(file);
  for (const char *name : {"tnxy.adf", "tnz.adf", "tnod.adf", "thul.adf"})
    if (!fileExists(folder + "/" + name)) return false;
  return true;
}

std::unique_ptr<Mesh> readEsriTin(const std::string &file) {
  resetStatus();
  try {
    return buildMesh(file);
  } catch (const TinFault &fault) {
    recordError(Err_UnknownFormat, kDriver, fault.message);
  } catch (const std::bad_alloc &) {
    recordError(Err_NotEnoughMemory, kDriver, "Not enough memory to read " + file);
  }
  return nullptr;
}

}  // namespace mdal
