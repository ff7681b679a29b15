/*
 * Serves a dataset's values, active flags and level values from its source, in the caller's blocks
 * or one item at a time. Block requests go straight to the source through copyItems(), while
 * single values and flags go through cachedItem(), which keeps one block of each kind. Both hold
 * the same mutex while the source reads, and both turn a failed read into a filler value and a
 * recorded error.
 */
#include "core/value_source.hpp"

#include <algorithm>
#include <limits>

#include "core/dataset_group.hpp"
#include "core/status.hpp"

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void recordReadFailure(const DatasetGroup &group, const std::string &message) {
  recordError(Err_InvalidData, group.driverName,
              "could not read values of " + group.uri + (message.empty() ? "" : ": " + message));
}

}  // namespace

bool ValueSource::readActiveFlags(size_t, size_t, int *, std::string &message) const {
  message = "the file holds no active flags";
  return false;
}

bool ValueSource::readLevelValues(size_t, size_t, double *, std::string &message) const {
  message = "the file holds no level values";
  return false;
}

SourcedDataset::SourcedDataset(DatasetGroup *group, std::unique_ptr<ValueSource> source, size_t valueStoreSize,
                               size_t activeFlagCount)
    : Dataset(group), source_(std::move(source)), storeSize_(valueStoreSize), flagCount_(activeFlagCount) {
  supportsActiveFlag = activeFlagCount > 0;
}

template <typename T>
bool SourcedDataset::copyItems(SourceReader<T> read, size_t first, size_t count, T *out, T unread) const {
  if (count == 0) return true;
  std::string message;
  bool done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done = (source_.get()->*read)(first, count, out, message);
  }
  if (done) return true;
  // The source may have filled part of the block before it failed, so all of it is overwritten.
  std::fill_n(out, count, unread);
  recordReadFailure(*group(), message);
  return false;
}

template <typename T>
T SourcedDataset::cachedItem(SourceReader<T> read, CachedBlock<T> &cache, size_t index, size_t itemCount,
                             T unread) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checking the lower bound first keeps the unsigned subtraction from wrapping for an index
    // before the block.
    if (!cache.items.empty() && index >= cache.first && index - cache.first < cache.items.size())
      return cache.items[index - cache.first];
    // Blocks start at multiples of kCacheItems and the last one is cut at itemCount: index 5000 of
    // 6000 gives first = 4096 and 1904 items. An index at or past itemCount breaks this
    // arithmetic.
    const size_t first = index - index % kCacheItems;
    std::vector<T> block(std::min(kCacheItems, itemCount - first));
    std::string message;
    if ((source_.get()->*read)(first, block.size(), block.data(), message)) {
      cache.items = std::move(block);
      cache.first = first;
      return cache.items[index - first];
    }
    // With nothing cached, the next single read asks the source again.
    cache.items.clear();
    recordReadFailure(*group(), message);
  }
  return unread;
}

bool SourcedDataset::copyValues(size_t first, size_t count, double *out) const {
  return copyItems(&ValueSource::readValues, first, count, out, kNaN);
}

double SourcedDataset::valueAt(size_t index) const {
  return cachedItem(&ValueSource::readValues, valueCache_, index, storeSize_, kNaN);
}

bool SourcedDataset::copyActiveFlags(size_t first, size_t count, int *out) const {
  return copyItems(&ValueSource::readActiveFlags, first, count, out, 1);
}

int SourcedDataset::activeFlagAt(size_t face) const {
  return cachedItem(&ValueSource::readActiveFlags, flagCache_, face, flagCount_, 1);
}

bool SourcedDataset::copyLevelValues(size_t first, size_t count, double *out) const {
  // A count of 0 means the level values are not left to the source, so the base class answers.
  if (levelValueCount_ == 0) return Dataset::copyLevelValues(first, count, out);
  return copyItems(&ValueSource::readLevelValues, first, count, out, kNaN);
}

void SourcedDataset::setKnownStatistics(const Statistics &statistics) {
  knownStatistics_ = statistics;
  hasKnownStatistics_ = true;
  // Runs last, so that rangeOfValues() already returns the given range.
  computeStatistics();
}

Statistics SourcedDataset::rangeOfValues() const {
  return hasKnownStatistics_ ? knownStatistics_ : Dataset::rangeOfValues();
}

}  // namespace mdal
