#include "drivers/common/row_window.hpp"

#include <algorithm>

#include "util/vector_clones.hpp"

namespace mdal {

namespace {

// Serves [first, first + count) of `owner`'s `total` items through `part`: each piece is converted
// from the window into `out` by `convert`, and the window is refilled by `fill` (at a multiple of
// kItems) when it does not hold the next piece. Requests of any size pass through the window.
template <typename Part, typename Out, typename Fill, typename Convert>
bool serve(Part &part, const void *owner, size_t first, size_t count, size_t total, Out *out, Fill fill,
           Convert convert) {
  size_t done = 0;
  while (done < count) {
    const size_t at = first + done;
    if (part.owner != owner || at < part.first || at - part.first >= part.size) {
      const size_t start = at - at % RowWindow::kItems;
      const size_t length = std::min(RowWindow::kItems, total - start);
      if (part.items.size() < length) part.items.resize(length);
      part.owner = nullptr;
      if (!fill(start, length, part.items.data())) return false;
      part.owner = owner;
      part.first = start;
      part.size = length;
    }
    const size_t n = std::min(count - done, part.size - (at - part.first));
    convert(part.items.data() + (at - part.first), n, out + done);
    done += n;
  }
  return true;
}

// Plain loops over known types: the compiler vectorises them (the widening twice as wide with
// AVX2: SSE2 has no instruction that widens four floats at once).
VECTOR_CLONES void widen(const float *from, size_t n, double *to) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

void copy(const double *from, size_t n, double *to) { std::copy_n(from, n, to); }

void flagsOf(const uint8_t *from, size_t n, int *to) {
  for (size_t i = 0; i < n; ++i) to[i] = from[i] != 0;
}

}  // namespace

bool WindowedRowSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  std::lock_guard<std::mutex> lock(window_->mutex_);
  if (float32_)
    return serve(
        window_->floats_, this, first, count, valueCount_, out,
        [&](size_t from, size_t n, float *to) { return fillFloats(from, n, to, message); }, widen);
  return serve(
      window_->doubles_, this, first, count, valueCount_, out,
      [&](size_t from, size_t n, double *to) { return fillDoubles(from, n, to, message); }, copy);
}

bool WindowedRowSource::readActiveFlags(size_t first, size_t count, int *out, std::string &message) const {
  std::lock_guard<std::mutex> lock(window_->mutex_);
  return serve(
      window_->flags_, this, first, count, flagCount_, out,
      [&](size_t from, size_t n, uint8_t *to) { return fillFlags(from, n, to, message); }, flagsOf);
}

bool WindowedRowSource::fillFlags(size_t, size_t, uint8_t *, std::string &message) const {
  message = "the file holds no active flags";
  return false;
}

}  // namespace mdal
