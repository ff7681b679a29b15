// Appending computed values to a vector in one pass.
//
// resize() would write every element once (value-initialising it) before the real values land,
// and filling a scratch buffer then inserting it copies every value twice. Inserting a range of
// this iterator writes each value once, straight into the vector's storage.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace mdal::selafin {

// Element k of the range is make(k), or with kLanes > 1 make(k / kLanes, k % kLanes): records
// interleaved item by item (x, y, z of each vertex) without a division per element. Random
// access, so insert() sizes the vector once.
template <typename T, typename Make, size_t kLanes = 1>
class GeneratedIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T *;
  using reference = T;

  GeneratedIterator(const Make *make, size_t index) : make_(make), item_(index / kLanes), lane_(index % kLanes) {}

  T operator*() const {
    if constexpr (kLanes == 1) return (*make_)(item_);
    else return (*make_)(item_, lane_);
  }
  T operator[](difference_type offset) const { return *(*this + offset); }
  GeneratedIterator &operator++() {
    if (++lane_ == kLanes) {
      lane_ = 0;
      ++item_;
    }
    return *this;
  }
  GeneratedIterator operator++(int) {
    GeneratedIterator before = *this;
    ++*this;
    return before;
  }
  GeneratedIterator &operator--() { return *this -= 1; }
  GeneratedIterator &operator+=(difference_type offset) { return *this = GeneratedIterator(make_, index() + static_cast<size_t>(offset)); }
  GeneratedIterator &operator-=(difference_type offset) { return *this = GeneratedIterator(make_, index() - static_cast<size_t>(offset)); }
  GeneratedIterator operator+(difference_type offset) const { return GeneratedIterator(*this) += offset; }
  GeneratedIterator operator-(difference_type offset) const { return GeneratedIterator(*this) -= offset; }
  difference_type operator-(const GeneratedIterator &other) const {
    return static_cast<difference_type>(index()) - static_cast<difference_type>(other.index());
  }
  bool operator==(const GeneratedIterator &other) const { return item_ == other.item_ && lane_ == other.lane_; }
  bool operator!=(const GeneratedIterator &other) const { return !(*this == other); }
  bool operator<(const GeneratedIterator &other) const { return index() < other.index(); }

 private:
  size_t index() const { return item_ * kLanes + lane_; }

  const Make *make_;
  size_t item_;
  size_t lane_;
};

// Appends make(0), ..., make(count - 1) to `items`.
template <typename T, typename Make>
void appendGenerated(std::vector<T> &items, size_t count, const Make &make) {
  using Iterator = GeneratedIterator<T, Make>;
  items.insert(items.end(), Iterator(&make, 0), Iterator(&make, count));
}

// Appends make(item, lane) for every lane 0..kLanes-1 of items 0..itemCount-1, item by item.
template <size_t kLanes, typename T, typename Make>
void appendInterleaved(std::vector<T> &items, size_t itemCount, const Make &make) {
  using Iterator = GeneratedIterator<T, Make, kLanes>;
  items.insert(items.end(), Iterator(&make, 0), Iterator(&make, kLanes * itemCount));
}

}  // namespace mdal::selafin
