#include "drivers/common/windowed_source.hpp"

#include <algorithm>

namespace mdal {

namespace {

// Serves [first, first + count) of `owner`'s items from the window, refilling it from `fill` when
// it does not hold them. Requests as large as a window go straight to `fill`.
template <typename Part, typename T, typename Fill>
bool serve(Part &window, const void *owner, size_t first, size_t count, size_t total, T *out, Fill fill) {
  if (count >= ValueWindow::kWindow) return fill(first, count, out);
  if (window.owner != owner || first < window.first || first + count > window.first + window.items.size()) {
    const size_t length = std::min(std::max(ValueWindow::kWindow, count), total - first);
    window.items.resize(length);
    window.owner = nullptr;
    if (!fill(first, length, window.items.data())) {
      window.items.clear();
      return false;
    }
    window.owner = owner;
    window.first = first;
  }
  std::copy_n(window.items.begin() + static_cast<std::ptrdiff_t>(first - window.first), count, out);
  return true;
}

}  // namespace

bool WindowedSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  std::lock_guard<std::mutex> lock(window_->mutex_);
  return serve(window_->values_, this, first, count, valueCount_, out,
               [&](size_t from, size_t n, double *to) { return inner_->readValues(from, n, to, message); });
}

bool WindowedSource::readActiveFlags(size_t first, size_t count, int *out, std::string &message) const {
  std::lock_guard<std::mutex> lock(window_->mutex_);
  return serve(window_->activeFlags_, this, first, count, flagCount_, out,
               [&](size_t from, size_t n, int *to) { return inner_->readActiveFlags(from, n, to, message); });
}

}  // namespace mdal
