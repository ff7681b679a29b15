#include "drivers/2dm/2dm_reader.hpp"

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/dataset.hpp"
#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/2dm/2dm_cards.hpp"
#include "drivers/2dm/chunked_line_reader.hpp"
#include "drivers/2dm/node_numbering.hpp"
#include "util/numbers.hpp"

namespace mdal {

namespace {

using twodm::ChunkedLineReader;
using twodm::NodeNumbering;
using twodm::SpaceTokenizer;
using twodm::TwoDmCard;

constexpr const char *kDriver = "2DM";
constexpr int kLargestElement = 6;

// What a first pass over the file finds, so the second pass can size every array exactly (the
// mesh then takes no more memory than its data) and knows the material columns even when
// NUM_MATERIALS_PER_ELEM comes after the elements.
struct CardCensus {
  size_t nodes = 0;
  size_t faces = 0;
  size_t faceVertices = 0;
  size_t edges = 0;
  size_t shortestFaceLine = SIZE_MAX;
  bool hasMaterialCount = false;
  int64_t materialsPerElement = 0;  // the last NUM_MATERIALS_PER_ELEM wins
};

enum class CensusResult { Ok, NotTwoDm, Unsupported };

CensusResult takeCensus(ChunkedLineReader &lines, CardCensus &census) {
  std::string_view line;
  if (!lines.next(line) || !line.starts_with("MESH2D")) return CensusResult::NotTwoDm;
  while (lines.next(line)) {
    TwoDmCard card = twodm::classifyTwoDmLine(line);
    switch (card) {
      case TwoDmCard::Node: ++census.nodes; break;
      case TwoDmCard::Triangle:
      case TwoDmCard::Quad:
      case TwoDmCard::Triangle6:
        ++census.faces;
        census.faceVertices += static_cast<size_t>(twodm::faceSizeOf(card));
        if (line.size() < census.shortestFaceLine) census.shortestFaceLine = line.size();
        break;
      case TwoDmCard::Line: ++census.edges; break;
      case TwoDmCard::Unsupported: return CensusResult::Unsupported;
      case TwoDmCard::MaterialsPerElem: {
        SpaceTokenizer tokens(line);
        std::string_view token;
        tokens.next(token);
        census.hasMaterialCount = true;
        census.materialsPerElement = tokens.next(token) ? toInt64(token) : 0;
        break;
      }
      case TwoDmCard::Other: break;
    }
  }
  return CensusResult::Ok;
}

// Every face line must hold the announced material columns; a count no face line could hold
// is refused before memory is taken for it.
bool materialColumnsFit(const CardCensus &census) {
  if (!census.hasMaterialCount || census.materialsPerElement <= 0 || census.faces == 0) return true;
  // A field takes at least one character and one separator.
  if (static_cast<uint64_t>(census.materialsPerElement) <= census.shortestFaceLine / 2) return true;
  recordError(Err_UnknownFormat, kDriver,
              "face lines hold fewer than the " + std::to_string(census.materialsPerElement) +
                  " material columns NUM_MATERIALS_PER_ELEM announces");
  return false;
}

// Element ids in file order; kept only once they stop being 1, 2, 3, ... (NativeFaceIds,
// NativeEdgeIds).
class ElementIds {
 public:
  explicit ElementIds(size_t expected) : expected_(expected) {}

  void add(int64_t id) {
    if (sequential_ && id != static_cast<int64_t>(count_) + 1) {
      sequential_ = false;
      ids_.reserve(expected_ > count_ ? expected_ : count_ + 1);
      for (size_t i = 0; i < count_; ++i) ids_.push_back(static_cast<double>(i + 1));
    }
    if (!sequential_) ids_.push_back(static_cast<double>(id));
    ++count_;
  }
  bool isSequential() const { return sequential_; }
  std::vector<double> takeValues() { return std::move(ids_); }

