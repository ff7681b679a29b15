// Reading a file's values in windows far larger than the blocks callers ask for.
//
// Callers read a dataset in blocks of about a thousand values (the C API's users, the Python
// module), and one HDF5 read costs tens of microseconds however few values it returns: read block
// by block, a step of a million cells would cost a second. A WindowedSource reads a window of
// kWindow values from its inner source and serves the blocks that fall in it from memory. The
// windows (one of values, one of active flags) are shared by all datasets of a group and hold
// the dataset last read, so their memory stays that of one window whatever the number of steps.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/value_source.hpp"

namespace mdal {

class ValueWindow {
 public:
  static constexpr size_t kWindow = size_t{1} << 18;

 private:
  friend class WindowedSource;
  template <typename T>
  struct Part {
    const void *owner = nullptr;
    size_t first = 0;
    std::vector<T> items;
  };
  std::mutex mutex_;
  Part<double> values_;
  Part<int> activeFlags_;
};

class WindowedSource final : public ValueSource {
 public:
  WindowedSource(std::unique_ptr<ValueSource> inner, std::shared_ptr<ValueWindow> window, size_t valueCount,
                 size_t flagCount = 0)
      : inner_(std::move(inner)), window_(std::move(window)), valueCount_(valueCount), flagCount_(flagCount) {}

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override;
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const override;

 private:
  std::unique_ptr<ValueSource> inner_;
  std::shared_ptr<ValueWindow> window_;
  size_t valueCount_;
  size_t flagCount_;
};

}  // namespace mdal
