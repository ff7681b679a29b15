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
  if (sequential_ && id != static_cast<int64_t>(count_) + 1) {
    sequential_ = false;
    ids_.reserve(count_ + 1);
    for (size_t i = 0; i < count_; ++i) ids_.push_back(static_cast<int64_t>(i) + 1);
  }
  if (!sequential_) ids_.push_back(id);
  ++count_;
  return true;
}

bool NodeNumbering::addRun(int64_t first, size_t count) {
  if (count == 0) return true;
  if (sequential_ && first == static_cast<int64_t>(count_) + 1 && first > lastId_) {
    count_ += count;
    lastId_ = first + static_cast<int64_t>(count) - 1;
    return true;
  }
  for (size_t i = 0; i < count; ++i)
    if (!add(first + static_cast<int64_t>(i))) return false;
  return true;
}

std::vector<double> NodeNumbering::idsAsValues() const {
  std::vector<double> values(count_);
  for (size_t i = 0; i < count_; ++i)
    values[i] = sequential_ ? static_cast<double>(i + 1) : static_cast<double>(ids_[i]);
  return values;
}

void NodeNumbering::finish() {
  // Without zeros the ids are increasing already and are searched as they are.
  if (sequential_ || !hasZeroId_) return;
  idToVertex_.clear();
  idToVertex_.reserve(ids_.size());
  for (size_t i = 0; i < ids_.size(); ++i) idToVertex_.emplace_back(ids_[i], static_cast<int>(i));
  // Ids other than 0 are already increasing; the zeros may sit anywhere. The first node with a
  // duplicated id 0 is the one references find.
  std::stable_sort(idToVertex_.begin(), idToVertex_.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::optional<int> NodeNumbering::findVertex(int reference) const {
  if (sequential_) {
    int64_t position = static_cast<int64_t>(reference) - 1;
    if (position >= 0 && position < static_cast<int64_t>(count_)) return static_cast<int>(position);
  } else if (!hasZeroId_) {
    auto found = std::lower_bound(ids_.begin(), ids_.end(), static_cast<int64_t>(reference));
    if (found != ids_.end() && *found == reference) return static_cast<int>(found - ids_.begin());
  } else {
    auto found = std::lower_bound(idToVertex_.begin(), idToVertex_.end(), static_cast<int64_t>(reference),
                                  [](const auto &entry, int64_t id) { return entry.first < id; });
    if (found != idToVertex_.end() && found->first == reference) return found->second;
  }
  return std::nullopt;
}

int NodeNumbering::resolve(int reference, bool &invalid) const {
  if (std::optional<int> vertex = findVertex(reference)) return *vertex;
  const int64_t vertexCount = static_cast<int64_t>(count_);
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
  if (!sequential_) {
    for (int *reference = begin; reference != end; ++reference) *reference = resolve(*reference, invalid);
    return;
  }
  // Ids 1..N: a reference is its id minus one; 1..N+1 are taken as they are.
  const unsigned lastAccepted = static_cast<unsigned>(count_ > INT_MAX ? INT_MAX : count_);
  for (int *reference = begin; reference != end; ++reference) {
    if (static_cast<unsigned>(*reference) - 1u <= lastAccepted)
      *reference -= 1;
    else
      *reference = resolve(*reference, invalid);
  }
}

}  // namespace mdal::twodm