 private:
  size_t expected_;
  size_t count_ = 0;
  bool sequential_ = true;
  std::vector<double> ids_;
};

std::string materialGroupName(size_t column) {
  if (column == 0) return "Material ID";
  if (column == 1) return "Bed Elevation (Face)";
  return "Auxiliary Material ID " + std::to_string(column - 1);
}

// Node references that cannot be an int name no node; they resolve as invalid.
int clampedReference(int64_t id) {
  return id < INT_MIN || id > INT_MAX ? INT_MIN : static_cast<int>(id);
}

class TwoDmParser {
 public:
  TwoDmParser(const std::string &file, const CardCensus &census)
      : file_(file), census_(census), faceIds_(census.faces), edgeIds_(census.edges) {
    mesh_ = std::make_unique<Mesh>(kDriver);
    mesh_->uri = file;
    mesh_->coordinates.reserve(3 * census.nodes);
    mesh_->faceOffsets.reserve(census.faces + 1);
    mesh_->faceIndices.reserve(census.faceVertices);
    mesh_->edgeStart.reserve(census.edges);
    mesh_->edgeEnd.reserve(census.edges);
    nodes_.reserve(census.nodes);
    if (census.hasMaterialCount && census.materialsPerElement > 0 && census.faces > 0) {
      materials_.resize(static_cast<size_t>(census.materialsPerElement));
      for (std::vector<double> &column : materials_) column.reserve(census.faces);
    }
  }

  // Reads every line; false after recording the status of the first malformed one.
  bool parse(ChunkedLineReader &lines) {
    std::string_view line;
    lines.next(line);  // MESH2D, checked by the census
    lineNumber_ = 1;
    while (lines.next(line)) {
      ++lineNumber_;
      TwoDmCard card = twodm::classifyTwoDmLine(line);
      bool ok = true;
      switch (card) {
        case TwoDmCard::Node: ok = readNode(line); break;
        case TwoDmCard::Triangle:
        case TwoDmCard::Quad:
        case TwoDmCard::Triangle6: ok = readFace(line, twodm::faceSizeOf(card)); break;
        case TwoDmCard::Line: ok = readEdge(line); break;
        default: break;
      }
      if (!ok) return false;
    }
    return true;
  }

  std::unique_ptr<Mesh> finish() {
    nodes_.finish();
    resolveReferences();
    Mesh &mesh = *mesh_;
    if (mesh.faceCount() == 0 && mesh.edgeCount() == 0)
      mesh.faceVerticesMaximumCount = 4;
    else
      mesh.faceVerticesMaximumCount = largestFace_ > 2 ? largestFace_ : 2;

    mesh.addBedElevationGroup(file_);
    if (!faceIds_.isSequential()) addGroup("NativeFaceIds", DataOnFaces, faceIds_.takeValues());
    if (!nodes_.isSequential()) addGroup("NativeVertexIds", DataOnVertices, nodes_.idsAsValues());
    if (!edgeIds_.isSequential()) addGroup("NativeEdgeIds", DataOnEdges, edgeIds_.takeValues());
    for (size_t column = 0; column < materials_.size(); ++column)
      addGroup(materialGroupName(column), DataOnFaces, std::move(materials_[column]));
    if (!faceBedElevation_.empty()) addGroup("Bed Elevation (Face)", DataOnFaces, std::move(faceBedElevation_));
    return std::move(mesh_);
  }

 private:
  bool tooFewFields(const char *card) {
    recordError(Err_UnknownFormat, kDriver,
                "line " + std::to_string(lineNumber_) + ": too few fields for " + card);
    return false;
  }

  bool readNode(std::string_view line) {
    SpaceTokenizer tokens(line);
    std::string_view card, id, x, y, z;
    tokens.next(card);
    if (!tokens.next(id) || !tokens.next(x) || !tokens.next(y) || !tokens.next(z)) return tooFewFields("ND");
    if (!nodes_.add(toInt64(id))) {
      recordError(Err_InvalidData, kDriver, "nodes are not ordered by index");
      return false;
    }
    mesh_->addVertex(toDouble(x), toDouble(y), toDouble(z));
    return true;
  }

  bool readFace(std::string_view line, int size) {
    SpaceTokenizer tokens(line);
    std::string_view token;
    tokens.next(token);
    const char *card = size == 3 ? "E3T" : size == 4 ? "E4Q" : "E6T";
    if (!tokens.next(token)) return tooFewFields(card);
    int64_t id = toInt64(token);
    int references[kLargestElement];
    for (int i = 0; i < size; ++i) {
      if (!tokens.next(token)) return tooFewFields(card);
      references[i] = clampedReference(toInt64(token));
    }
    size_t face = mesh_->faceCount();
    if (!readFaceValues(tokens, face)) return tooFewFields(card);
    faceIds_.add(id);
    mesh_->faceIndices.insert(mesh_->faceIndices.end(), references, references + size);
    mesh_->faceOffsets.push_back(static_cast<int>(mesh_->faceIndices.size()));
    if (size > largestFace_) largestFace_ = size;
    return true;
  }

