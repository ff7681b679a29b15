#include "drivers/2dm/2dm_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "core/dataset.hpp"
#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/2dm/2dm_cards.hpp"
#include "drivers/2dm/2dm_piece.hpp"
#include "drivers/2dm/node_numbering.hpp"
#include "util/chunked_line_reader.hpp"
#include "util/line_pieces.hpp"
#include "util/prefault.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"

namespace mdal {

namespace {

using twodm::FaceValueRules;
using twodm::IdRun;
using twodm::MaterialCount;
using twodm::NodeNumbering;
using twodm::PieceEnd;
using twodm::SpaceTokenizer;
using twodm::TwoDmPiece;

constexpr const char *kDriver = "2DM";
// A few megabytes of a mesh file in memory at a time, however large the file; the threads share
// each window and parse it straight into the mesh's arrays, so the window is all the read costs
// beyond the mesh (which must stay within 64 bytes per vertex).
constexpr size_t kLineWindow = size_t{1} << 22;
// With several threads the window grows with the file, up to this. The threads wait for each
// other at the end of every window (its pieces join in file order), and one that the system sets
// aside for a moment (as a busy virtual machine does, for milliseconds) holds all of them up:
// fewer windows, fewer such waits. A sixteenth of the file is some 7 bytes per vertex, well
// within what the mesh of the file takes.
constexpr size_t kLargestThreadedWindow = size_t{1} << 24;
// No 2DM card comes near this (an element with a hundred material columns takes a few KiB, and
// writers pad far less); a longer line is no mesh, and is refused before it fills the memory.
constexpr size_t kLongestLine = size_t{16} << 20;

// Element ids in file order; kept only once they stop being 1, 2, 3, ... (NativeFaceIds,
// NativeEdgeIds).
class ElementIds {
 public:
  void add(const IdRun &run) {
    if (sequential_ && run.consecutive && run.first == static_cast<int64_t>(count_) + 1) {
      count_ += run.count;
      return;
    }
    for (size_t i = 0; i < run.count; ++i) add(run.at(i));
  }
  bool isSequential() const { return sequential_; }
  std::vector<double> takeValues() { return std::move(ids_); }

 private:
  void add(int64_t id) {
    if (sequential_ && id != static_cast<int64_t>(count_) + 1) {
      sequential_ = false;
      ids_.reserve(count_ + 1);
      for (size_t i = 0; i < count_; ++i) ids_.push_back(static_cast<double>(i + 1));
    }
    if (!sequential_) ids_.push_back(static_cast<double>(id));
    ++count_;
  }

  size_t count_ = 0;
  bool sequential_ = true;
  std::vector<double> ids_;
};

std::string materialGroupName(size_t column) {
  if (column == 0) return "Material ID";
  if (column == 1) return "Bed Elevation (Face)";
  return "Auxiliary Material ID " + std::to_string(column - 1);
}

// How much text of a piece the items came from and how much of the file follows the piece, to
// size the arrays.
struct PiecePlace {
  size_t bytes;
  size_t bytesAfter;
};

// Makes room for `added` more items, and for as many again per byte in the rest of the file as
// the piece holds, so the arrays grow once instead of doubling (each doubling copies and, for a
// moment, holds the array twice). Reserved pages the mesh never fills are never touched, so
// they cost no memory.
template <typename T, typename Allocator>
void makeRoom(std::vector<T, Allocator> &items, size_t added, PiecePlace place) {
  if (items.size() + added <= items.capacity()) return;
  const double perByte = static_cast<double>(added) / static_cast<double>(std::max<size_t>(place.bytes, 1));
  const size_t estimate = items.size() + added + static_cast<size_t>(perByte * static_cast<double>(place.bytesAfter));
  // Where the estimate fell short (denser lines later, a file still growing), grow
  // geometrically all the same.
  items.reserve(std::max(estimate, items.size() + items.size() / 2 + added));
}

template <typename T, typename Allocator>
void append(std::vector<T, Allocator> &to, const std::vector<T> &from, PiecePlace place) {
  makeRoom(to, from.size(), place);
  to.insert(to.end(), from.begin(), from.end());
}

// The file is read in windows; each window is cut into pieces of whole lines that the team's
// threads parse at once, and the pieces are joined into the mesh in file order, so the mesh,
// the groups and the first error are the same at any thread count. A NUM_MATERIALS_PER_ELEM
// card ends a piece: it changes how the faces after it read, so the reader applies it and cuts
// the rest of the window again.
class TwoDmReader {
 public:
  enum class Outcome { Done, Failed, AgainWithFinalMaterialCount };

