#include "drivers/mike21/mike21_reader.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/file_order_ids.hpp"
#include "drivers/mike21/mike21_header.hpp"
#include "drivers/mike21/mike21_tokens.hpp"
#include "util/chunked_line_reader.hpp"
#include "util/numbers.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"
#include "util/threaded_lines.hpp"

namespace mdal {

namespace {

using mike21::LineFields;

constexpr const char *kDriver = "Mike21";
// A few megabytes of the file in memory at a time, however large it is.
constexpr size_t kLineWindow = size_t{1} << 22;
// The shortest vertex line, "1 0 0 0 0\n", bounds how many vertices a file can hold.
constexpr uint64_t kShortestVertexLine = 10;
constexpr uint64_t kShortestElementLine = 8;  // "1 1 2 3\n"

struct Mike21Fault {
  MDAL_Status status;
  std::string message;
};

[[noreturn]] void fail(const std::string &message) { throw Mike21Fault{Err_InvalidData, message}; }

// Ids in file order as runs of consecutive values: a piece of a file numbered 1, 2, 3, ... keeps
// one run rather than an id per line.
class IdRuns {
 public:
  struct Run {
    int64_t first;
    size_t length;
  };
  void add(int64_t id) {
    // id - first, taken without overflow: id > first, so the unsigned difference is exact.
    if (!runs_.empty() && id > runs_.back().first &&
        static_cast<uint64_t>(id) - static_cast<uint64_t>(runs_.back().first) == runs_.back().length) {
      ++runs_.back().length;
      return;
    }
    runs_.push_back({id, 1});
  }
  const std::vector<Run> &runs() const { return runs_; }
  void clear() { runs_.clear(); }

 private:
  std::vector<Run> runs_;
};

// What a thread's piece of vertex or element lines keeps for the join, in file order: what
// depends on the lines before it (id order, face numbering, offsets) is settled there.
struct PieceOfLines {
  IdRuns ids;                // vertices: every id; elements: the ids of the faces kept
  std::vector<int> indices;  // elements: the vertices of the faces kept, back to back
  std::vector<uint8_t> sizes;
  bool invalidReferences = false;

  void clear() {
    ids.clear();
    indices.clear();
    sizes.clear();
    invalidReferences = false;
  }
};

// The vertex and element lines are parsed across the engine's threads (see threaded_lines.hpp):
// the mesh, the groups and the first fault in file order are those of a one-thread reading.
class Mike21Parser {
 public:
  // Elements take a line of at least eight bytes each: counts beyond what the file's size allows
  // are refused before memory is taken for them.
  Mike21Parser(const std::string &file, uint64_t fileSize)
      : file_(file),
        fileSize_(fileSize),
        mesh_(std::make_unique<Mesh>(kDriver)),
        team_(readerThreadCount()),
        pieces_(piecesPerWindow(team_.size())) {
    mesh_->uri = file;
  }

  void parse(ChunkedLineReader &lines) {
    std::string_view line;
    const std::optional<mike21::MeshHeader> header = lines.next(line) ? mike21::parseMeshHeader(line) : std::nullopt;
    if (!header) throw Mike21Fault{Err_UnknownFormat, file_ + " is not a MIKE 21 mesh file"};
    readHeader(*header);
    readVertices(lines, static_cast<size_t>(header->vertexCount));
    const uint64_t faces = readElementHeader(nextLine(lines, "element header"));
    readFaces(lines, static_cast<size_t>(faces));
    while (lines.next(line))
      if (line.find_first_not_of(" \t\r") != std::string_view::npos)
        fail("Number of lines in file does not fit with the vertex and element counts of its header");
    if (lines.failed()) throw Mike21Fault{Err_UnknownFormat, "Could not read file " + file_};
  }

  std::unique_ptr<Mesh> finish() {
    Mesh &mesh = *mesh_;
    if (invalidReferences_) recordWarning(Warn_ElementWithInvalidNode, kDriver, "found elements with invalid nodes");
    mesh_->addValuesGroup(file_, "VertexType", DataOnVertices, std::move(vertexTypes_));
    mesh.addBedElevationGroup(file_);
    if (!faceIds_.isSequential()) mesh_->addValuesGroup(file_, "NativeFaceIds", DataOnFaces, faceIds_.asValues());
    if (!vertexIds_.isSequential())
      mesh_->addValuesGroup(file_, "NativeVertexIds", DataOnVertices, vertexIds_.asValues());
    return std::move(mesh_);
  }

 private:
  std::string_view nextLine(ChunkedLineReader &lines, const char *what) {
    std::string_view line;
    if (!lines.next(line)) {
      if (lines.failed()) throw Mike21Fault{Err_UnknownFormat, "Could not read file " + file_};
      fail(std::string("file ends before the ") + what + " lines its header announces");
    }
    return line;
  }

