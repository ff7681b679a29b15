// Where the values of a PLY body go while it is read: coordinates, faces and edges straight into
// the mesh, every other property into a column that becomes a dataset group afterwards.
// Shared by the ASCII and the binary body readers.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/mesh.hpp"
#include "drivers/ply/ply_header.hpp"
#include "drivers/ply/ply_input.hpp"

namespace mdal {
class TaskTeam;
}

namespace mdal::ply {

enum class Target : uint8_t {
  Skip,  // unknown elements: read and dropped
  X,
  Y,
  Z,            // vertex coordinates
  FaceIndices,  // the face's vertex list
  EdgeStart,
  EdgeEnd,
  Scalar,  // one value per element
  Vector,  // a list read as its first two values (x, y)
  List,    // every list value kept, with the list lengths (volume values and levels)
};

struct PropertyPlan {
  Target target = Target::Skip;
  size_t column = 0;  // Scalar, Vector, List
  // Lists of a volume pair: the volume values name the property index of their levels; the
  // levels are kLevelsOfVolume.
  int partner = -1;
};

constexpr int kLevelsOfVolume = -2;

struct Column {
  std::vector<double> values;  // Scalar: one per element; Vector: x, y per element; List: all values
  std::vector<int> lengths;    // List: one per element
};

struct BodyProblem {
  MDAL_Status status = MDAL_Status::None;
  std::string message;
  bool ok() const { return status == MDAL_Status::None; }
  bool fail(MDAL_Status s, std::string text) {
    status = s;
    message = std::move(text);
    return false;
  }
};

// What the one-thread sink and a thread's piece sink do alike. Values that have a place by
// element index (coordinates, edge ends, scalar and vector columns, list lengths) go straight
// into the mesh's sized arrays and the columns, which pieces share without overlapping; what
// grows by appending (face vertex lists, the values of kept lists) goes to the arrays the sink
// names: the mesh's for the one-thread sink, a piece's own for a thread. Indices that cannot name
// a vertex are flagged.
class PlacedValues {
 public:
  // Neither copied nor moved: the arrays appended to may be the sink's own members.
  PlacedValues(const PlacedValues &) = delete;
  PlacedValues &operator=(const PlacedValues &) = delete;

  bool badIndex = false;
  int faceSizeMaximum = 0;
  unsigned largestFaceIndex = 0;  // over the face indices read, see noteFaceIndex

  // An index that cannot name a vertex (negative, fractional or beyond int) is kept as -1 and
  // remembered, so the reader refuses the file instead of handing out a wild index.
  int toIndex(double value) {
    if (value >= 0 && value <= static_cast<double>(INT_MAX) && value == std::floor(value))
      return static_cast<int>(value);
    badIndex = true;
    return -1;
  }
  int toIndex(int64_t value) {
    if (value >= 0 && value <= INT_MAX) return static_cast<int>(value);
    badIndex = true;
    return -1;
  }

  void storeScalar(const PropertyPlan &plan, size_t element, double value) {
    switch (plan.target) {
      case Target::X: mesh_.coordinates[3 * element] = value; break;
      case Target::Y: mesh_.coordinates[3 * element + 1] = value; break;
      case Target::Z: mesh_.coordinates[3 * element + 2] = value; break;
      case Target::EdgeStart: mesh_.edgeStart[element] = toIndex(value); break;
      case Target::EdgeEnd: mesh_.edgeEnd[element] = toIndex(value); break;
      case Target::Scalar: columns_[plan.column].values[element] = value; break;
      default: break;
    }
  }

  // Lists: begin, then every value in order, then end (which the sinks keep apart).
  void beginList(const PropertyPlan &plan, size_t element, size_t length) {
    listPosition_ = 0;
    if (plan.target == Target::List)
      columns_[plan.column].lengths[element] = static_cast<int>(length);
    else if (plan.target == Target::FaceIndices)
      faceSizeMaximum = std::max(faceSizeMaximum, static_cast<int>(length));
  }
  void addFaceVertex(int index) {
    faceIndices_.push_back(index);
    noteFaceIndex(index);
  }
  // A whole face list at once, as beginList and an addFaceVertex for each would add it.
  void addFaceList(const int64_t *indices, size_t count) {
    faceSizeMaximum = std::max(faceSizeMaximum, static_cast<int>(count));
    const size_t first = faceIndices_.size();
    faceIndices_.resize(first + count);
    int *to = faceIndices_.data() + first;
    for (size_t k = 0; k < count; ++k) {
      to[k] = toIndex(indices[k]);
      noteFaceIndex(to[k]);
    }
  }
  void storeListValue(const PropertyPlan &plan, size_t element, double value) {
    const size_t position = listPosition_++;
    switch (plan.target) {
      case Target::FaceIndices: addFaceVertex(toIndex(value)); break;
      case Target::Vector:
        if (position < 2) columns_[plan.column].values[2 * element + position] = value;
        break;
      case Target::List: listColumns_[plan.column].values.push_back(value); break;
      default: break;
    }
  }

  // Keeps the largest face index read, as unsigned so that negative ones count as too large:
  // one comparison with the vertex count then checks every face index of the body.
  void noteFaceIndex(int index) { largestFaceIndex = std::max(largestFaceIndex, static_cast<unsigned>(index)); }

 protected:
  // `faceIndices` and `listColumns` receive what is appended (they may be the derived sink's own
  // members, not constructed yet: they are only kept here).
  PlacedValues(Mesh &mesh, std::vector<Column> &columns, MeshArray<int> &faceIndices, std::vector<Column> &listColumns)
      : mesh_(mesh), columns_(columns), faceIndices_(faceIndices), listColumns_(listColumns) {}

  Mesh &mesh_;
  std::vector<Column> &columns_;

 private:
  MeshArray<int> &faceIndices_;
  std::vector<Column> &listColumns_;
  size_t listPosition_ = 0;
};

// The destination of every property value of the body.
class BodySink : public PlacedValues {
 public:
  explicit BodySink(Mesh &mesh) : PlacedValues(mesh, columns, mesh.faceIndices, columns) {}

  Mesh &mesh() { return mesh_; }
  std::vector<Column> columns;
  std::vector<std::vector<PropertyPlan>> plans;  // per header element

  void endList(const PropertyPlan &plan, size_t element) {
    if (plan.target == Target::FaceIndices) {
      if (mesh_.faceIndices.size() > static_cast<size_t>(INT_MAX)) badIndex = true;
      mesh_.faceOffsets[element + 1] = static_cast<int>(std::min<size_t>(mesh_.faceIndices.size(), INT_MAX));
    }
  }
};

// Readers of one element's body, in the file's encoding. They size nothing: the caller prepared
// the sink for element.count elements. The ASCII reader shares its lines across `team`.
bool readAsciiElement(ChunkedInput &input, const Element &element, const std::vector<PropertyPlan> &plans,
                      BodySink &sink, BodyProblem &problem, TaskTeam &team);
// The usual binary face element, only a list of 32-bit vertex indices (in either byte order):
// its reader sizes the mesh's face arrays itself, as the faces' lengths demand.
bool isPlainFaceList(const Element &element, const std::vector<PropertyPlan> &plans, Encoding encoding);

bool readBinaryElement(ChunkedInput &input, Encoding encoding, const Element &element,
                       const std::vector<PropertyPlan> &plans, BodySink &sink, BodyProblem &problem);

}  // namespace mdal::ply