  // `fixed`: the material count of the whole file, when a first pass found it.
  TwoDmReader(const std::string &file, const MaterialCount *fixed, TaskTeam &team) : file_(file), team_(team) {
    mesh_ = std::make_unique<Mesh>(kDriver);
    mesh_->uri = file;
    if (fixed != nullptr) {
      materialCount_ = *fixed;
      materialCountFixed_ = true;
    }
  }

  Outcome parse(ChunkedLineReader &lines) {
    lines_ = &lines;
    if (!readFirstLine(lines)) return Outcome::Failed;
    while (true) {
      const std::string_view text = lines.wholeLines();
      if (text.empty()) break;
      windowStart_ = lines.consumed();
      if (!parseWindow(text)) return Outcome::Failed;
      lines.consume(text.size());
    }
    if (lines.lineTooLong()) {
      lineTooLong(lineNumber_ + 1);
      return Outcome::Failed;
    }
    if (lines.failed()) {
      recordError(Err_UnknownFormat, kDriver, "Could not read file " + file_);
      return Outcome::Failed;
    }
    if (materialCountChanged_) return Outcome::AgainWithFinalMaterialCount;
    if (materialColumnsShort_) {
      tooFewMaterialColumns();
      return Outcome::Failed;
    }
    return Outcome::Done;
  }

  const MaterialCount &finalMaterialCount() const { return lastCard_; }

  std::unique_ptr<Mesh> finish() {
    nodes_.finish();
    resolveReferences();
    Mesh &mesh = *mesh_;
    if (mesh.faceCount() == 0 && mesh.edgeCount() == 0)
      mesh.faceVerticesMaximumCount = 4;
    else
      mesh.faceVerticesMaximumCount = largestFace_ > 2 ? largestFace_ : 2;

    mesh.addBedElevationGroup(file_);
    if (!faceIds_.isSequential()) mesh_->addValuesGroup(file_, "NativeFaceIds", DataOnFaces, faceIds_.takeValues());
    if (!nodes_.isSequential()) mesh_->addValuesGroup(file_, "NativeVertexIds", DataOnVertices, nodes_.idsAsValues());
    if (!edgeIds_.isSequential()) mesh_->addValuesGroup(file_, "NativeEdgeIds", DataOnEdges, edgeIds_.takeValues());
    for (size_t column = 0; column < materials_.size(); ++column)
      mesh_->addValuesGroup(file_, materialGroupName(column), DataOnFaces, std::move(materials_[column]));
    if (faceElevationSeen_)
      mesh_->addValuesGroup(file_, "Bed Elevation (Face)", DataOnFaces, std::move(faceElevation_));
    return std::move(mesh_);
  }

 private:
  bool readFirstLine(ChunkedLineReader &lines) {
    const std::string_view text = lines.wholeLines();
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (text.empty() && lines.lineTooLong()) {
      lineTooLong(1);
      return false;
    }
    if (text.empty() || !line.starts_with("MESH2D")) {
      recordError(Err_UnknownFormat, kDriver, file_ + " is not a 2DM mesh file");
      return false;
    }
    lines.consume(newline == std::string_view::npos ? text.size() : newline + 1);
    lineNumber_ = 1;
    return true;
  }

