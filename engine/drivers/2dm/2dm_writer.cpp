/*
 * Turns a mesh into 2DM text and puts it on disk in one commit. The save first checks every face
 * size, then formats one line per vertex, face and edge into a memory buffer, which goes to the
 * temporary file in large blocks. Commit comes last, after the buffer has been emptied, so a
 * refused mesh or a file that won't open ends the call before anything is written.
 */
#include "drivers/2dm/2dm_writer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/2dm/number_format.hpp"
#include "util/atomic_file.hpp"

namespace mdal {

namespace {

using twodm::formatCoordinate;
using twodm::formatInteger;

constexpr const char *kDriver = "2DM";

// Lines are formatted into one large buffer handed to the file in big writes.
class LineBuffer {
 public:
  static constexpr size_t kLongestLine = 256;  // "E6T" and 7 integers, or "ND" and 4 numbers

  // At least two longest lines, so an emptied buffer has room for a line, and at most 1 MiB. Four
  // vertices and one face give an estimate of 368 bytes, raised to 512.
  LineBuffer(AtomicFile &file, size_t expectedBytes)
      : file_(file), buffer_(std::clamp(expectedBytes, 2 * kLongestLine, size_t{1} << 20)) {}
  ~LineBuffer() { flush(); }

  // Room for one more line.
  char *line() {
    if (buffer_.size() - used_ < kLongestLine) flush();
    return buffer_.data() + used_;
  }
  // `end` must come from writing at the last line() pointer; text not reported here is overwritten
  // by the next line.
  void lineEnds(char *end) { used_ = static_cast<size_t>(end - buffer_.data()); }

  void flush() {
    if (used_ > 0) file_.write(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  AtomicFile &file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

char *put(char *out, const char *text, size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

const char *elementCard(int faceSize) {
  switch (faceSize) {
    case 3: return "E3T ";
    case 4: return "E4Q ";
    case 6: return "E6T ";
    default: return nullptr;
  }
}

void writeLines(const Mesh &mesh, LineBuffer &lines) {
  char *out = lines.line();
  lines.lineEnds(put(out, "MESH2D\n", 7));

  const double *xyz = mesh.coordinates.data();
  for (size_t i = 0; i < mesh.vertexCount(); ++i, xyz += 3) {
    out = put(lines.line(), "ND ", 3);
    out = formatInteger(out, static_cast<int64_t>(i) + 1);
    for (int axis = 0; axis < 3; ++axis) {
      *out++ = ' ';
      out = formatCoordinate(out, xyz[axis]);
    }
    *out++ = '\n';
    lines.lineEnds(out);
  }

  const size_t faceCount = mesh.faceCount();
  for (size_t face = 0; face < faceCount; ++face) {
    const int size = mesh.faceSize(face);
    const int *vertices = mesh.faceVertices(face);
    // The card can't be null here because writeTwoDmMesh has refused other sizes, and each card is
    // 4 characters with its space.
    out = put(lines.line(), elementCard(size), 4);
    out = formatInteger(out, static_cast<int64_t>(face) + 1);
    for (int i = 0; i < size; ++i) {
      *out++ = ' ';
      out = formatInteger(out, static_cast<int64_t>(vertices[i]) + 1);
    }
    *out++ = '\n';
    lines.lineEnds(out);
  }

  for (size_t edge = 0; edge < mesh.edgeCount(); ++edge) {
    out = put(lines.line(), "E2L ", 4);
    // Edges continue the face numbering: after 10 faces the first edge is 11.
    out = formatInteger(out, static_cast<int64_t>(faceCount + edge) + 1);
    *out++ = ' ';
    out = formatInteger(out, static_cast<int64_t>(mesh.edgeStart[edge]) + 1);
    *out++ = ' ';
    out = formatInteger(out, static_cast<int64_t>(mesh.edgeEnd[edge]) + 1);
    lines.lineEnds(put(out, " 1\n", 3));
  }
}

}  // namespace

void writeTwoDmMesh(const std::string &file, const Mesh &mesh) {
  // 2DM has elements of 3, 4 and 6 nodes only; anything else would be lost or misread, so the
  // whole save is refused before the target is touched.
  for (size_t face = 0; face < mesh.faceCount(); ++face) {
    int size = mesh.faceSize(face);
    if (elementCard(size) == nullptr) {
      recordError(
          Err_IncompatibleMesh, kDriver,
          "face " + std::to_string(face) + " has " + std::to_string(size) + " vertices; 2DM elements have 3, 4 or 6");
      return;
    }
  }

  AtomicFile output(file);
  if (!output.isOpen()) {
    recordError(Err_FailToWriteToDisk, kDriver, "Could not open file " + file);
    return;
  }
  {
    // Only a size hint; a wrong guess changes the number of writes, not the output.
    size_t expected = 8 + 80 * mesh.vertexCount() + 40 * mesh.faceCount() + 40 * mesh.edgeCount();
    // The inner scope makes the destructor flush the last lines before commit() runs.
    LineBuffer lines(output, expected);
    writeLines(mesh, lines);
  }
  if (!output.commit()) recordError(Err_FailToWriteToDisk, kDriver, "Could not write file " + file);
}

}  // namespace mdal
