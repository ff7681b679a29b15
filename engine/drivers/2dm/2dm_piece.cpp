#include "drivers/2dm/2dm_piece.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "drivers/2dm/2dm_cards.hpp"
#include "util/newline_mask.hpp"
#include "util/task_team.hpp"

namespace mdal::twodm {

namespace {

constexpr int kLargestElement = 6;
// How often a piece looks whether an earlier one stopped: rarely enough to cost nothing.
constexpr size_t kStopCheckLines = 4096;

// Node references that cannot be an int name no node; they resolve as invalid.
int clampedReference(int64_t id) { return id < INT_MIN || id > INT_MAX ? INT_MIN : static_cast<int>(id); }

class PieceParser {
 public:
  // `readable`: the end of the piece's text, which its lines' numbers may load words up to.
  PieceParser(const FaceValueRules &rules, const PieceTargets &targets, TwoDmPiece &piece, const char *readable)
      : rules_(rules), targets_(targets), piece_(piece), readable_(readable) {}

  // False when the line ends the piece.
  bool parseLine(std::string_view line) {
    const TwoDmCard card = classifyTwoDmLine(line);
    switch (card) {
      case TwoDmCard::Node: return readNode(line);
      case TwoDmCard::Triangle:
      case TwoDmCard::Quad:
      case TwoDmCard::Triangle6: return readFace(line, faceSizeOf(card));
      case TwoDmCard::Line: return readEdge(line);
      case TwoDmCard::MaterialsPerElem: return end(PieceEnd::MaterialCard);
      case TwoDmCard::Unsupported: return end(PieceEnd::UnsupportedElement);
      case TwoDmCard::Other: return true;
    }
    return true;
  }

 private:
  bool end(PieceEnd how) {
    piece_.end = how;
    return false;
  }
  bool tooFewFields(const char *card) {
    piece_.card = card;
    return end(PieceEnd::TooFewFields);
  }

  bool readNode(std::string_view line) {
    SpaceTokenizer tokens(line, readable_);
    std::string_view card;
    tokens.next(card);
    int64_t id = 0;
    double x = 0, y = 0, z = 0;
    if (!tokens.nextInteger(id) || !tokens.nextDouble(x) || !tokens.nextDouble(y) || !tokens.nextDouble(z))
      return tooFewFields("ND");
    // Ids rise strictly, an id 0 excepted; the join checks the first against earlier pieces.
    if (id != 0) {
      if (hasNonZeroId_ && id <= lastNonZeroId_) return end(PieceEnd::NodesOutOfOrder);
      hasNonZeroId_ = true;
      lastNonZeroId_ = id;
    }
    PieceCounts &written = piece_.written;
    if (written.nodes == targets_.room.nodes) return end(PieceEnd::Miscounted);
    piece_.nodeIds.add(id);
    double *xyz = targets_.coordinates + 3 * written.nodes++;
    xyz[0] = x;
    xyz[1] = y;
    xyz[2] = z;
    return true;
  }

  bool readFace(std::string_view line, int size) {
    SpaceTokenizer tokens(line, readable_);
    std::string_view token;
    tokens.next(token);
    const char *card = size == 3 ? "E3T" : size == 4 ? "E4Q" : "E6T";
    int64_t id = 0;
    if (!tokens.nextInteger(id)) return tooFewFields(card);
    int references[kLargestElement];
    for (int i = 0; i < size; ++i) {
      int64_t reference = 0;
      if (!tokens.nextInteger(reference)) return tooFewFields(card);
      references[i] = clampedReference(reference);
    }
    PieceCounts &written = piece_.written;
    if (written.faces == targets_.room.faces ||
        targets_.room.faceIndices - written.faceIndices < static_cast<size_t>(size))
      return end(PieceEnd::Miscounted);
    readFaceValues(tokens, line);
    if (piece_.materialsShort && rules_.countIsFinal) return end(PieceEnd::ShortMaterialColumns);
    piece_.faceIds.add(id);
    std::copy(references, references + size, targets_.faceIndices + written.faceIndices);
    written.faceIndices += static_cast<size_t>(size);
    targets_.faceEnds[written.faces++] = targets_.faceIndexBase + static_cast<int>(written.faceIndices);
    if (size > piece_.largestFace) piece_.largestFace = size;
    return true;
  }

  // The values after a face's nodes: the announced material columns, or else (material id,
  // elevation) pairs feeding "Bed Elevation (Face)".
  void readFaceValues(SpaceTokenizer &tokens, std::string_view line) {
    if (!rules_.valuesMatter || piece_.materialsShort) return;
    if (rules_.count.announced) {
      if (rules_.count.columns <= 0) return;
      // A field takes at least one character and one separator: a count no line could hold is
      // refused before memory is taken for it.
      if (piece_.materials.empty()) {
        if (static_cast<uint64_t>(rules_.count.columns) > line.size() / 2) return markShort();
        piece_.materials.resize(static_cast<size_t>(rules_.count.columns));
      }
      for (std::vector<double> &column : piece_.materials) {
        double value = 0;
        if (!tokens.nextDouble(value)) return markShort();
        column.push_back(value);
      }
      return;
    }
    std::string_view material, elevation, extra;
    const bool hasElevation = tokens.next(material) && tokens.next(elevation) && !tokens.next(extra);
    if (hasElevation && !piece_.elevationSeen) {
      piece_.elevationSeen = true;
      piece_.faceElevation.assign(piece_.faceCount(), std::numeric_limits<double>::quiet_NaN());
    }
    if (piece_.elevationSeen)
      piece_.faceElevation.push_back(hasElevation ? toDouble(elevation) : std::numeric_limits<double>::quiet_NaN());
  }