  // Counts the items of every piece, gives each its place in the mesh's arrays (sized once for
  // all of them), parses the pieces straight into those places, and joins the rest in file order.
  bool parseWindow(std::string_view text) {
    size_t offset = 0;
    while (offset < text.size()) {
      splitAtLineEnds(text.substr(offset), piecesPerWindow(team_.size()), minimumChunkBytes(), spans_);
      if (pieces_.size() < spans_.size()) pieces_.resize(spans_.size());
      targets_.resize(spans_.size());
      team_.run(spans_.size(), [&](size_t i) { targets_[i].room = twodm::countTwoDmPiece(spans_[i]); });
      // A NUM_MATERIALS_PER_ELEM card ends the pieces of this round.
      size_t used = 0;
      while (used < spans_.size() && !targets_[used++].room.endsAtMaterialCard) {
      }
      placePieces(used, text.size() - offset);

      const FaceValueRules rules{materialCount_, materialCountFixed_, !materialColumnsShort_ && !materialCountChanged_};
      stop_.reset();
      // The threads that finish their pieces first fault in the pages the next window will take.
      team_.run(used + ahead_.parts(), [&](size_t i) {
        if (i < used)
          twodm::parseTwoDmPiece(spans_[i], rules, targets_[i], i, stop_, pieces_[i]);
        else
          ahead_.runPart(i - used);
      });
      ahead_.clear();

      size_t pieceOffset = offset;
      offset = text.size();
      for (size_t i = 0; i < used; ++i) {
        TwoDmPiece &piece = pieces_[i];
        if (!join(piece, targets_[i].room)) return false;
        lineNumber_ += piece.lines;
        if (piece.end == PieceEnd::MaterialCard) {
          const size_t cardStart = pieceOffset + piece.endOffset;
          const size_t newline = text.find('\n', cardStart);
          const size_t cardEnd = newline == std::string_view::npos ? text.size() : newline;
          std::string_view card = text.substr(cardStart, cardEnd - cardStart);
          if (!card.empty() && card.back() == '\r') card.remove_suffix(1);
          readMaterialCount(card);
          offset = std::min(text.size(), cardEnd + 1);
          break;
        }
        pieceOffset += spans_[i].size();
      }
    }
    return true;
  }

  // Sizes the mesh's arrays for the counted items of the first `used` pieces and points every
  // piece at its place; `textBytes` is the text they were cut from, to estimate the rest of the
  // file by.
  void placePieces(size_t used, size_t textBytes) {
    Mesh &mesh = *mesh_;
    twodm::PieceCounts total;
    for (size_t i = 0; i < used; ++i) {
      const twodm::PieceCounts &room = targets_[i].room;
      total.nodes += room.nodes;
      total.faces += room.faces;
      total.faceIndices += room.faceIndices;
      total.edges += room.edges;
      total.nodeBytes += room.nodeBytes;
      total.faceBytes += room.faceBytes;
      total.edgeBytes += room.edgeBytes;
    }
    const size_t windowEnd = windowStart_ + textBytes;
    const size_t bytesAfter = lines_->fileSize() - std::min(lines_->fileSize(), windowEnd);
    const size_t nodesBefore = mesh.coordinates.size() / 3, facesBefore = mesh.faceOffsets.size() - 1;
    const size_t indicesBefore = mesh.faceIndices.size(), edgesBefore = mesh.edgeStart.size();
    // Room first (which may move an array), then the fresh pages of all of them in one batch.
    makeRoom(mesh.coordinates, 3 * total.nodes, {total.nodeBytes, bytesAfter});
    makeRoom(mesh.faceIndices, total.faceIndices, {total.faceBytes, bytesAfter});
    makeRoom(mesh.faceOffsets, total.faces, {total.faceBytes, bytesAfter});
    makeRoom(mesh.edgeStart, total.edges, {total.edgeBytes, bytesAfter});
    makeRoom(mesh.edgeEnd, total.edges, {total.edgeBytes, bytesAfter});
    const size_t sizes[] = {3 * (nodesBefore + total.nodes), indicesBefore + total.faceIndices,
                            facesBefore + 1 + total.faces, edgesBefore + total.edges, edgesBefore + total.edges};
    prefaultArrays(prefault_, sizes);
    prefault_.run(team_);
    mesh.coordinates.resize(sizes[0]);
    mesh.faceIndices.resize(sizes[1]);
    mesh.faceOffsets.resize(sizes[2]);
    mesh.edgeStart.resize(sizes[3]);
    mesh.edgeEnd.resize(sizes[4]);
    // The next window most likely holds its lines as the end of this one does (a file's nodes
    // come before its elements), and holds no more than the rest of the file: the parse batch
    // faults in that much room as well. Pages faulted beyond the mesh's end would be memory the
    // mesh holds and never uses (a window of nodes' worth at the first window of elements).
    const twodm::PieceCounts &last = targets_[used - 1].room;
    const double perLastPiece = static_cast<double>(std::min(textBytes, bytesAfter)) /
                                static_cast<double>(std::max<size_t>(spans_[used - 1].size(), 1));
    auto ahead = [perLastPiece](size_t items) {
      return static_cast<size_t>(perLastPiece * static_cast<double>(items));
    };
    const size_t next[] = {sizes[0] + 3 * ahead(last.nodes), sizes[1] + ahead(last.faceIndices),
                           sizes[2] + ahead(last.faces), sizes[3] + ahead(last.edges), sizes[4] + ahead(last.edges)};
    prefaultArrays(ahead_, next);
    twodm::PieceCounts at;
    at.nodes = nodesBefore;
    at.faces = facesBefore;
    at.faceIndices = indicesBefore;
    at.edges = edgesBefore;
    for (size_t i = 0; i < used; ++i) {
      twodm::PieceTargets &targets = targets_[i];
      targets.coordinates = mesh.coordinates.data() + 3 * at.nodes;
      targets.faceIndices = mesh.faceIndices.data() + at.faceIndices;
      targets.faceEnds = mesh.faceOffsets.data() + at.faces + 1;
      targets.faceIndexBase = static_cast<int>(at.faceIndices);
      targets.edgeStart = mesh.edgeStart.data() + at.edges;
      targets.edgeEnd = mesh.edgeEnd.data() + at.edges;
      at.nodes += targets.room.nodes;
      at.faces += targets.room.faces;
      at.faceIndices += targets.room.faceIndices;
      at.edges += targets.room.edges;
    }
  }

