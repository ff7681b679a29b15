// An allocator whose vectors leave new elements of trivial types uninitialised on resize(): a
// reader that fills a large array from a file sizes it and writes it once, instead of zeroing it
// first and then writing it again. Elements given a value (push_back, insert, assign, resize with
// a value) are constructed as with std::allocator.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace mdal {

template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };

  DefaultInitAllocator() noexcept = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U> &) noexcept {}

  // Default-initialisation: nothing at all for int and double.
  template <typename U>
  void construct(U *place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void *>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U *place, Args &&...args) {
    ::new (static_cast<void *>(place)) U(std::forward<Args>(args)...);
  }
};

template <typename T, typename U>
bool operator==(const DefaultInitAllocator<T> &, const DefaultInitAllocator<U> &) noexcept {
  return true;
}

}  // namespace mdal
