#include "drivers/2dm/2dm_reader.hpp"

#include <algorithm>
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
#include "drivers/2dm/node_numbering.hpp"
#include "util/chunked_line_reader.hpp"

namespace mdal {

namespace {

using twodm::NodeNumbering;
using twodm::SpaceTokenizer;
using twodm::TwoDmCard;

constexpr const char *kDriver = "2DM";
constexpr int kLargestElement = 6;
// A few megabytes of a mesh file in memory at a time, however large the file.
constexpr size_t kLineWindow = size_t{1} << 22;

// Element ids in file order; kept only once they stop being 1, 2, 3, ... (NativeFaceIds,
// NativeEdgeIds).
class ElementIds {
 public:
  void add(int64_t id) {
    if (sequential_ && id != static_cast<int64_t>(count_) + 1) {
      sequential_ = false;
      for (size_t i = 0; i < count_; ++i) ids_.push_back(static_cast<double>(i + 1));
    }
    if (!sequential_) ids_.push_back(static_cast<double>(id));
    ++count_;
  }
  bool isSequential() const { return sequential_; }
  std::vector<double> takeValues() { return std::move(ids_); }

 private:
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
int clampedReference(int64_t id) { return id < INT_MIN || id > INT_MAX ? INT_MIN : static_cast<int>(id); }

// The material columns the faces carry: NUM_MATERIALS_PER_ELEM may come anywhere and the last
// one counts, so a first pass takes the cards as they come and asks for a second pass (with
// the final count fixed) only when a card after the first face changes the count.
struct MaterialCount {
  bool announced = false;  // a card is in effect
  int64_t columns = 0;
  bool operator==(const MaterialCount &) const = default;
};

class TwoDmParser {
 public:
  enum class Outcome { Done, Failed, AgainWithFinalMaterialCount };

  // `fixed`: the material count of the whole file, when a first pass found it.
  TwoDmParser(const std::string &file, const MaterialCount *fixed) : file_(file) {
    mesh_ = std::make_unique<Mesh>(kDriver);
    mesh_->uri = file;
    if (fixed != nullptr) {
      materialCount_ = *fixed;
      materialCountFixed_ = true;
    }
  }

  Outcome parse(ChunkedLineReader &lines) {
    lines_ = &lines;
    std::string_view line;
    if (!lines.next(line) || !line.starts_with("MESH2D")) {
      recordError(Err_UnknownFormat, kDriver, file_ + " is not a 2DM mesh file");
      return Outcome::Failed;
    }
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
        case TwoDmCard::MaterialsPerElem: readMaterialCount(line); break;
        case TwoDmCard::Unsupported:
          recordWarning(Err_UnsupportedElement, kDriver, "found unsupported element");
          return Outcome::Failed;
        case TwoDmCard::Other: break;
      }
      if (!ok) return Outcome::Failed;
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
    if (!faceIds_.isSequential()) addGroup("NativeFaceIds", DataOnFaces, faceIds_.takeValues());
    if (!nodes_.isSequential()) addGroup("NativeVertexIds", DataOnVertices, nodes_.idsAsValues());
    if (!edgeIds_.isSequential()) addGroup("NativeEdgeIds", DataOnEdges, edgeIds_.takeValues());
    for (size_t column = 0; column < materials_.size(); ++column)
      addGroup(materialGroupName(column), DataOnFaces, std::move(materials_[column]));
    if (faceElevationSeen_) addGroup("Bed Elevation (Face)", DataOnFaces, std::move(faceElevation_));
    return std::move(mesh_);
  }

 private:
  bool tooFewFields(const char *card) {
    recordError(Err_UnknownFormat, kDriver, "line " + std::to_string(lineNumber_) + ": too few fields for " + card);
    return false;
  }

  void tooFewMaterialColumns() {
    recordError(Err_UnknownFormat, kDriver,
                "line " + std::to_string(shortLine_) + ": fewer material columns than the " +
                    std::to_string(materialCount_.columns) + " NUM_MATERIALS_PER_ELEM announces");
  }

  // Reserves room for the items of lines like the current one in the rest of the file, so the
  // arrays grow once instead of doubling (each doubling copies and, for a moment, holds the
  // array twice). Reserved pages the mesh never fills are never touched, so they cost no memory.
  template <typename T>
  void makeRoom(std::vector<T> &items, size_t perLine, size_t lineLength) {
    if (items.size() + perLine <= items.capacity()) return;
    size_t left = lines_->fileSize() > lines_->consumed() ? lines_->fileSize() - lines_->consumed() : 0;
    size_t estimate = items.size() + perLine * (left / (lineLength + 1) + 1);
    // Where the estimate fell short (lines shorter than this one, a file still growing), grow
    // geometrically all the same.
    items.reserve(std::max(estimate, items.size() + items.size() / 2));
  }