  void readHeader(const mike21::MeshHeader &header) {
    if (header.vertexCount > fileSize_ / kShortestVertexLine + 1)
      fail("the header announces more vertices than the file can hold");
    mesh_->projection = header.crs;
    mesh_->metadata.set("crs", header.crs);
    if (!header.dataType.empty()) {
      mesh_->metadata.set("data_type", header.dataType);
      mesh_->metadata.set("data_unit", header.dataUnit);
    }
    const size_t vertices = static_cast<size_t>(header.vertexCount);
    mesh_->coordinates.reserve(3 * vertices);
    vertexTypes_.reserve(vertices);
  }

  void readVertices(ChunkedLineReader &lines, size_t count) {
    const LinesRead read = parseLinesInOrder(
        lines, count, team_,
        [&](size_t total) {
          mesh_->coordinates.resize(3 * total);
          vertexTypes_.resize(total);
          for (PieceOfLines &piece : pieces_) piece.clear();
        },
        [&](size_t piece, size_t index, std::string_view line) {
          mike21::FieldCursor fields(line);
          int64_t id;
          double *xyz = mesh_->coordinates.data() + 3 * index;
          if (!fields.nextInteger(id) || !fields.nextDouble(xyz[0]) || !fields.nextDouble(xyz[1]) ||
              !fields.nextDouble(xyz[2]) || !fields.nextDouble(vertexTypes_[index]) || !fields.atEnd())
            return false;
          pieces_[piece].ids.add(id);
          return true;
        },
        [&](size_t piece, size_t, size_t) { return joinVertexIds(pieces_[piece]); });
    if (read.joinRefused) fail(joinFault_);
    if (read.lineRefused) fail("vertex line in invalid format.");
    if (read.lines < count) endedEarly(lines, "vertex");
  }

  bool joinVertexIds(const PieceOfLines &piece) {
    for (const IdRuns::Run &run : piece.ids.runs()) {
      // Each run increases by itself: only its first id is compared with the ids before it.
      if (vertexIds_.count() > 0 && run.first <= vertexIds_.last()) return refuse("vertex ids are not increasing");
      if (vertexIds_.count() + run.length > static_cast<size_t>(INT_MAX))
        return refuse("more vertices than this engine can index");
      vertexIds_.addRun(run.first, run.length);
    }
    return true;
  }

  bool refuse(const char *fault) {
    joinFault_ = fault;
    return false;
  }

  [[noreturn]] void endedEarly(const ChunkedLineReader &lines, const char *what) {
    if (lines.failed()) throw Mike21Fault{Err_UnknownFormat, "Could not read file " + file_};
    fail(std::string("file ends before the ") + what + " lines its header announces");
  }

  uint64_t readElementHeader(std::string_view line) {
    const LineFields fields(line);
    if (fields.count() != 3 || !mike21::isDigits(fields[0]) || !mike21::isDigits(fields[1]) || fields[1].size() != 1 ||
        !mike21::isDigits(fields[2]) || fields[2].size() != 2)
      fail("element header line in invalid format.");
    if (fields[2] != "21" && fields[2] != "25") fail("mesh type " + std::string(fields[2]) + " is neither 21 nor 25");
    const uint64_t faces = static_cast<uint64_t>(toInt64(fields[0]));
    if (faces > fileSize_ / kShortestElementLine + 1)
      fail("the element header announces more elements than the file can hold");
    mesh_->faceVerticesMaximumCount = fields[1][0] - '0';
    mesh_->faceOffsets.reserve(static_cast<size_t>(faces) + 1);
    mesh_->faceIndices.reserve(3 * static_cast<size_t>(faces));
    return faces;
  }

  // The first piece of a round appends its faces straight to the mesh: every face before it in
  // the file is joined by then, so its faces are at their place. The other pieces keep theirs for
  // the join; on one thread there is a single piece and nothing is copied.
  void readFaces(ChunkedLineReader &lines, size_t count) {
    const LinesRead read = parseLinesInOrder(
        lines, count, team_,
        [&](size_t) {
          for (PieceOfLines &piece : pieces_) piece.clear();
        },
        [&](size_t piece, size_t, std::string_view line) {
          Face face;
          switch (readFace(line, face)) {
            case FaceLine::Invalid: return false;
            case FaceLine::NamesMissingVertex:
              (piece == 0 ? invalidReferences_ : pieces_[piece].invalidReferences) = true;
              return true;
            case FaceLine::Kept:
              if (piece == 0)
                appendToMesh(face);
              else
                keep(face, pieces_[piece]);
              return true;
          }
          return false;
        },
        [&](size_t piece, size_t, size_t) { return piece == 0 ? checkFaceIndexCount() : joinFaces(pieces_[piece]); });
    if (read.joinRefused) fail(joinFault_);
    if (read.lineRefused) fail("element line in invalid format.");
    if (read.lines < count) endedEarly(lines, "element");
  }

