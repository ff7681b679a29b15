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

// The destination of every property value of the body.
class BodySink {
 public:
  explicit BodySink(Mesh &mesh) : mesh_(mesh) {}

  Mesh &mesh() { return mesh_; }
  std::vector<Column> columns;
  std::vector<std::vector<PropertyPlan>> plans;  // per header element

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
      case Target::Scalar: columns[plan.column].values[element] = value; break;
      default: break;
    }
  }

  // Lists: begin, then every value in order, then end.
  void beginList(const PropertyPlan &plan, size_t element, size_t length) {
    listPosition_ = 0;
    if (plan.target == Target::List) {
      Column &column = columns[plan.column];
      column.lengths[element] = static_cast<int>(length);
    } else if (plan.target == Target::FaceIndices) {
      faceSizeMaximum = std::max(faceSizeMaximum, static_cast<int>(length));
    }
  }
  void addFaceVertex(int index) {
    mesh_.faceIndices.push_back(index);
    noteFaceIndex(index);
  }
  // Keeps the largest face index read, as unsigned so that negative ones count as too large:
  // one comparison with the vertex count then checks every face index of the body.
  void noteFaceIndex(int index) { largestFaceIndex = std::max(largestFaceIndex, static_cast<unsigned>(index)); }
  void storeListValue(const PropertyPlan &plan, size_t element, double value) {
    switch (plan.target) {
      case Target::FaceIndices: addFaceVertex(toIndex(value)); break;
      case Target::Vector:
        if (listPosition_ < 2) columns[plan.column].values[2 * element + listPosition_] = value;
        break;
      case Target::List: columns[plan.column].values.push_back(value); break;
      default: break;
    }
    ++listPosition_;
  }
  void endList(const PropertyPlan &plan, size_t element) {
    if (plan.target == Target::FaceIndices) {
      if (mesh_.faceIndices.size() > static_cast<size_t>(INT_MAX)) badIndex = true;
      mesh_.faceOffsets[element + 1] = static_cast<int>(std::min<size_t>(mesh_.faceIndices.size(), INT_MAX));
    }
  }

  bool badIndex = false;
  int faceSizeMaximum = 0;
  unsigned largestFaceIndex = 0;  // over mesh_.faceIndices, see noteFaceIndex

 private:
  Mesh &mesh_;
  size_t listPosition_ = 0;
};

// Readers of one element's body, in the file's encoding. They size nothing: the caller prepared
// the sink for element.count elements. The ASCII reader shares its lines across `team`.
bool readAsciiElement(ChunkedInput &input, const Element &element, const std::vector<PropertyPlan> &plans,
                      BodySink &sink, BodyProblem &problem, TaskTeam &team);
// The usual binary face element, only a list of 32-bit vertex indices in this machine's byte
// order: its reader appends to the mesh's empty face arrays instead of filling sized ones.
bool isPlainFaceList(const Element &element, const std::vector<PropertyPlan> &plans, Encoding encoding);

bool readBinaryElement(ChunkedInput &input, Encoding encoding, const Element &element,
                       const std::vector<PropertyPlan> &plans, BodySink &sink, BodyProblem &problem);

}  // namespace mdal::ply