  void markShort() {
    piece_.materialsShort = true;
    piece_.shortLine = piece_.lines;
  }

  bool readEdge(std::string_view line) {
    SpaceTokenizer tokens(line, readable_);
    std::string_view card;
    tokens.next(card);
    int64_t id = 0, start = 0, end = 0;
    if (!tokens.nextInteger(id) || !tokens.nextInteger(start) || !tokens.nextInteger(end)) return tooFewFields("E2L");
    PieceCounts &written = piece_.written;
    if (written.edges == targets_.room.edges) return this->end(PieceEnd::Miscounted);
    piece_.edgeIds.add(id);
    targets_.edgeStart[written.edges] = clampedReference(start);
    targets_.edgeEnd[written.edges++] = clampedReference(end);
    return true;
  }

  const FaceValueRules &rules_;
  const PieceTargets &targets_;
  TwoDmPiece &piece_;
  const char *readable_;
  bool hasNonZeroId_ = false;
  int64_t lastNonZeroId_ = 0;
};

}  // namespace

void TwoDmPiece::clear() {
  lines = 0;
  end = PieceEnd::Complete;
  card = "";
  endOffset = 0;
  written = PieceCounts{};
  nodeIds.clear();
  faceIds.clear();
  edgeIds.clear();
  largestFace = 0;
  materials.clear();
  materialsShort = false;
  shortLine = 0;
  elevationSeen = false;
  faceElevation.clear();
}

namespace {

// Adds the line [begin, newline) to `counts`; false when the counting ends with it (a card that
// ends the piece's parse too).
bool countLine(const char *begin, const char *newline, PieceCounts &counts) {
  std::string_view line(begin, static_cast<size_t>(newline - begin));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t bytes = static_cast<size_t>(newline + 1 - begin);
  const TwoDmCard card = classifyTwoDmLine(line);
  switch (card) {
    case TwoDmCard::Node:
      ++counts.nodes;
      counts.nodeBytes += bytes;
      break;
    case TwoDmCard::Triangle:
    case TwoDmCard::Quad:
    case TwoDmCard::Triangle6:
      ++counts.faces;
      counts.faceIndices += static_cast<size_t>(faceSizeOf(card));
      counts.faceBytes += bytes;
      break;
    case TwoDmCard::Line:
      ++counts.edges;
      counts.edgeBytes += bytes;
      break;
    case TwoDmCard::MaterialsPerElem: counts.endsAtMaterialCard = true; return false;
    case TwoDmCard::Unsupported: return false;  // the parse ends there too
    case TwoDmCard::Other: break;
  }
  return true;
}

}  // namespace

PieceCounts countTwoDmPiece(std::string_view text) {
  PieceCounts counts;
  const char *line = text.data(), *end = line + text.size();
  const char *scanned = line;  // every line end before this one was counted
#ifdef __SSE2__
  // The line ends of 64 bytes at a time as one mask: lines of a few dozen bytes are found
  // several times faster than by a search for each.
  for (; end - scanned >= 64; scanned += 64) {
    uint64_t ends = newlinesIn64Bytes(scanned);
    for (; ends != 0; ends &= ends - 1) {
      const char *lineEnd = scanned + __builtin_ctzll(ends);
      if (!countLine(line, lineEnd, counts)) return counts;
      line = lineEnd + 1;
    }
  }
#endif
  while (line < end) {
    const char *from = std::max(line, scanned);
    const char *lineEnd = static_cast<const char *>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
    if (lineEnd == nullptr) lineEnd = end;  // the file's last line, without a line end
    if (!countLine(line, lineEnd, counts)) return counts;
    line = lineEnd + 1;
  }
  return counts;
}

void parseTwoDmPiece(std::string_view text, const FaceValueRules &rules, const PieceTargets &targets, size_t index,
                     FirstStop &stop, TwoDmPiece &piece) {
  piece.clear();
  PieceParser parser(rules, targets, piece, text.data() + text.size());
  size_t position = 0;
  while (position < text.size()) {
    if (piece.lines % kStopCheckLines == 0 && stop.stoppedBefore(index)) {
      piece.end = PieceEnd::Abandoned;
      return;
    }
    const size_t lineStart = position;
    size_t newline = text.find('\n', position);
    if (newline == std::string_view::npos) newline = text.size();
    std::string_view line = text.substr(position, newline - position);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    position = newline + 1;
    ++piece.lines;
    if (!parser.parseLine(line)) {
      piece.endOffset = lineStart;
      stop.stopAt(index);
      return;
    }
  }
}

}  // namespace mdal::twodm
