// Values a driver leaves in the open results file until MDAL_D_data asks for them.
//
// A driver that reads a results file of many time steps gives each dataset a ValueSource: an
// object that reads doubles [first, first + count) of that dataset (and, where the format has
// them, its active flags) from the file. The source holds a shared handle on the open file, so the
// file stays open while any of the mesh's datasets can still ask for values and closes with the
// last of them, which is when the mesh is closed (retired groups live until then too). Opening a
// results file then costs time and memory in proportion to its mesh, not to its time steps.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dataset.hpp"

namespace mdal {

class ValueSource {
 public:
  virtual ~ValueSource() = default;

  // Reads the dataset's doubles [first, first + count) (x, y interleaved for vector groups) into
  // `out`. Returns false when the file cannot give them (truncated or changed under us, a library
  // error); `message` then says why, for the status. Never called with a range past the store size
  // the source was created with.
  virtual bool readValues(size_t first, size_t count, double *out, std::string &message) const = 0;

  // Reads active flags [first, first + count) (1 active, 0 inactive). Only asked of sources created
  // with a flag count above 0.
  virtual bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const;

  // Reads level values [first, first + count) of data on volumes. Only asked of sources whose
  // dataset was given a level value count (SourcedDataset::setLevelValueCount).
  virtual bool readLevelValues(size_t first, size_t count, double *out, std::string &message) const;
};

// A dataset whose values and active flags come from a ValueSource.
//
// Reads go to the source in the caller's blocks; single values (writers, statistics of the
// adapters) are served from one cached block, so a value-by-value walk costs one file read per
// block, not per value. A read failure records Err_InvalidData with the source's message, and the
// values it could not give read as NaN (flags as active).
class SourcedDataset final : public Dataset {
 public:
  SourcedDataset(DatasetGroup *group, std::unique_ptr<ValueSource> source, size_t valueStoreSize,
                 size_t activeFlagCount = 0);

  size_t valueStoreSize() const override { return storeSize_; }
  double valueAt(size_t index) const override;
  bool copyValues(size_t first, size_t count, double *out) const override;

  size_t activeFlagCount() const override { return flagCount_; }
  int activeFlagAt(size_t face) const override;
  bool copyActiveFlags(size_t first, size_t count, int *out) const override;

  // Data on volumes: the level counts and first volumes of the faces, one copy for every dataset
  // of the file that has this structure.
  void shareVerticalStructure(std::shared_ptr<const std::vector<int>> levelCounts,
                              std::shared_ptr<const std::vector<int>> firstVolumes) {
    sharedLevelCounts_ = std::move(levelCounts);
    sharedFirstVolumes_ = std::move(firstVolumes);
  }
  const std::vector<int> &levelCountsOfFaces() const override {
    return sharedLevelCounts_ ? *sharedLevelCounts_ : levelCounts;
  }
  const std::vector<int> &firstVolumesOfFaces() const override {
    return sharedFirstVolumes_ ? *sharedFirstVolumes_ : faceToVolume;
  }
  // Data on volumes whose level values stay in the file too: `count` of them (faces + volumes).
  void setLevelValueCount(size_t count) { levelValueCount_ = count; }
  size_t levelValueCount() const override { return levelValueCount_ > 0 ? levelValueCount_ : levelValues.size(); }
  bool copyLevelValues(size_t first, size_t count, double *out) const override;

  // For formats that store each step's range beside its values (XMDF's Mins/Maxs, for example):
  // the range is taken as given and the values are not walked for it.
  void setKnownStatistics(const Statistics &statistics);

 protected:
  Statistics rangeOfValues() const override;

 private:
  static constexpr size_t kCacheItems = 4096;

  // The block of kCacheItems items (values or flags) around the last single item asked for.
  template <typename T>
  struct CachedBlock {
    size_t first = 0;
    std::vector<T> items;  // empty until a read succeeds
  };

  // One of the source's readers: readValues, readActiveFlags or readLevelValues.
  template <typename T>
  using SourceReader = bool (ValueSource::*)(size_t first, size_t count, T *out, std::string &message) const;

  // Items [first, first + count) through `read`; what the source cannot give reads as `unread`,
  // and the failure is recorded.
  template <typename T>
  bool copyItems(SourceReader<T> read, size_t first, size_t count, T *out, T unread) const;
  // The item at `index` of `itemCount`, from `cache`, refilled through `read` when it lacks it.
  template <typename T>
  T cachedItem(SourceReader<T> read, CachedBlock<T> &cache, size_t index, size_t itemCount, T unread) const;

  std::unique_ptr<ValueSource> source_;
  size_t storeSize_;
  size_t flagCount_;
  size_t levelValueCount_ = 0;
  std::shared_ptr<const std::vector<int>> sharedLevelCounts_, sharedFirstVolumes_;
  bool hasKnownStatistics_ = false;
  Statistics knownStatistics_;

  // Several threads may read one dataset at once (MDAL_D_data is a read): the source and the
  // caches are used under this lock.
  mutable std::mutex mutex_;
  mutable CachedBlock<double> valueCache_;
  mutable CachedBlock<int> flagCache_;
};

}  // namespace mdal
