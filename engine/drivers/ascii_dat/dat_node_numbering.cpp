#include "drivers/ascii_dat/dat_node_numbering.hpp"

#include <algorithm>
#include <cmath>

#include "core/mesh.hpp"

namespace mdal {
namespace {

// The 2DM reader's record of the file's node ids, when it made one that can be trusted.
const Dataset *nativeVertexIds(const Mesh &mesh) {
  for (const auto &group : mesh.groups()) {
    if (group->name() != "NativeVertexIds" || group->driverName != "2DM") continue;
    if (group->location != DataOnVertices || !group->isScalar || group->datasets.size() != 1) continue;
    const Dataset &ids = *group->datasets.front();
    if (ids.valueStoreSize() != mesh.vertexCount()) continue;
    return &ids;
  }
  return nullptr;
}

// Zero-based ids, or an empty list when they are not whole numbers increasing through the mesh
// (the 2DM reader refuses other files, so this only guards against a group of another origin).
std::vector<int64_t> zeroBasedIds(const Dataset &ids) {
  std::vector<int64_t> result;
  result.reserve(ids.valueStoreSize());
  for (size_t i = 0; i < ids.valueStoreSize(); ++i) {
    const double id = ids.valueAt(i);
    if (!(id >= -2147483648.0 && id <= 2147483647.0) || std::floor(id) != id) return {};
    const int64_t zeroBased = static_cast<int64_t>(id) - 1;
    if (!result.empty() && zeroBased <= result.back()) return {};
    result.push_back(zeroBased);
  }
  return result;
}

}  // namespace

DatNodeNumbering::DatNodeNumbering(const Mesh &mesh) : vertexCount_(mesh.vertexCount()) {
  if (const Dataset *ids = nativeVertexIds(mesh)) nodeIds_ = zeroBasedIds(*ids);
  if (nodeIds_.empty())
    nodeCount_ = vertexCount_;
  else
    nodeCount_ = nodeIds_.back() < 0 ? 0 : static_cast<size_t>(nodeIds_.back()) + 1;
}

DatNodeNumbering::Cursor::Cursor(const DatNodeNumbering &numbering, size_t first)
    : numbering_(numbering), nextNode_(static_cast<int64_t>(first)) {
  const std::vector<int64_t> &ids = numbering.nodeIds_;
  position_ = static_cast<size_t>(std::lower_bound(ids.begin(), ids.end(), nextNode_) - ids.begin());
}

}  // namespace mdal