  // Adds to `batch` the pages the mesh's arrays take up to `sizes` (coordinates, face indices,
  // face offsets, edge starts, edge ends) that no batch faulted in yet.
  void prefaultArrays(PrefaultBatch &batch, const size_t (&sizes)[5]) {
    Mesh &mesh = *mesh_;
    faulted_[0].addUpTo(batch, mesh.coordinates, sizes[0]);
    faulted_[1].addUpTo(batch, mesh.faceIndices, sizes[1]);
    faulted_[2].addUpTo(batch, mesh.faceOffsets, sizes[2]);
    faulted_[3].addUpTo(batch, mesh.edgeStart, sizes[3]);
    faulted_[4].addUpTo(batch, mesh.edgeEnd, sizes[4]);
  }

  // Adds what a piece read to the mesh; false (with the status recorded) when the piece holds
  // the file's first error.
  bool join(const TwoDmPiece &piece, const twodm::PieceCounts &room) {
    const twodm::PieceCounts &written = piece.written;
    const bool whole = piece.end == PieceEnd::Complete || piece.end == PieceEnd::MaterialCard;
    if (whole && (written.nodes != room.nodes || written.faces != room.faces ||
                  written.faceIndices != room.faceIndices || written.edges != room.edges)) {
      // Places left unwritten would be a silently wrong mesh.
      recordError(Err_UnknownFormat, kDriver, "line " + std::to_string(lineNumber_ + piece.lines) + ": misread");
      return false;
    }
    if (!addNodeIds(piece.nodeIds)) return nodesOutOfOrder();
    joinFaces(piece);
    if (piece.written.edges > 0) edgeIds_.add(piece.edgeIds);
    switch (piece.end) {
      case PieceEnd::Complete:
      case PieceEnd::MaterialCard: return true;
      case PieceEnd::TooFewFields:
        recordError(Err_UnknownFormat, kDriver,
                    "line " + std::to_string(lineNumber_ + piece.lines) + ": too few fields for " + piece.card);
        return false;
      case PieceEnd::NodesOutOfOrder: return nodesOutOfOrder();
      case PieceEnd::UnsupportedElement:
        recordWarning(Err_UnsupportedElement, kDriver, "found unsupported element");
        return false;
      case PieceEnd::ShortMaterialColumns:
        shortLine_ = lineNumber_ + piece.lines;
        tooFewMaterialColumns();
        return false;
      case PieceEnd::Miscounted:
        recordError(Err_UnknownFormat, kDriver, "line " + std::to_string(lineNumber_ + piece.lines) + ": misread");
        return false;
      case PieceEnd::Abandoned: break;  // only ever after a piece that stopped, which ended the join
    }
    return false;
  }

