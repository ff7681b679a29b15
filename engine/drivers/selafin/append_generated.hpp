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

// Element k of the range is make(k). Random access, so insert() sizes the vector once.
template <typename T, typename Make>
class GeneratedIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T *;
  using reference = T;

  GeneratedIterator(const Make *make, size_t index) : make_(make), index_(index) {}

  T operator*() const { return (*make_)(index_); }
  T operator[](difference_type offset) const { return (*make_)(index_ + static_cast<size_t>(offset)); }
  GeneratedIterator &operator++() {
    ++index_;
    return *this;
  }
  GeneratedIterator operator++(int) {
    GeneratedIterator before = *this;
    ++index_;
    return before;
  }
  GeneratedIterator &operator--() {
    --index_;
    return *this;
  }
  GeneratedIterator &operator+=(difference_type offset) {
    index_ += static_cast<size_t>(offset);
    return *this;
  }
  GeneratedIterator &operator-=(difference_type offset) {
    index_ -= static_cast<size_t>(offset);
    return *this;
  }
  GeneratedIterator operator+(difference_type offset) const { return GeneratedIterator(*this) += offset; }
  GeneratedIterator operator-(difference_type offset) const { return GeneratedIterator(*this) -= offset; }
  difference_type operator-(const GeneratedIterator &other) const {
    return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
  }
  bool operator==(const GeneratedIterator &other) const { return index_ == other.index_; }
  bool operator!=(const GeneratedIterator &other) const { return index_ != other.index_; }
  bool operator<(const GeneratedIterator &other) const { return index_ < other.index_; }

 private:
  const Make *make_;
  size_t index_;
};

// Appends make(0), ..., make(count - 1) to `items`.
template <typename T, typename Allocator, typename Make>
void appendGenerated(std::vector<T, Allocator> &items, size_t count, const Make &make) {
  using Iterator = GeneratedIterator<T, Make>;
  items.insert(items.end(), Iterator(&make, 0), Iterator(&make, count));
}

}  // namespace mdal::selafin
