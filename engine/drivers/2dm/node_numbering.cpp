#include "drivers/2dm/node_numbering.hpp"

#include <algorithm>
#include <climits>

namespace mdal::twodm {

bool NodeNumbering::add(int64_t id) {
  if (id != 0) {
    if (id <= lastId_) return false;
    lastId_ = id;
  } else {
    hasZeroId_ = true;
  }
  ids_.add(id);
  return true;
}

bool NodeNumbering::addRun(int64_t first, size_t count) {
  if (count == 0) return true;
  if (ids_.isSequential() && first == static_cast<int64_t>(ids_.count()) + 1 && first > lastId_) {
    ids_.addRun(first, count);
    lastId_ = first + static_cast<int64_t>(count) - 1;
    return true;
  }
  for (size_t i = 0; i < count; ++i)
    if (!add(first + static_cast<int64_t>(i))) return false;
  return true;
}

void NodeNumbering::finish() {
  // Without zeros the ids are increasing already and are searched as they are.
  if (ids_.isSequential() || !hasZeroId_) return;
  idToVertex_.clear();
  idToVertex_.reserve(ids_.count());
  for (size_t i = 0; i < ids_.count(); ++i) idToVertex_.emplace_back(ids_.at(i), static_cast<int>(i));
  // Ids other than 0 are already increasing; the zeros may sit anywhere. The first node with a
  // duplicated id 0 is the one references find.
  std::stable_sort(idToVertex_.begin(), idToVertex_.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::optional<int> NodeNumbering::findVertex(int reference) const {
  // Without zeros the ids increase (or are 1..N) and are searched as they are.
  if (!hasZeroId_) return ids_.positionOf(reference);
  auto found = std::lower_bound(idToVertex_.begin(), idToVertex_.end(), static_cast<int64_t>(reference),
                                [](const auto &entry, int64_t id) { return entry.first < id; });
  if (found != idToVertex_.end() && found->first == reference) return found->second;
  return std::nullopt;
}

int NodeNumbering::resolve(int reference, bool &invalid) const {
  if (std::optional<int> vertex = findVertex(reference)) return *vertex;
  const int64_t vertexCount = static_cast<int64_t>(ids_.count());
  const int64_t clampedCount = vertexCount > INT_MAX ? INT_MAX : vertexCount;
  if (static_cast<int64_t>(reference) - 1 == lastId_) return static_cast<int>(clampedCount);
  invalid = true;
  if (reference > lastId_) {
    int64_t position = vertexCount + (static_cast<int64_t>(reference) - lastId_ - 1);
    return position > INT_MAX ? INT_MAX : static_cast<int>(position);
  }
  return static_cast<int>(clampedCount);
}

void NodeNumbering::resolveAll(int *begin, int *end, bool &invalid) const {
  if (!ids_.isSequential()) {
    for (int *reference = begin; reference != end; ++reference) *reference = resolve(*reference, invalid);
    return;
  }
  // Ids 1..N: a reference is its id minus one; 1..N+1 are taken as they are.
  const size_t count = ids_.count();
  const unsigned lastAccepted = static_cast<unsigned>(count > INT_MAX ? INT_MAX : count);
  for (int *reference = begin; reference != end; ++reference) {
    if (static_cast<unsigned>(*reference) - 1u <= lastAccepted)
      *reference -= 1;
    else
      *reference = resolve(*reference, invalid);
  }
}

}  // namespace mdal::twodm