  enum class FaceLine { Invalid, NamesMissingVertex, Kept };
  struct Face {
    int64_t id;
    int vertices[4];
    size_t size;
  };

  // A face that names a vertex the file lacks is left out, so that no index points past the
  // vertices.
  FaceLine readFace(std::string_view line, Face &face) const {
    mike21::FieldCursor fields(line);
    int64_t references[5];
    size_t count = 0;
    if (!fields.nextInteger(face.id)) return FaceLine::Invalid;
    while (count < 5 && fields.nextInteger(references[count])) ++count;
    if (count < 3 || count > 4 || !fields.atEnd()) return FaceLine::Invalid;
    // A fourth vertex of 0 makes a triangle of a quad's line.
    face.size = count == 4 && references[3] != 0 ? 4 : 3;
    for (size_t i = 0; i < face.size; ++i) {
      const std::optional<int> vertex = vertexIds_.positionOf(references[i]);
      if (!vertex) return FaceLine::NamesMissingVertex;
      face.vertices[i] = *vertex;
    }
    return FaceLine::Kept;
  }

  void appendToMesh(const Face &face) {
    Mesh &mesh = *mesh_;
    faceIds_.add(face.id);
    mesh.faceIndices.insert(mesh.faceIndices.end(), face.vertices, face.vertices + face.size);
    // Past INT_MAX the offset is wrong, but checkFaceIndexCount refuses the mesh at the join.
    mesh.faceOffsets.push_back(static_cast<int>(mesh.faceIndices.size()));
    mesh.faceVerticesMaximumCount = std::max<int>(mesh.faceVerticesMaximumCount, static_cast<int>(face.size));
  }

  static void keep(const Face &face, PieceOfLines &piece) {
    piece.ids.add(face.id);
    piece.indices.insert(piece.indices.end(), face.vertices, face.vertices + face.size);
    piece.sizes.push_back(static_cast<uint8_t>(face.size));
  }

  bool checkFaceIndexCount() {
    if (mesh_->faceIndices.size() > static_cast<size_t>(INT_MAX))
      return refuse("more face vertices than this engine can index");
    return true;
  }

  bool joinFaces(const PieceOfLines &piece) {
    Mesh &mesh = *mesh_;
    invalidReferences_ = invalidReferences_ || piece.invalidReferences;
    if (mesh.faceIndices.size() + piece.indices.size() > static_cast<size_t>(INT_MAX))
      return refuse("more face vertices than this engine can index");
    for (const IdRuns::Run &run : piece.ids.runs()) faceIds_.addRun(run.first, run.length);
    mesh.faceIndices.insert(mesh.faceIndices.end(), piece.indices.begin(), piece.indices.end());
    int end = mesh.faceOffsets.back();
    for (const uint8_t size : piece.sizes) {
      end += size;
      mesh.faceOffsets.push_back(end);
      mesh.faceVerticesMaximumCount = std::max<int>(mesh.faceVerticesMaximumCount, size);
    }
    return true;
  }

  const std::string &file_;
  uint64_t fileSize_;
  std::unique_ptr<Mesh> mesh_;
  FileOrderIds vertexIds_;
  FileOrderIds faceIds_;
  std::vector<double> vertexTypes_;
  bool invalidReferences_ = false;
  TaskTeam team_;
  std::vector<PieceOfLines> pieces_;  // per piece of a round
  const char *joinFault_ = "";
};

}  // namespace

bool looksLikeMike21(const std::string &file) {
  if (!mike21::hasMeshExtension(file)) return false;
  ChunkedLineReader lines(file, size_t{1} << 16);
  std::string_view firstLine;
  return lines.isOpen() && lines.next(firstLine) && mike21::parseMeshHeader(firstLine).has_value();
}

std::unique_ptr<Mesh> readMike21Mesh(const std::string &file) {
  resetStatus();
  ChunkedLineReader lines(file, kLineWindow);
  if (!lines.isOpen()) {
    recordError(Err_FileNotFound, kDriver, "Could not open file " + file);
    return nullptr;
  }
  try {
    Mike21Parser parser(file, lines.fileSize());
    parser.parse(lines);
    return parser.finish();
  } catch (const Mike21Fault &fault) {
    recordError(fault.status, kDriver, fault.message);
  } catch (const std::bad_alloc &) {
    recordError(Err_NotEnoughMemory, kDriver, "Not enough memory to read " + file);
  }
  return nullptr;
}

}  // namespace mdal
