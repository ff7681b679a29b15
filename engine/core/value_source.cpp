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

bool SourcedDataset::copyValues(size_t first, size_t count, double *out) const {
  if (count == 0) return true;
  std::string message;
  bool read;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    read = source_->readValues(first, count, out, message);
  }
  if (read) return true;
  std::fill_n(out, count, kNaN);
  recordReadFailure(*group(), message);
  return false;
}

double SourcedDataset::valueAt(size_t index) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valueCache_.empty() && index >= valueCacheFirst_ && index - valueCacheFirst_ < valueCache_.size())
      return valueCache_[index - valueCacheFirst_];
    const size_t first = index - index % kCacheItems;
    std::vector<double> block(std::min(kCacheItems, storeSize_ - first));
    std::string message;
    if (source_->readValues(first, block.size(), block.data(), message)) {
      valueCache_ = std::move(block);
      valueCacheFirst_ = first;
      return valueCache_[index - first];
    }
    valueCache_.clear();
    recordReadFailure(*group(), message);
  }
  return kNaN;
}

bool SourcedDataset::copyActiveFlags(size_t first, size_t count, int *out) const {
  if (count == 0) return true;
  std::string message;
  bool read;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    read = source_->readActiveFlags(first, count, out, message);
  }
  if (read) return true;
  std::fill_n(out, count, 1);
  recordReadFailure(*group(), message);
  return false;
}

int SourcedDataset::activeFlagAt(size_t face) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!flagCache_.empty() && face >= flagCacheFirst_ && face - flagCacheFirst_ < flagCache_.size())
      return flagCache_[face - flagCacheFirst_];
    const size_t first = face - face % kCacheItems;
    std::vector<int> block(std::min(kCacheItems, flagCount_ - first));
    std::string message;
    if (source_->readActiveFlags(first, block.size(), block.data(), message)) {
      flagCache_ = std::move(block);
      flagCacheFirst_ = first;
      return flagCache_[face - first];
    }
    flagCache_.clear();
    recordReadFailure(*group(), message);
  }
  return 1;
}

bool SourcedDataset::copyLevelValues(size_t first, size_t count, double *out) const {
  if (levelValueCount_ == 0) return Dataset::copyLevelValues(first, count, out);
  if (count == 0) return true;
  std::string message;
  bool read;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    read = source_->readLevelValues(first, count, out, message);
  }
  if (read) return true;
  std::fill_n(out, count, kNaN);
  recordReadFailure(*group(), message);
  return false;
}

void SourcedDataset::setKnownStatistics(const Statistics &statistics) {
  knownStatistics_ = statistics;
  hasKnownStatistics_ = true;
  computeStatistics();
}

Statistics SourcedDataset::rangeOfValues() const {
  return hasKnownStatistics_ ? knownStatistics_ : Dataset::rangeOfValues();
}

}  // namespace mdal
