// One piece of a 2DM file's lines, parsed on its own. A first pass counts the piece's nodes, faces
// and edges, so the reader can give every piece its place in the mesh's arrays; the parse then
// writes the geometry straight there, and gives back the rest for the reader to join, in file
// order. A piece knows nothing of the lines before it, so everything that depends on them (node
// order across pieces, face numbering, line numbers, the first error of the file) is settled by
// the join.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mdal {
class FirstStop;
}

namespace mdal::twodm {

// NUM_MATERIALS_PER_ELEM as a card set it: `announced` once a card is in effect.
struct MaterialCount {
  bool announced = false;
  int64_t columns = 0;
  bool operator==(const MaterialCount &) const = default;
};

// How the faces of a piece read their trailing values.
struct FaceValueRules {
  MaterialCount count;        // in effect for every face of the piece (a card ends a piece)
  bool countIsFinal = false;  // second pass: the file's last card, fixed before reading
  bool valuesMatter = true;   // false once the load is bound to fail or to start again
};

// Ids in file order, kept one by one only once they stop following each other.
struct IdRun {
  int64_t first = 0;
  size_t count = 0;
  bool consecutive = true;
  std::vector<int64_t> ids;

  void add(int64_t id) {
    if (count == 0) first = id;
    // id == first + count, taken without overflow (the next id after the largest one is none):
    // for id >= first the unsigned difference is exact.
    const bool follows = id >= first && static_cast<uint64_t>(id) - static_cast<uint64_t>(first) == count;
    if (consecutive && !follows) {
      consecutive = false;
      ids.reserve(count + 1);
      for (size_t i = 0; i < count; ++i) ids.push_back(first + static_cast<int64_t>(i));
    }
    if (!consecutive) ids.push_back(id);
    ++count;
  }
  int64_t at(size_t i) const { return consecutive ? first + static_cast<int64_t>(i) : ids[i]; }
  void clear() {
    first = 0;
    count = 0;
    consecutive = true;
    ids.clear();
  }
};

// What the counting pass finds in a piece: as many items as its parse can write at most (the
// parse writes fewer only when it stops at an error), up to a NUM_MATERIALS_PER_ELEM line.
struct PieceCounts {
  size_t nodes = 0, faces = 0, faceIndices = 0, edges = 0;
  // Text the lines of each kind take, so the reader can tell how densely the rest of the file
  // holds them.
  size_t nodeBytes = 0, faceBytes = 0, edgeBytes = 0;
  bool endsAtMaterialCard = false;
};

// Where a piece's geometry goes: room for the counted items, in the mesh's sized arrays.
struct PieceTargets {
  double *coordinates = nullptr;  // 3 per node
  int *faceIndices = nullptr;     // node ids as the file gives them
  int *faceEnds = nullptr;        // per face, one past its last index in the mesh's faceIndices
  int faceIndexBase = 0;          // the place of the piece's first face index
  int *edgeStart = nullptr;
  int *edgeEnd = nullptr;
  PieceCounts room;
};

enum class PieceEnd {
  Complete,              // every line parsed
  TooFewFields,          // a card line lacks fields (`card` names it)
  NodesOutOfOrder,       // a node id not above the previous one
  UnsupportedElement,    // E3L, E8Q, E9Q
  ShortMaterialColumns,  // a face with fewer columns than the final material count
  MaterialCard,          // a NUM_MATERIALS_PER_ELEM line, left for the reader to apply
  Abandoned,             // an earlier piece stopped, so this one no longer counts
  Miscounted,            // more items than the counting pass found: never, unless the two disagree
};

// On cache lines of its own: a thread updates its piece with every line, and pieces sharing a line
// would make every thread wait for the line of its neighbour.
struct alignas(64) TwoDmPiece {
  size_t lines = 0;  // lines parsed, the line of `end` included
  PieceEnd end = PieceEnd::Complete;
  const char *card = "";  // TooFewFields: the card
  size_t endOffset = 0;   // MaterialCard: where its line starts in the piece's text

  PieceCounts written;  // items the parse wrote to its targets
  IdRun nodeIds;
  IdRun faceIds;
  IdRun edgeIds;
  int largestFace = 0;

  std::vector<std::vector<double>> materials;  // one column per announced material
  bool materialsShort = false;
  size_t shortLine = 0;  // within the piece, 1-based
  bool elevationSeen = false;
  std::vector<double> faceElevation;  // per face once seen in the piece (NaN for those before)

  void clear();
  size_t faceCount() const { return written.faces; }
};

// The items of `text` up to its first NUM_MATERIALS_PER_ELEM line.
PieceCounts countTwoDmPiece(std::string_view text);

// Parses the lines of `text` into `piece` (cleared first) and its geometry into `targets`.
// `index` is the piece's place in its batch: the parse gives up once `stop` says an earlier piece
// stopped, and says so itself when this one ends early.
void parseTwoDmPiece(std::string_view text, const FaceValueRules &rules, const PieceTargets &targets, size_t index,
                     FirstStop &stop, TwoDmPiece &piece);

}  // namespace mdal::twodm
