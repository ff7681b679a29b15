// Values of HDF5 results read in windows and kept in the file's own type until a caller asks.
//
// Callers read a dataset in blocks of about a thousand values (the C API's users, the Python
// module), and one HDF5 read costs tens of microseconds however few values it returns: read block
// by block, a step of a million cells would cost a second. A RowWindow holds a window of kItems
// values of the dataset last read, as the file stores them (float32 in nearly every results file,
// doubles for any other type), and a window of its active flags as bytes. Each block a caller asks
// for is widened from the window straight into the caller's buffer: one pass over memory that
// stays in the processor's cache, where widening the whole window first and copying blocks out of
// it would pass over more than twice as many bytes. One RowWindow serves all datasets of a group,
// so its memory is that of one window whatever the number of steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/value_source.hpp"

namespace mdal {

class RowWindow {
 public:
  // Windows start at multiples of kItems (an even number, so vector pairs never straddle two).
  static constexpr size_t kItems = size_t{1} << 16;

 private:
  friend class WindowedRowSource;
  template <typename T>
  struct Part {
    const void *owner = nullptr;  // the source whose items the window holds
    size_t first = 0;
    size_t size = 0;
    std::vector<T> items;
  };
  std::mutex mutex_;
  Part<float> floats_;
  Part<double> doubles_;
  Part<uint8_t> flags_;
};

// A source whose values come in windows of a RowWindow. Subclasses say how to fill a window: with
// the values as float32 when the file stores them so (`storedAsFloat32`), as doubles otherwise,
// each with the format's no-data rule already applied (NaN where a value means "no data").
class WindowedRowSource : public ValueSource {
 public:
  bool readValues(size_t first, size_t count, double *out, std::string &message) const final;
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const final;

 protected:
  WindowedRowSource(std::shared_ptr<RowWindow> window, bool storedAsFloat32, size_t valueCount, size_t flagCount)
      : window_(std::move(window)), float32_(storedAsFloat32), valueCount_(valueCount), flagCount_(flagCount) {}

  // Items [first, first + count) of the dataset; only the one matching `storedAsFloat32` is asked.
  virtual bool fillFloats(size_t first, size_t count, float *out, std::string &message) const = 0;
  virtual bool fillDoubles(size_t first, size_t count, double *out, std::string &message) const = 0;
  // Active flags [first, first + count), 0 exactly where a face is inactive. Only asked of
  // sources created with a flag count above 0.
  virtual bool fillFlags(size_t first, size_t count, uint8_t *out, std::string &message) const;

 private:
  std::shared_ptr<RowWindow> window_;
  bool float32_;
  size_t valueCount_;
  size_t flagCount_;
};

}  // namespace mdal