  bool addNodeIds(const IdRun &ids) {
    if (ids.consecutive) return nodes_.addRun(ids.first, ids.count);
    for (int64_t id : ids.ids)
      if (!nodes_.add(id)) return false;
    return true;
  }

  bool nodesOutOfOrder() {
    recordError(Err_InvalidData, kDriver, "nodes are not ordered by index");
    return false;
  }

  void joinFaces(const TwoDmPiece &piece) {
    const size_t facesBefore = facesJoined_;
    if (piece.faceCount() == 0) return;
    facesJoined_ += piece.faceCount();
    if (facesBefore == 0) materialsAtFirstFace_ = materialCount_;
    // Values after the first face short of columns no longer count: the load fails or starts
    // again with the final count.
    if (!materialColumnsShort_) {
      joinMaterials(piece);
      joinFaceElevation(piece, facesBefore);
      if (piece.materialsShort) {
        materialColumnsShort_ = true;
        shortLine_ = lineNumber_ + piece.shortLine;
      }
    }
    faceIds_.add(piece.faceIds);
    largestFace_ = std::max(largestFace_, piece.largestFace);
  }

  // The per-face values grow with the faces, whose room the counting pass reserved.
  PiecePlace facePlace(size_t added) const {
    return {added, mesh_->faceOffsets.capacity() - std::min(mesh_->faceOffsets.capacity(), facesJoined_ + 1)};
  }

  void joinMaterials(const TwoDmPiece &piece) {
    if (piece.materials.empty()) return;
    if (materials_.empty()) materials_.resize(piece.materials.size());
    for (size_t column = 0; column < materials_.size(); ++column)
      append(materials_[column], piece.materials[column], facePlace(piece.materials[column].size()));
  }

  void joinFaceElevation(const TwoDmPiece &piece, size_t facesBefore) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (piece.elevationSeen && !faceElevationSeen_) {
      faceElevationSeen_ = true;
      makeRoom(faceElevation_, facesBefore + piece.faceElevation.size(),
               facePlace(facesBefore + piece.faceElevation.size()));
      faceElevation_.assign(facesBefore, nan);
    }
    if (!faceElevationSeen_) return;
    if (piece.elevationSeen) {
      append(faceElevation_, piece.faceElevation, facePlace(piece.faceCount()));
    } else {
      makeRoom(faceElevation_, piece.faceCount(), facePlace(piece.faceCount()));
      faceElevation_.insert(faceElevation_.end(), piece.faceCount(), nan);
    }
  }

  void readMaterialCount(std::string_view line) {
    SpaceTokenizer tokens(line);
    std::string_view card;
    tokens.next(card);
    int64_t columns = 0;
    tokens.nextInteger(columns);
    lastCard_ = MaterialCount{true, columns};
    if (materialCountFixed_) return;
    if (facesJoined_ > 0 && !(lastCard_ == materialsAtFirstFace_)) materialCountChanged_ = true;
    materialCount_ = lastCard_;
  }

  void lineTooLong(size_t line) {
    recordError(Err_UnknownFormat, kDriver,
                "line " + std::to_string(line) + " is longer than " + std::to_string(kLongestLine) + " bytes");
  }

  void tooFewMaterialColumns() {
    recordError(Err_UnknownFormat, kDriver,
                "line " + std::to_string(shortLine_) + ": fewer material columns than the " +
                    std::to_string(materialCount_.columns) + " NUM_MATERIALS_PER_ELEM announces");
  }

