// The ASCII body: one element per line. On one thread the lines are parsed as they come; with
// more, each window of whole lines is cut into pieces, the lines of every piece counted at once
// (which gives each piece the index of its first element), then the pieces parsed at once and
// joined in file order, so the mesh and the first error are those of the one-thread reading.
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "drivers/ply/ply_ascii_line.hpp"
#include "drivers/ply/ply_body.hpp"
#include "drivers/ply/ply_piece_sink.hpp"
#include "util/line_pieces.hpp"
#include "util/piece_counts.hpp"
#include "util/prefault.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"
#include "util/threaded_lines.hpp"

namespace mdal::ply {
namespace {

// The text the threads share at a time.
constexpr size_t kWindow = size_t{1} << 21;

// A window holds a few dozen of the smallest pieces: with pieces cut as small as tests cut them,
// a small file then takes many windows, and each window boundary is tested too.
size_t windowBytes() { return std::clamp<size_t>(32 * minimumChunkBytes(), 4096, kWindow); }

// A piece's sink on a cache line of its own: the threads update their sinks with every value, and
// sinks sharing a line would make every thread wait for the line of its neighbour.
struct alignas(64) OwnSink {
  explicit OwnSink(BodySink &shared) : sink(shared) {}
  PieceSink sink;
};

struct Piece {
  std::string_view text;
  size_t lines = 0;
  size_t first = 0;  // element index of its first line
  size_t quota = 0;  // lines of it the element still needs
  BodyProblem problem;
  const char *end = nullptr;  // after its last line taken
};

bool readOneByOne(ChunkedInput &input, size_t &index, const Element &element, const std::vector<PropertyPlan> &plans,
                  BodySink &sink, BodyProblem &problem) {
  std::string_view line;
  if (!input.nextLine(line)) return incomplete(problem);
  // The line stays in the buffer, with the bytes after it, until the next call on the input.
  return parseAsciiElementLine(line, input.data() + input.available(), index++, element, plans, sink, problem);
}

// The face indices' room: faulted in for each window, and for the next one ahead.
struct FaceRoom {
  FaultedRoom faulted;
  PrefaultBatch now;
  PrefaultBatch ahead{PrefaultBatch::PerLargePage{}};  // the arrays take large pages (reserveLarge)
};

// Adds the pieces' faces to the mesh, copied across the team into room made for all of them,
// then the rest of what they gathered, in file order.
void joinPieces(const std::vector<Piece> &pieces, const std::vector<std::unique_ptr<OwnSink>> &sinks, size_t used,
                BodySink &sink, TaskTeam &team, FaceRoom &room) {
  Mesh &mesh = sink.mesh();
  std::vector<size_t> firstIndex(used);
  size_t indices = mesh.faceIndices.size();
  for (size_t i = 0; i < used; ++i) {
    firstIndex[i] = indices;
    indices += sinks[i]->sink.faceIndices.size();
  }
  const size_t before = mesh.faceIndices.size();
  if (indices > before) {
    if (indices > mesh.faceIndices.capacity())
      mesh.faceIndices.reserve(std::max(indices, mesh.faceIndices.capacity() + mesh.faceIndices.capacity() / 2));
    room.faulted.addUpTo(room.now, mesh.faceIndices, indices);
    room.now.run(team);
    mesh.faceIndices.resize(indices);
    // The next window most likely takes as much again: its parse batch faults that in too.
    room.faulted.addUpTo(room.ahead, mesh.faceIndices, indices + (indices - before));
  }
  std::vector<char> fits(used, 1);
  // (Elements without faces, the vertices, skip the batch: waking the team costs more than nothing.)
  bool anyFaces = false;
  for (size_t i = 0; i < used && !anyFaces; ++i) anyFaces = !sinks[i]->sink.faceEnds.empty();
  if (anyFaces)
    team.run(used, [&](size_t i) { fits[i] = sinks[i]->sink.copyFacesInto(mesh, pieces[i].first, firstIndex[i]); });
  for (size_t i = 0; i < used; ++i) {
    sink.badIndex = sink.badIndex || !fits[i];
    sinks[i]->sink.joinInto(sink);
  }
}

// Vertex coordinates are sized for the whole element before its body is read, their pages not
// touched yet: adds to `batch` the pages of the next window's vertices (as many as the last
// window held), beyond those `faulted` (coordinates) already counts.
void planCoordinatesAhead(PrefaultBatch &batch, Mesh &mesh, size_t index, size_t lastTaken, size_t count,
                          size_t &faulted) {
  if (lastTaken == 0 || mesh.coordinates.size() != 3 * count) return;
  const size_t upTo = 3 * std::min(count, index + 2 * lastTaken);
  if (upTo <= faulted) return;
  const size_t from = std::max(faulted, 3 * index);
  batch.add(mesh.coordinates.data() + from, (upTo - from) * sizeof(double));
  faulted = upTo;
}

}  // namespace

bool readAsciiElement(ChunkedInput &input, const Element &element, const std::vector<PropertyPlan> &plans,
                      BodySink &sink, BodyProblem &problem, TaskTeam &team) {
  const size_t count = static_cast<size_t>(element.count);
  size_t index = 0;
  if (team.size() == 1) {
    while (index < count)
      if (!readOneByOne(input, index, element, plans, sink, problem)) return false;
    return true;
  }
  std::vector<std::string_view> spans;
  std::vector<Piece> pieces;
  FirstStop stop;
  PieceCounts<size_t> lineCounts;
  // One sink per piece for the whole element, so the room its buffers take is taken once.
  // Each on the heap, where it stays: a sink points into itself.
  std::vector<std::unique_ptr<OwnSink>> sinks;
  FaceRoom faceRoom;
  size_t lastTaken = 0, coordinatesFaulted = 0;
  while (index < count) {
    const size_t window = std::min(input.fill(windowBytes()), windowBytes());
    const char *data = input.data();
    const void *lastNewline = window > 0 ? ::memrchr(data, '\n', window) : nullptr;
    // No whole line in the window: the last line of the file, or one longer than the window.
    if (lastNewline == nullptr) {
      if (!readOneByOne(input, index, element, plans, sink, problem)) return false;
      continue;
    }
    const std::string_view block(data, static_cast<size_t>(static_cast<const char *>(lastNewline) - data) + 1);
    splitIntoFinePieces(block, team.size(), spans);
    pieces.assign(spans.size(), Piece{});
    for (size_t i = 0; i < spans.size(); ++i) pieces[i].text = spans[i];
    while (sinks.size() < pieces.size()) sinks.push_back(std::make_unique<OwnSink>(sink));
    for (size_t i = 0; i < pieces.size(); ++i) sinks[i]->sink.clear();
    lineCounts.reset(pieces.size());
    stop.reset();
    auto countPiece = [&](size_t j) { return threaded_lines::countLines(pieces[j].text); };
    // Each piece counts its lines, learns from the counts of the pieces before it (counting any
    // not counted yet) which elements its lines are, and parses those the element still needs:
    // one batch per window, not a counting batch and a parsing batch.
    auto parsePiece = [&](size_t i) {
      Piece &piece = pieces[i];
      piece.lines = lineCounts.of(i, countPiece);
      size_t before = index;
      for (size_t j = 0; j < i && before < count; ++j) before += lineCounts.of(j, countPiece);
      if (before >= count) return;
      piece.first = before;
      piece.quota = std::min(piece.lines, count - before);
      const char *p = piece.text.data(), *end = p + piece.text.size();
      for (size_t k = 0; k < piece.quota; ++k) {
        // A piece after one that failed no longer counts.
        if (k % 4096 == 0 && stop.stoppedBefore(i)) break;
        if (!parseAsciiElementLine(threaded_lines::takeLine(p, end), end, piece.first + k, element, plans,
                                   sinks[i]->sink, piece.problem)) {
          stop.stopAt(i);
          break;
        }
      }
      piece.end = p;
    };
    // The threads that finish their pieces first read the next window in; the room the next
    // window's vertices and faces take is faulted in first thing, by the first threads to start,
    // each large page on its own thread while the others parse (a page cleared at the end of the
    // batch, or while the pieces write into it, would keep the other threads waiting for it).
    // Batches of their own would cost a wake-up of the team each.
    const size_t reads = input.startReadAhead(input.available() - block.size());
    if (element.name == "vertex")
      planCoordinatesAhead(faceRoom.ahead, sink.mesh(), index, lastTaken, count, coordinatesFaulted);
    const size_t prefaults = faceRoom.ahead.parts();
    team.run(prefaults + pieces.size() + reads, [&](size_t i) {
      if (i < prefaults)
        faceRoom.ahead.runPart(i);
      else if (i < prefaults + pieces.size())
        parsePiece(i - prefaults);
      else
        input.readAheadPart(i - prefaults - pieces.size());
    });
    size_t used = 0, taken = 0;
    while (used < pieces.size() && index + taken < count) taken += pieces[used++].quota;
    faceRoom.ahead.clear();
    for (size_t i = 0; i < used; ++i) {
      if (!pieces[i].problem.ok()) {
        problem = pieces[i].problem;
        return false;
      }
    }
    joinPieces(pieces, sinks, used, sink, team, faceRoom);
    input.consume(static_cast<size_t>(pieces[used - 1].end - data));
    index += taken;
    lastTaken = taken;
  }
  return true;
}

}  // namespace mdal::ply
