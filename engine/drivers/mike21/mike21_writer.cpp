#include "drivers/mike21/mike21_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "util/atomic_file.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "Mike21";
// A file without a CRS the reader accepts: MIKE's word for coordinates of no projection.
constexpr const char *kNoProjection = "NON-UTM";

// Lines formatted into one buffer handed to the file in large writes.
class TextBuffer {
 public:
  static constexpr size_t kLongestLine = 256;  // five numbers of at most 32 characters, and spaces

  explicit TextBuffer(AtomicFile &file) : file_(file), buffer_(new char[kCapacity]) {}
  ~TextBuffer() { flush(); }

  void text(std::string_view text) {
    if (used_ + text.size() > kCapacity) flush();
    if (text.size() > kCapacity) {
      file_.write(text.data(), text.size());
      return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  template <typename Integer>
  void number(Integer value) {
    room();
    used_ = static_cast<size_t>(std::to_chars(at(), end(), value).ptr - buffer_.get());
  }
  // The shortest text that reads back as the same double, in plain decimals where they stay
  // short (coordinates, heights), with an exponent only for the very large and very small.
  void number(double value) {
    room();
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
    const auto format = plain ? std::chars_format::fixed : std::chars_format::general;
    used_ = static_cast<size_t>(std::to_chars(at(), end(), value, format).ptr - buffer_.get());
  }
  void character(char c) {
    room();
    buffer_[used_++] = c;
  }
  void flush() {
    if (used_ > 0) file_.write(buffer_.get(), used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kCapacity = size_t{1} << 20;
  char *at() { return buffer_.get() + used_; }
  char *end() { return buffer_.get() + kCapacity; }
  void room() {
    if (used_ + kLongestLine > kCapacity) flush();
  }

  AtomicFile &file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// The header's CRS: the metadata `crs` (what the reader fills), else the projection; never
// empty, since a header without one cannot be read back. Line breaks would end the header.
std::string headerCrs(const Mesh &mesh) {
  const std::string *crs = mesh.metadata.find("crs");
  std::string text = crs && !crs->empty() ? *crs : mesh.projection;
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  if (text.find_first_not_of(" \t") == std::string::npos) text = kNoProjection;
  return text;
}

// The vertex codes: the scalar vertex group "VertexType" where the mesh has one.
const Dataset *vertexTypes(const Mesh &mesh) {
  for (const auto &group : mesh.groups())
    if (group->name() == "VertexType" && group->location == DataOnVertices && group->isScalar &&
        !group->datasets.empty() && group->datasets[0]->valueStoreSize() == mesh.vertexCount())
      return group->datasets[0].get();
  return nullptr;
}

void writeVertices(TextBuffer &out, const Mesh &mesh) {
  const Dataset *types = vertexTypes(mesh);
  constexpr size_t kBlock = 4096;
  double codes[kBlock];
  const size_t vertices = mesh.vertexCount();
  for (size_t first = 0; first < vertices; first += kBlock) {
    const size_t count = std::min(kBlock, vertices - first);
    if (types == nullptr || !types->copyValues(first, count, codes)) std::fill_n(codes, count, 0.0);
    for (size_t i = 0; i < count; ++i) {
      const double *xyz = mesh.coordinates.data() + 3 * (first + i);
      out.number(first + i + 1);
      for (int axis = 0; axis < 3; ++axis) {
        out.character(' ');
        out.number(xyz[axis]);
      }
      out.character(' ');
      out.number(codes[i]);
      out.character('\n');
    }
  }
}

}  // namespace

void writeMike21Mesh(const std::string &file, const Mesh &mesh) {
  // MIKE 21 elements are triangles and quadrangles.
  int largest = 3;
  for (size_t face = 0; face < mesh.faceCount(); ++face) {
    const int size = mesh.faceSize(face);
    if (size != 3 && size != 4) {
      recordError(
          Err_IncompatibleMesh, kDriver,
          "face " + std::to_string(face) + " has " + std::to_string(size) + " vertices; MIKE 21 elements have 3 or 4");
      return;
    }
    largest = std::max(largest, size);
  }

  AtomicFile output(file);
  if (!output.isOpen()) {
    recordError(Err_FailToWriteToDisk, kDriver,
                "Could not open file " + file + (output.problem().empty() ? "" : ": " + output.problem()));
    return;
  }
  {
    TextBuffer out(output);
    const std::string *dataType = mesh.metadata.find("data_type");
    const std::string *dataUnit = mesh.metadata.find("data_unit");
    if (dataType && dataUnit) out.text(*dataType + " " + *dataUnit + " ");
    out.number(mesh.vertexCount());
    out.text(" " + headerCrs(mesh) + "\n");
    writeVertices(out, mesh);

    out.number(mesh.faceCount());
    out.text(largest == 4 ? " 4 25\n" : " 3 21\n");
    for (size_t face = 0; face < mesh.faceCount(); ++face) {
      out.number(face + 1);
      const int *vertices = mesh.faceVertices(face);
      const int size = mesh.faceSize(face);
      for (int i = 0; i < size; ++i) {
        out.character(' ');
        out.number(vertices[i] + 1);
      }
      if (size == 3 && largest == 4) out.text(" 0");
      out.character('\n');
    }
  }
  if (!output.commit()) recordError(Err_FailToWriteToDisk, kDriver, "Could not write file " + file);
}

}  // namespace mdal
