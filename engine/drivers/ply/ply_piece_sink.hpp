// Where one thread's piece of an ASCII PLY element goes. Values that have a place by element
// index go where PlacedValues puts them, as the one-thread sink does; what grows by appending
// (face vertex lists, the values of kept lists) is gathered here and joined in file order
// afterwards, with the flags the piece kept.
#pragma once

#include <algorithm>
#include <climits>
#include <vector>

#include "drivers/ply/ply_body.hpp"

namespace mdal::ply {

class PieceSink : public PlacedValues {
 public:
  explicit PieceSink(BodySink &shared)
      : PlacedValues(shared.mesh(), shared.columns, faceIndices, listValues), listValues(shared.columns.size()) {}

  MeshArray<int> faceIndices;
  std::vector<size_t> faceEnds;    // per face of the piece, one past its last index
  std::vector<Column> listValues;  // per column, the values of List targets

  void endList(const PropertyPlan &plan, size_t) {
    if (plan.target == Target::FaceIndices) faceEnds.push_back(faceIndices.size());
  }

  // Ready for the next piece, keeping the room the last one took.
  void clear() {
    faceIndices.clear();
    faceEnds.clear();
    for (Column &column : listValues) column.values.clear();
    badIndex = false;
    faceSizeMaximum = 0;
    largestFaceIndex = 0;
  }

  // Appends what was gathered to the shared sink; the piece's faces are the elements from
  // `firstElement` on.
  void joinInto(BodySink &sink, size_t firstElement) const {
    Mesh &mesh = sink.mesh();
    const size_t base = mesh.faceIndices.size();
    mesh.faceIndices.insert(mesh.faceIndices.end(), faceIndices.begin(), faceIndices.end());
    for (size_t k = 0; k < faceEnds.size(); ++k) {
      const size_t end = base + faceEnds[k];
      if (end > static_cast<size_t>(INT_MAX)) sink.badIndex = true;
      mesh.faceOffsets[firstElement + k + 1] = static_cast<int>(std::min<size_t>(end, INT_MAX));
    }
    for (size_t c = 0; c < listValues.size(); ++c)
      sink.columns[c].values.insert(sink.columns[c].values.end(), listValues[c].values.begin(),
                                    listValues[c].values.end());
    sink.badIndex = sink.badIndex || badIndex;
    sink.faceSizeMaximum = std::max(sink.faceSizeMaximum, faceSizeMaximum);
    if (!faceIndices.empty()) sink.largestFaceIndex = std::max(sink.largestFaceIndex, largestFaceIndex);
  }
};

}  // namespace mdal::ply