  bool readNode(std::string_view line) {
    SpaceTokenizer tokens(line);
    std::string_view card;
    tokens.next(card);
    int64_t id = 0;
    double x = 0, y = 0, z = 0;
    if (!tokens.nextInteger(id) || !tokens.nextDouble(x) || !tokens.nextDouble(y) || !tokens.nextDouble(z))
      return tooFewFields("ND");
    if (!nodes_.add(id)) {
      recordError(Err_InvalidData, kDriver, "nodes are not ordered by index");
      return false;
    }
    makeRoom(mesh_->coordinates, 3, line.size());
    mesh_->addVertex(x, y, z);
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
    if (mesh_->faceCount() == 0) materialsAtFirstFace_ = materialCount_;
    makeRoom(mesh_->faceOffsets, 1, line.size());
    makeRoom(mesh_->faceIndices, static_cast<size_t>(size), line.size());
    readFaceValues(tokens, line);
    if (materialColumnsShort_ && materialCountFixed_) {
      tooFewMaterialColumns();
      return false;
    }
    faceIds_.add(id);
    mesh_->faceIndices.insert(mesh_->faceIndices.end(), references, references + size);
    mesh_->faceOffsets.push_back(static_cast<int>(mesh_->faceIndices.size()));
    if (size > largestFace_) largestFace_ = size;
    return true;
  }

  // The values after a face's nodes: the announced material columns, or else (material id,
  // elevation) pairs feeding "Bed Elevation (Face)".
  void readFaceValues(SpaceTokenizer &tokens, std::string_view line) {
    if (materialColumnsShort_ || materialCountChanged_) return;
    if (materialCount_.announced) {
      if (materialCount_.columns <= 0) return;
      // A field takes at least one character and one separator: a count no line could hold is
      // refused before memory is taken for it.
      if (materials_.empty()) {
        if (static_cast<uint64_t>(materialCount_.columns) > line.size() / 2) return markShort();
        materials_.resize(static_cast<size_t>(materialCount_.columns));
      }
      for (std::vector<double> &column : materials_) {
        double value = 0;
        if (!tokens.nextDouble(value)) return markShort();
        makeRoom(column, 1, line.size());
        column.push_back(value);
      }
      return;
    }
    std::string_view material, elevation, extra;
    bool hasElevation = tokens.next(material) && tokens.next(elevation) && !tokens.next(extra);
    if (hasElevation && !faceElevationSeen_) {
      faceElevationSeen_ = true;
      faceElevation_.reserve(mesh_->faceOffsets.capacity());
      faceElevation_.assign(mesh_->faceCount(), std::numeric_limits<double>::quiet_NaN());
    }
    if (faceElevationSeen_) {
      makeRoom(faceElevation_, 1, line.size());
      faceElevation_.push_back(hasElevation ? toDouble(elevation) : std::numeric_limits<double>::quiet_NaN());
    }
  }

  void markShort() {
    materialColumnsShort_ = true;
    shortLine_ = lineNumber_;
  }

  void readMaterialCount(std::string_view line) {
    SpaceTokenizer tokens(line);
    std::string_view card;
    tokens.next(card);
    int64_t columns = 0;
    tokens.nextInteger(columns);
    lastCard_ = MaterialCount{true, columns};
    if (materialCountFixed_) return;
    if (mesh_->faceCount() > 0 && !(lastCard_ == materialsAtFirstFace_)) materialCountChanged_ = true;
    materialCount_ = lastCard_;
  }

  bool readEdge(std::string_view line) {
    SpaceTokenizer tokens(line);
    std::string_view card;
    tokens.next(card);
    int64_t id = 0, start = 0, end = 0;
    if (!tokens.nextInteger(id) || !tokens.nextInteger(start) || !tokens.nextInteger(end)) return tooFewFields("E2L");
    edgeIds_.add(id);
    makeRoom(mesh_->edgeStart, 1, line.size());
    makeRoom(mesh_->edgeEnd, 1, line.size());
    mesh_->addEdge(clampedReference(start), clampedReference(end));
    return true;
  }

  // Elements may come before the nodes they use, so references are node ids until now.
  void resolveReferences() {
    bool invalid = false;
    nodes_.resolveAll(mesh_->faceIndices, invalid);
    nodes_.resolveAll(mesh_->edgeStart, invalid);
    nodes_.resolveAll(mesh_->edgeEnd, invalid);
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
  ChunkedLineReader *lines_ = nullptr;
  std::unique_ptr<Mesh> mesh_;
  NodeNumbering nodes_;
  ElementIds faceIds_;
  ElementIds edgeIds_;
  int largestFace_ = 0;
  size_t lineNumber_ = 0;

  MaterialCount materialCount_;        // in effect for the next face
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

}  // namespace

std::unique_ptr<Mesh> readTwoDmMesh(const std::string &file) {
  resetStatus();
  ChunkedLineReader lines(file, kLineWindow);
  if (!lines.isOpen()) {
    recordError(Err_UnknownFormat, kDriver, "Could not open file " + file);
    return nullptr;
  }
  auto parser = std::make_unique<TwoDmParser>(file, nullptr);
  TwoDmParser::Outcome outcome = parser->parse(lines);
  if (outcome == TwoDmParser::Outcome::AgainWithFinalMaterialCount) {
    MaterialCount final = parser->finalMaterialCount();
    parser = std::make_unique<TwoDmParser>(file, &final);
    outcome = lines.rewind() ? parser->parse(lines) : TwoDmParser::Outcome::Failed;
    if (lines.failed()) recordError(Err_UnknownFormat, kDriver, "Could not read file " + file);
  }
  if (outcome != TwoDmParser::Outcome::Done) return nullptr;
  return parser->finish();
}

}  // namespace mdal