  // Elements may come before the nodes they use, so references are node ids until now. The
  // references are looked up in pieces across the team.
  void resolveReferences() {
    struct Span {
      int *begin, *end;
    };
    const Span arrays[] = {{mesh_->faceIndices.data(), mesh_->faceIndices.data() + mesh_->faceIndices.size()},
                           {mesh_->edgeStart.data(), mesh_->edgeStart.data() + mesh_->edgeStart.size()},
                           {mesh_->edgeEnd.data(), mesh_->edgeEnd.data() + mesh_->edgeEnd.size()}};
    std::vector<Span> spans;
    const size_t step = std::max<size_t>(minimumChunkBytes() / sizeof(int), 1);
    for (const Span &array : arrays)
      for (int *first = array.begin; first < array.end;) {
        int *last = first + std::min(step, static_cast<size_t>(array.end - first));
        spans.push_back({first, last});
        first = last;
      }
    std::vector<char> invalid(spans.size(), 0);
    team_.run(spans.size(), [&](size_t i) {
      bool found = false;
      nodes_.resolveAll(spans[i].begin, spans[i].end, found);
      invalid[i] = found;
    });
    if (std::find(invalid.begin(), invalid.end(), 1) != invalid.end())
      recordWarning(Warn_ElementWithInvalidNode, kDriver, "found invalid node");
  }

  const std::string &file_;
  TaskTeam &team_;
  ChunkedLineReader *lines_ = nullptr;
  std::unique_ptr<Mesh> mesh_;
  NodeNumbering nodes_;
  ElementIds faceIds_;
  ElementIds edgeIds_;
  int largestFace_ = 0;
  size_t lineNumber_ = 0;  // lines joined so far
  size_t windowStart_ = 0;

  std::vector<std::string_view> spans_;
  std::vector<TwoDmPiece> pieces_;
  std::vector<twodm::PieceTargets> targets_;
  PrefaultBatch prefault_;
  PrefaultBatch ahead_;
  FaultedRoom faulted_[5];
  size_t facesJoined_ = 0;
  FirstStop stop_;

  MaterialCount materialCount_;  // in effect for the next face
  MaterialCount materialsAtFirstFace_;
  MaterialCount lastCard_;
  bool materialCountFixed_ = false;
  bool materialCountChanged_ = false;  // a card after the first face changed the count
  bool materialColumnsShort_ = false;
  size_t shortLine_ = 0;
  std::vector<std::vector<double>> materials_;
  bool faceElevationSeen_ = false;
  std::vector<double> faceElevation_;
};

size_t lineWindow(const std::string &file, unsigned threads) {
  struct stat info {};
  if (threads <= 1 || ::stat(file.c_str(), &info) != 0 || info.st_size <= 0) return kLineWindow;
  return std::clamp(static_cast<size_t>(info.st_size) / 16, kLineWindow, kLargestThreadedWindow);
}

}  // namespace

std::unique_ptr<Mesh> readTwoDmMesh(const std::string &file) {
  resetStatus();
  const unsigned threads = readerThreadCount();
  ChunkedLineReader lines(file, lineWindow(file, threads), kLongestLine);
  if (!lines.isOpen()) {
    recordError(Err_UnknownFormat, kDriver, "Could not open file " + file);
    return nullptr;
  }
  TaskTeam team(threads);
  lines.readWith(&team);
  auto reader = std::make_unique<TwoDmReader>(file, nullptr, team);
  TwoDmReader::Outcome outcome = reader->parse(lines);
  if (outcome == TwoDmReader::Outcome::AgainWithFinalMaterialCount) {
    MaterialCount final = reader->finalMaterialCount();
    reader = std::make_unique<TwoDmReader>(file, &final, team);
    outcome = lines.rewind() ? reader->parse(lines) : TwoDmReader::Outcome::Failed;
    if (lines.failed()) recordError(Err_UnknownFormat, kDriver, "Could not read file " + file);
  }
  if (outcome != TwoDmReader::Outcome::Done) return nullptr;
  return reader->finish();
}

}  // namespace mdal
