// Where one thread's piece of an ASCII PLY element goes. Values that have a place by element
// index (coordinates, edge ends, scalar and vector columns, list lengths) are written straight
// into the mesh's sized arrays, which the pieces share without overlapping; what grows by
// appending (face vertex lists, the values of kept lists) is gathered here and joined in file
// order afterwards, with the flags the sink keeps.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "drivers/ply/ply_body.hpp"

namespace mdal::ply {

class PieceSink {
 public:
  explicit PieceSink(BodySink &shared) : listValues(shared.columns.size()), shared_(shared), mesh_(shared.mesh()) {}

  std::vector<int> faceIndices;
  std::vector<size_t> faceEnds;                 // per face of the piece, one past its last index
  std::vector<std::vector<double>> listValues;  // per column, the values of List targets
  bool badIndex = false;
  int faceSizeMaximum = 0;
  unsigned largestFaceIndex = 0;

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
      case Target::Scalar: shared_.columns[plan.column].values[element] = value; break;
      default: break;
    }
  }
  void beginList(const PropertyPlan &plan, size_t element, size_t length) {
    listPosition_ = 0;
    if (plan.target == Target::List)
      shared_.columns[plan.column].lengths[element] = static_cast<int>(length);
    else if (plan.target == Target::FaceIndices)
      faceSizeMaximum = std::max(faceSizeMaximum, static_cast<int>(length));
  }
  void addFaceVertex(int index) {
    faceIndices.push_back(index);
    largestFaceIndex = std::max(largestFaceIndex, static_cast<unsigned>(index));
  }
  void storeListValue(const PropertyPlan &plan, size_t element, double value) {
    switch (plan.target) {
      case Target::FaceIndices: addFaceVertex(toIndex(value)); break;
      case Target::Vector:
        if (listPosition_ < 2) shared_.columns[plan.column].values[2 * element + listPosition_] = value;
        break;
      case Target::List: listValues[plan.column].push_back(value); break;
      default: break;
    }
    ++listPosition_;
  }
  void endList(const PropertyPlan &plan, size_t) {
    if (plan.target == Target::FaceIndices) faceEnds.push_back(faceIndices.size());
  }

  // Ready for the next piece, keeping the room the last one took.
  void clear() {
    faceIndices.clear();
    faceEnds.clear();
    for (std::vector<double> &values : listValues) values.clear();
    badIndex = false;
    faceSizeMaximum = 0;
    largestFaceIndex = 0;
  }

  // Copies the piece's faces into the mesh, whose faceIndices are sized already: the piece's
  // faces are the elements from `firstElement` on, their indices from `firstIndex` on. Pieces
  // copy at once; false when an offset does not fit an int.
  bool copyFacesInto(Mesh &mesh, size_t firstElement, size_t firstIndex) const {
    std::copy(faceIndices.begin(), faceIndices.end(), mesh.faceIndices.begin() + static_cast<ptrdiff_t>(firstIndex));
    bool fits = true;
    for (size_t k = 0; k < faceEnds.size(); ++k) {
      const size_t end = firstIndex + faceEnds[k];
      fits = fits && end <= static_cast<size_t>(INT_MAX);
      mesh.faceOffsets[firstElement + k + 1] = static_cast<int>(std::min<size_t>(end, INT_MAX));
    }
    return fits;
  }

  // Appends the rest of what was gathered to the shared sink, in file order.
  void joinInto(BodySink &sink) const {
    for (size_t c = 0; c < listValues.size(); ++c)
      sink.columns[c].values.insert(sink.columns[c].values.end(), listValues[c].begin(), listValues[c].end());
    sink.badIndex = sink.badIndex || badIndex;
    sink.faceSizeMaximum = std::max(sink.faceSizeMaximum, faceSizeMaximum);
    if (!faceIndices.empty()) sink.largestFaceIndex = std::max(sink.largestFaceIndex, largestFaceIndex);
  }

 private:
  BodySink &shared_;
  Mesh &mesh_;
  size_t listPosition_ = 0;
};

}  // namespace mdal::ply
