#include "drivers/xms_tin/xms_tin_reader.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "util/chunked_line_reader.hpp"
#include "util/numbers.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"
#include "util/text.hpp"
#include "util/threaded_lines.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "XMS_TIN";
// A few megabytes of the file in memory at a time, however large the file; the threads share
// each window.
constexpr size_t kLineWindow = size_t{1} << 22;
// No TIN line comes near this (four numbers at most); a longer line is no TIN file, and is
// refused before it fills the memory.
constexpr size_t kLongestLine = size_t{16} << 20;

class TinParser {
 public:
  TinParser(ChunkedLineReader &lines, const std::string &file)
      : lines_(lines),
        file_(file),
        team_(readerThreadCount()),
        fields_(piecesPerWindow(team_.size())),
        invalid_(piecesPerWindow(team_.size()), 0) {}

  std::unique_ptr<Mesh> parse() {
    std::string_view line;
    if (!lines_.next(line) || !line.starts_with("TIN")) return fail(Err_UnknownFormat, file_ + " is not a TIN file");
    if (!lines_.next(line) || !line.starts_with("BEGT")) return fail(Err_UnknownFormat, "missing BEGT after TIN");

    auto mesh = std::make_unique<Mesh>(kDriver);
    mesh->uri = file_;
    int64_t vertexCount = 0;
    if (!readCount("VERT", vertexCount)) return nullptr;
    // A vertex line takes at least 8 bytes ("0 0 0 0\n"): no count can make us reserve more.
    mesh->coordinates.reserve(3 * static_cast<size_t>(std::min<int64_t>(vertexCount, lines_.fileSize() / 8)));
    // The vertex and triangle lines are parsed across the team, each into the place its index
    // names; the first bad line in file order is the one reported.
    const size_t vertices = static_cast<size_t>(vertexCount);
    const size_t verticesRead = parseLinesThreaded(
        lines_, vertices, team_, [&](size_t lines) { mesh->coordinates.resize(3 * lines); },
        [&](size_t piece, size_t index, std::string_view text) {
          std::vector<std::string_view> &fields = fields_[piece];
          if (!splitInto(text, fields, 4)) return false;
          double *xyz = mesh->coordinates.data() + 3 * index;
          for (int axis = 0; axis < 3; ++axis) xyz[axis] = toDouble(fields[axis]);
          return true;
        });
    if (verticesRead != vertices)
      return fail(Err_IncompatibleMesh, "vertex " + std::to_string(verticesRead + 1) + " is not \"x y z flag\"");

    int64_t triangleCount = 0;
    if (!readCount("TRI", triangleCount)) return nullptr;
    size_t reserved = static_cast<size_t>(std::min<int64_t>(triangleCount, lines_.fileSize() / 6));
    mesh->faceIndices.reserve(3 * reserved);
    mesh->faceOffsets.reserve(reserved + 1);
    const size_t triangles = static_cast<size_t>(triangleCount);
    const size_t trianglesRead = parseLinesThreaded(
        lines_, triangles, team_,
        [&](size_t lines) {
          mesh->faceIndices.resize(3 * lines);
          mesh->faceOffsets.resize(lines + 1);
        },
        [&](size_t piece, size_t index, std::string_view text) {
          std::vector<std::string_view> &fields = fields_[piece];
          if (!splitInto(text, fields, 3)) return false;
          bool invalid = false;
          int *corners = mesh->faceIndices.data() + 3 * index;
          for (int k = 0; k < 3; ++k) corners[k] = vertexIndex(toInt64(fields[k]), vertexCount, invalid);
          mesh->faceOffsets[index + 1] = static_cast<int>(3 * (index + 1));
          if (invalid) invalid_[piece] = 1;
          return true;
        });
    if (trianglesRead != triangles)
      return fail(Err_IncompatibleMesh, "triangle " + std::to_string(trianglesRead + 1) + " is not \"a b c\"");

    if (!lines_.next(line) || !line.starts_with("ENDT")) return fail(Err_IncompatibleMesh, "missing ENDT");
    mesh->faceVerticesMaximumCount = 3;
    mesh->addBedElevationGroup(file_);
    if (std::find(invalid_.begin(), invalid_.end(), 1) != invalid_.end())
      recordWarning(Warn_ElementWithInvalidNode, kDriver, "found invalid node");
    return mesh;
  }

 private:
  // A line cut short by the reading itself is reported as what it is, not as a misplaced line.
  std::nullptr_t fail(MDAL_Status status, const std::string &message) {
    if (lines_.lineTooLong())
      recordError(Err_UnknownFormat, kDriver, "a line is longer than " + std::to_string(kLongestLine) + " bytes");
    else if (lines_.failed())
      recordError(Err_UnknownFormat, kDriver, "Could not read file " + file_);
    else
      recordError(status, kDriver, message);
    return nullptr;
  }

  // The next line split on spaces, which must give exactly `count` fields.
  bool nextFields(size_t count) {
    std::string_view line;
    return lines_.next(line) && splitInto(line, fields_[0], count);
  }
  static bool splitInto(std::string_view line, std::vector<std::string_view> &fields, size_t count) {
    splitTokens(line, fields);
    return fields.size() == count;
  }

  bool readCount(const char *card, int64_t &count) {
    if (!nextFields(2) || fields_[0][0] != card) {
      fail(Err_IncompatibleMesh, std::string("expected \"") + card + " <count>\"");
      return false;
    }
    count = toInt64(fields_[0][1]);
    if (count < 0) {
      fail(Err_IncompatibleMesh, std::string("negative ") + card + " count");
      return false;
    }
    return true;
  }

  // Vertex numbers are 1-based. One the file does not have marks the mesh invalid and points past
  // the last vertex, never before the first.
  static int vertexIndex(int64_t number, int64_t vertexCount, bool &invalid) {
    if (number >= 1 && number <= vertexCount) return static_cast<int>(number - 1);
    invalid = true;
    if (number > vertexCount) return number - 1 > INT_MAX ? INT_MAX : static_cast<int>(number - 1);
    return vertexCount > INT_MAX ? INT_MAX : static_cast<int>(vertexCount);
  }

  ChunkedLineReader &lines_;
  const std::string &file_;
  TaskTeam team_;
  std::vector<std::vector<std::string_view>> fields_;  // per piece of the team
  std::vector<char> invalid_;                          // per piece: a triangle named a missing vertex
};

}  // namespace

std::unique_ptr<Mesh> readXmsTinMesh(const std::string &file) {
  resetStatus();
  ChunkedLineReader lines(file, kLineWindow, kLongestLine);
  if (!lines.isOpen()) {
    recordError(Err_UnknownFormat, kDriver, "Could not open file " + file);
    return nullptr;
  }
  return TinParser(lines, file).parse();
}

}  // namespace mdal
