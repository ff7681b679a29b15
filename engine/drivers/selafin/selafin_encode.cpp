/*
 * Turns arrays of indices and doubles into the bytes of a record's payload, leaving the record's
 * length fields to the caller. Each public function compares the requested byte order with the
 * host's once, then hands the whole run to a wrapper compiled for that case. The wrappers
 * instantiate shared templates in which swapping, real width and the common strides are
 * compile-time constants, so no loop tests them per value. Nothing is kept between calls, and the
 * caller supplies an output buffer large enough for the run.
 */
#include "drivers/selafin/selafin_encode.hpp"

#include <cstdint>
#include <cstring>

#include "drivers/selafin/selafin_bytes.hpp"
#include "util/vector_clones.hpp"

namespace mdal::selafin {

namespace {

// The restrict qualifiers promise that input and output do not overlap, so encoding in place is
// not allowed here.
template <bool kSwap>
[[gnu::always_inline]] inline void toVertexNumbers(const int *__restrict indices, size_t count,
                                                   unsigned char *__restrict out) {
  for (size_t i = 0; i < count; ++i) {
    // The addition is done unsigned, where overflow is defined. Index 0 becomes 1, which a
    // little-endian host swaps to 0x01000000 and so stores as the bytes 00 00 00 01.
    uint32_t raw = static_cast<uint32_t>(indices[i]) + 1u;
    if constexpr (kSwap) raw = __builtin_bswap32(raw);
    std::memcpy(out + 4 * i, &raw, 4);
  }
}
VECTOR_CLONES void swappedVertexNumbers(const int *indices, size_t count, unsigned char *out) {
  toVertexNumbers<true>(indices, count, out);
}
VECTOR_CLONES void nativeVertexNumbers(const int *indices, size_t count, unsigned char *out) {
  toVertexNumbers<false>(indices, count, out);
}

template <size_t kStride, size_t kRealSize, bool kSwap>
[[gnu::always_inline]] inline void toReals(const double *__restrict values, size_t count,
                                           unsigned char *__restrict out) {
  for (size_t i = 0; i < count; ++i) {
    // With a stride of 3, values 0, 3, 6 and so on are read: one axis of x, y, z triples, chosen
    // by where the caller's pointer starts.
    const double value = values[kStride * i];
    if constexpr (kRealSize == 4) {
      const float narrow = static_cast<float>(value);
      uint32_t raw;
      std::memcpy(&raw, &narrow, 4);
      if constexpr (kSwap) raw = __builtin_bswap32(raw);
      std::memcpy(out + 4 * i, &raw, 4);
    } else {
      uint64_t raw;
      std::memcpy(&raw, &value, 8);
      if constexpr (kSwap) raw = __builtin_bswap64(raw);
      std::memcpy(out + 8 * i, &raw, 8);
    }
  }
}

// The strides the writer uses (plain values, one component of a vector, one axis of the
// vertices) get loops of their own; any other takes the general one.
template <size_t kRealSize, bool kSwap>
[[gnu::always_inline]] inline void reals(const double *values, size_t stride, size_t count, unsigned char *out) {
  switch (stride) {
    case 1: return toReals<1, kRealSize, kSwap>(values, count, out);
    case 2: return toReals<2, kRealSize, kSwap>(values, count, out);
    case 3: return toReals<3, kRealSize, kSwap>(values, count, out);
    default:
      // Each value is a run of one, so the stride of 1 is never applied. With a stride of 4, value
      // 2 comes from values[8] and lands at 2 * kRealSize.
      for (size_t i = 0; i < count; ++i) toReals<1, kRealSize, kSwap>(values + stride * i, 1, out + kRealSize * i);
  }
}
using RealEncoder = void (*)(const double *, size_t, size_t, unsigned char *);
VECTOR_CLONES void swappedDoubles(const double *values, size_t stride, size_t count, unsigned char *out) {
  reals<8, true>(values, stride, count, out);
}
VECTOR_CLONES void nativeDoubles(const double *values, size_t stride, size_t count, unsigned char *out) {
  reals<8, false>(values, stride, count, out);
}
VECTOR_CLONES void swappedFloats(const double *values, size_t stride, size_t count, unsigned char *out) {
  reals<4, true>(values, stride, count, out);
}
VECTOR_CLONES void nativeFloats(const double *values, size_t stride, size_t count, unsigned char *out) {
  reals<4, false>(values, stride, count, out);
}

}  // namespace

void encodeVertexNumbers(const int *indices, size_t count, bool bigEndian, unsigned char *out) {
  if (bigEndian != hostIsBigEndian())
    swappedVertexNumbers(indices, count, out);
  else
    nativeVertexNumbers(indices, count, out);
}

void encodeReals(const double *values, size_t stride, size_t count, size_t realSize, bool bigEndian,
                 unsigned char *out) {
  const bool swap = bigEndian != hostIsBigEndian();
  // Any size other than 8 is encoded as 4-byte reals, so the caller must pass one of the two.
  const RealEncoder encode =
      realSize == 8 ? (swap ? swappedDoubles : nativeDoubles) : (swap ? swappedFloats : nativeFloats);
  encode(values, stride, count, out);
}

}  // namespace mdal::selafin