  // The values after a face's nodes: the announced material columns, or else (material id,
  // elevation) pairs feeding "Bed Elevation (Face)".
  bool readFaceValues(SpaceTokenizer &tokens, size_t face) {
    std::string_view token;
    if (!materials_.empty()) {
      for (std::vector<double> &column : materials_) {
        if (!tokens.next(token)) return false;
        column.push_back(toDouble(token));
      }
      return true;
    }
    if (census_.hasMaterialCount) return true;
    std::string_view material, elevation, extra;
    if (tokens.next(material) && tokens.next(elevation) && !tokens.next(extra)) {
      if (faceBedElevation_.empty())
        faceBedElevation_.assign(census_.faces, std::numeric_limits<double>::quiet_NaN());
      faceBedElevation_[face] = toDouble(elevation);
    }
    return true;
  }

  bool readEdge(std::string_view line) {
    SpaceTokenizer tokens(line);
    std::string_view card, id, start, end;
    tokens.next(card);
    if (!tokens.next(id) || !tokens.next(start) || !tokens.next(end)) return tooFewFields("E2L");
    edgeIds_.add(toInt64(id));
    mesh_->addEdge(clampedReference(toInt64(start)), clampedReference(toInt64(end)));
    return true;
  }

  // Elements may come before the nodes they use, so references are node ids until now.
  void resolveReferences() {
    bool invalid = false;
    for (int &index : mesh_->faceIndices) index = nodes_.resolve(index, invalid);
    for (int &index : mesh_->edgeStart) index = nodes_.resolve(index, invalid);
    for (int &index : mesh_->edgeEnd) index = nodes_.resolve(index, invalid);
    if (invalid) recordWarning(Warn_ElementWithInvalidNode, kDriver, "found invalid node");
  }

  void addGroup(const std::string &name, MDAL_DataLocation location, std::vector<double> values) {
    auto group = std::make_unique<DatasetGroup>(mesh_.get(), kDriver, file_, name, location, true);
    Dataset *dataset = group->addDataset();
    dataset->values = std::move(values);
    dataset->computeStatistics();
    group->computeStatistics();
    mesh_->addGroup(std::move(group));
  }

  const std::string &file_;
  const CardCensus &census_;
  std::unique_ptr<Mesh> mesh_;
  NodeNumbering nodes_;
  ElementIds faceIds_;
  ElementIds edgeIds_;
  std::vector<std::vector<double>> materials_;
  std::vector<double> faceBedElevation_;
  int largestFace_ = 0;
  size_t lineNumber_ = 0;
};

}  // namespace

std::unique_ptr<Mesh> readTwoDmMesh(const std::string &file) {
  resetStatus();
  ChunkedLineReader lines(file);
  if (!lines.isOpen()) {
    recordError(Err_FileNotFound, kDriver, "Could not open file " + file);
    return nullptr;
  }
  CardCensus census;
  CensusResult result = takeCensus(lines, census);
  if (lines.failed() || result == CensusResult::NotTwoDm) {
    recordError(Err_UnknownFormat, kDriver, file + " is not a 2DM mesh file");
    return nullptr;
  }
  if (result == CensusResult::Unsupported) {
    recordWarning(Err_UnsupportedElement, kDriver, "found unsupported element");
    return nullptr;
  }
  if (!materialColumnsFit(census)) return nullptr;
  if (!lines.rewind()) {
    recordError(Err_UnknownFormat, kDriver, "Could not read file " + file);
    return nullptr;
  }
  TwoDmParser parser(file, census);
  if (!parser.parse(lines)) return nullptr;
  if (lines.failed()) {
    recordError(Err_UnknownFormat, kDriver, "Could not read file " + file);
    return nullptr;
  }
  return parser.finish();
}

}  // namespace mdal
