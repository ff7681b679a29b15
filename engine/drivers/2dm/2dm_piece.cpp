#include "drivers/2dm/2dm_piece.hpp"

#include <climits>
#include <limits>

#include "drivers/2dm/2dm_cards.hpp"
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
  PieceParser(const FaceValueRules &rules, TwoDmPiece &piece) : rules_(rules), piece_(piece) {}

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
    SpaceTokenizer tokens(line);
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
    piece_.nodeIds.add(id);
    piece_.coordinates.insert(piece_.coordinates.end(), {x, y, z});
    piece_.nodeBytes += line.size() + 1;
    return true;
  }

  bool readFace(std::string_view line, int size) {
    SpaceTokenizer tokens(line);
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
    readFaceValues(tokens, line);
    if (piece_.materialsShort && rules_.countIsFinal) return end(PieceEnd::ShortMaterialColumns);
    piece_.faceIds.add(id);
    piece_.faceIndices.insert(piece_.faceIndices.end(), references, references + size);
    piece_.faceEnds.push_back(static_cast<int>(piece_.faceIndices.size()));
    if (size > piece_.largestFace) piece_.largestFace = size;
    piece_.faceBytes += line.size() + 1;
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
    SpaceTokenizer tokens(line);
    std::string_view card;
    tokens.next(card);
    int64_t id = 0, start = 0, end = 0;
    if (!tokens.nextInteger(id) || !tokens.nextInteger(start) || !tokens.nextInteger(end)) return tooFewFields("E2L");
    piece_.edgeIds.add(id);
    piece_.edgeStart.push_back(clampedReference(start));
    piece_.edgeEnd.push_back(clampedReference(end));
    piece_.edgeBytes += line.size() + 1;
    return true;
  }

  const FaceValueRules &rules_;
  TwoDmPiece &piece_;
  bool hasNonZeroId_ = false;
  int64_t lastNonZeroId_ = 0;
};

}  // namespace

void TwoDmPiece::clear() {
  lines = 0;
  end = PieceEnd::Complete;
  card = "";
  endOffset = 0;
  coordinates.clear();
  nodeIds.clear();
  faceEnds.clear();
  faceIndices.clear();
  faceIds.clear();
  edgeStart.clear();
  edgeEnd.clear();
  edgeIds.clear();
  largestFace = 0;
  nodeBytes = faceBytes = edgeBytes = 0;
  materials.clear();
  materialsShort = false;
  shortLine = 0;
  elevationSeen = false;
  faceElevation.clear();
}

void parseTwoDmPiece(std::string_view text, const FaceValueRules &rules, size_t index, FirstStop &stop,
                     TwoDmPiece &piece) {
  piece.clear();
  PieceParser parser(rules, piece);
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
