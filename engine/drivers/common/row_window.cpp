#include "drivers/common/row_window.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "util/reader_threads.hpp"
#include "util/widen_floats.hpp"

namespace mdal {

namespace {

// The least items of a step whose next step's first window is read ahead: below it, the read
// costs little more than handing it to the thread.
constexpr size_t kLeastStepToReadAhead = RowWindow::kItems / 4;

}  // namespace

bool RowReader::fillFlags(size_t, size_t, size_t, uint8_t *, std::string &message) const {
  message = "the file holds no active flags";
  return false;
}

RowWindow::~RowWindow() {
  if (readAhead_ && !readAhead_->ownedByThisProcess()) ReadAhead::abandonInChild(std::move(readAhead_));
}

ReadAhead *RowWindow::readAhead() {
  if (readAhead_ && !readAhead_->ownedByThisProcess()) {
    ReadAhead::abandonInChild(std::move(readAhead_));
    readAheadDecided_ = false;
  }
  if (!readAheadDecided_) {
    readAheadDecided_ = true;
    if (readerThreadCount() > 1) {
      try {
        readAhead_ = std::make_unique<ReadAhead>();
      } catch (const std::system_error &) {
        // No thread to be had (a process at its limit): the window is read in the foreground.
      }
    }
  }
  return readAhead_.get();
}

void RowWindow::forget(const void *owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (floats_.owner == owner) floats_.owner = nullptr;
  if (doubles_.owner == owner) doubles_.owner = nullptr;
  if (flags_.owner == owner) flags_.owner = nullptr;
}

namespace {

// Plain loops over known types: the compiler vectorises them.
void copy(const double *from, size_t n, double *to) { std::copy_n(from, n, to); }

void flagsOf(const uint8_t *from, size_t n, int *to) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i] != 0;
}

}  // namespace

WindowedRowSource::~WindowedRowSource() { window_->forget(this); }

// Serves [first, first + count) of this source's `total` items through `part`: each piece is
// converted from the window into `out` by `convert`. When the window does not hold the next piece
// it is refilled (at a multiple of kItems): from the window read ahead when that is the one, else
// by `fill` here; then the window after it is queued to be read ahead. Requests of any size pass
// through the window.
template <typename T, typename Out, typename Convert>
bool WindowedRowSource::serve(RowWindow::Part<T> &part, ReadAhead::Slot slot,
                              bool (RowReader::*fill)(size_t, size_t, size_t, T *, std::string &) const, size_t first,
                              size_t count, size_t total, Out *out, Convert convert, std::string &message) const {
  size_t done = 0;
  while (done < count) {
    const size_t at = first + done;
    if (part.owner != this || at < part.first || at - part.first >= part.size) {
      const size_t start = at - at % RowWindow::kItems;
      const size_t length = std::min(RowWindow::kItems, total - start);
      // The window to read ahead: the next of this step, else the first of the next step (for
      // steps large enough that handing a window to the thread costs less than reading it).
      ReadAhead::Key next{reader_.get(), step_, start + RowWindow::kItems, 0};
      if (next.first >= total) next = {reader_.get(), step_ + 1, 0, 0};
      next.count = std::min(RowWindow::kItems, total - next.first);
      const bool hasNext = next.step == step_ || (total >= kLeastStepToReadAhead && next.step < reader_->stepCount());
      ReadAhead *ahead = hasNext || window_->readAhead_ ? window_->readAhead() : nullptr;
      part.owner = nullptr;
      if (ahead && ahead->take(slot, {reader_.get(), step_, start, length})) {
        std::swap(part.items, part.ahead);
      } else {
        if (part.items.size() < length) part.items.resize(length);
        if (!((*reader_).*fill)(step_, start, length, part.items.data(), message)) return false;
      }
      part.owner = this;
      part.first = start;
      part.size = length;
      if (ahead && hasNext) {
        if (part.ahead.size() < next.count) part.ahead.resize(next.count);
        ahead->queue(slot, next, reader_, [reader = reader_, fill, next, to = part.ahead.data()] {
          std::string ignored;  // the caller reads the window again and reports
          return ((*reader).*fill)(next.step, next.first, next.count, to, ignored);
        });
      }
    }
    const size_t n = std::min(count - done, part.size - (at - part.first));
    convert(part.items.data() + (at - part.first), n, out + done);
    done += n;
  }
  return true;
}

bool WindowedRowSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  std::lock_guard<std::mutex> lock(window_->mutex_);
  if (float32_)
    return serve(window_->floats_, ReadAhead::Values, &RowReader::fillFloats, first, count, valueCount_, out,
                 widenFloats, message);
  return serve(window_->doubles_, ReadAhead::Values, &RowReader::fillDoubles, first, count, valueCount_, out, copy,
               message);
}

bool WindowedRowSource::readActiveFlags(size_t first, size_t count, int *out, std::string &message) const {
  std::lock_guard<std::mutex> lock(window_->mutex_);
  return serve(window_->flags_, ReadAhead::Flags, &RowReader::fillFlags, first, count, flagCount_, out, flagsOf,
               message);
}

}  // namespace mdal
