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
//
// Where more than one thread is allowed (readerThreadCount), the window after the one just filled
// (after a step's last, the next step's first) is read ahead on a thread of the RowWindow's own
// while the caller works on the current one, into a second buffer the next fill takes when it is
// the window asked for. The thread starts on the first fill that has a window after it, so
// opening a file and reading no values starts none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/value_source.hpp"
#include "drivers/common/read_ahead.hpp"

namespace mdal {

// What fills the windows of a group: items [first, first + count) of a step, as float32 when the
// file stores them so, as doubles otherwise, each with the format's no-data rule already applied
// (NaN where a value means "no data"), and active flags (0 exactly where a face is inactive).
// Shared by the group's sources and by the jobs that read ahead, which may outlive them: it must
// not hold the RowWindow (the window's thread would then be the one to destroy it).
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual bool fillFloats(size_t step, size_t first, size_t count, float *out, std::string &message) const = 0;
  virtual bool fillDoubles(size_t step, size_t first, size_t count, double *out, std::string &message) const = 0;
  // Only asked of sources created with a flag count above 0.
  virtual bool fillFlags(size_t step, size_t first, size_t count, uint8_t *out, std::string &message) const;
  // The steps the file holds (every step of a group has as many items), 0 when not known; the
  // first window of the step after a source's is read ahead only when there is one.
  virtual size_t stepCount() const { return 0; }
};

class RowWindow {
 public:
  // Windows start at multiples of kItems (an even number, so vector pairs never straddle two).
  static constexpr size_t kItems = size_t{1} << 16;

  RowWindow() = default;
  ~RowWindow();
  RowWindow(const RowWindow &) = delete;
  RowWindow &operator=(const RowWindow &) = delete;

 private:
  friend class WindowedRowSource;
  template <typename T>
  struct Part {
    const void *owner = nullptr;  // the source whose items the window holds (read ahead: see the key)
    size_t first = 0;
    size_t size = 0;
    std::vector<T> items;
    std::vector<T> ahead;  // the next window, written by the read-ahead thread
  };

  // The read-ahead thread, started on first call; null when one thread is allowed. In a child
  // made by fork(), the parent's is abandoned and a new one started.
  ReadAhead *readAhead();
  // Drops what the window holds for `owner` (a source being destroyed).
  void forget(const void *owner);

  std::mutex mutex_;
  Part<float> floats_;
  Part<double> doubles_;
  Part<uint8_t> flags_;
  bool readAheadDecided_ = false;
  std::unique_ptr<ReadAhead> readAhead_;  // last: it stops before the buffers it writes into go
};

// The values of one step of a group, which come in windows of the group's RowWindow.
class WindowedRowSource : public ValueSource {
 public:
  // `valueCount` items (for vectors, two per element) and `flagCount` flags (0: none).
  WindowedRowSource(std::shared_ptr<RowWindow> window, std::shared_ptr<const RowReader> reader, size_t step,
                    bool storedAsFloat32, size_t valueCount, size_t flagCount)
      : window_(std::move(window)),
        reader_(std::move(reader)),
        step_(step),
        float32_(storedAsFloat32),
        valueCount_(valueCount),
        flagCount_(flagCount) {}
  ~WindowedRowSource() override;

  bool readValues(size_t first, size_t count, double *out, std::string &message) const final;
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const final;

 private:
  template <typename T, typename Out, typename Convert>
  bool serve(RowWindow::Part<T> &part, ReadAhead::Slot slot,
             bool (RowReader::*fill)(size_t, size_t, size_t, T *, std::string &) const, size_t first, size_t count,
             size_t total, Out *out, Convert convert, std::string &message) const;

  std::shared_ptr<RowWindow> window_;
  std::shared_ptr<const RowReader> reader_;
  size_t step_;
  bool float32_;
  size_t valueCount_;
  size_t flagCount_;
};

}  // namespace mdal
