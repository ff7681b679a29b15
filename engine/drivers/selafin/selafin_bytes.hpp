// Integers and reals of either byte order, read from and written to byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mdal::selafin {

constexpr bool hostIsBigEndian() { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__; }

inline uint32_t ordered32(uint32_t value, bool bigEndian) {
  return bigEndian == hostIsBigEndian() ? value : __builtin_bswap32(value);
}
inline uint64_t ordered64(uint64_t value, bool bigEndian) {
  return bigEndian == hostIsBigEndian() ? value : __builtin_bswap64(value);
}

inline int32_t loadInt32(const void *bytes, bool bigEndian) {
  uint32_t raw;
  std::memcpy(&raw, bytes, 4);
  return static_cast<int32_t>(ordered32(raw, bigEndian));
}

inline double loadReal(const void *bytes, size_t realSize, bool bigEndian) {
  if (realSize == 4) {
    const uint32_t raw = loadInt32(bytes, bigEndian);
    float value;
    std::memcpy(&value, &raw, 4);
    return value;
  }
  uint64_t raw;
  std::memcpy(&raw, bytes, 8);
  raw = ordered64(raw, bigEndian);
  double value;
  std::memcpy(&value, &raw, 8);
  return value;
}

// `count` reals of `realSize` bytes at `bytes` as doubles, the branches taken once per call so
// the loops stay tight. `out` may start where `bytes` does (the loop runs from the back then).
inline void loadReals(const unsigned char *bytes, size_t count, size_t realSize, bool bigEndian, double *out) {
  const bool swap = bigEndian != hostIsBigEndian();
  if (realSize == 8) {
    for (size_t i = count; i-- > 0;) {
      uint64_t raw;
      std::memcpy(&raw, bytes + 8 * i, 8);
      if (swap) raw = __builtin_bswap64(raw);
      std::memcpy(out + i, &raw, 8);
    }
    return;
  }
  for (size_t i = count; i-- > 0;) {
    uint32_t raw;
    std::memcpy(&raw, bytes + 4 * i, 4);
    if (swap) raw = __builtin_bswap32(raw);
    float value;
    std::memcpy(&value, &raw, 4);
    out[i] = value;
  }
}

inline void storeInt32(void *bytes, int32_t value, bool bigEndian) {
  const uint32_t raw = ordered32(static_cast<uint32_t>(value), bigEndian);
  std::memcpy(bytes, &raw, 4);
}

inline void storeReal(void *bytes, double value, size_t realSize, bool bigEndian) {
  if (realSize == 4) {
    const float narrow = static_cast<float>(value);
    uint32_t raw;
    std::memcpy(&raw, &narrow, 4);
    raw = ordered32(raw, bigEndian);
    std::memcpy(bytes, &raw, 4);
    return;
  }
  uint64_t raw;
  std::memcpy(&raw, &value, 8);
  raw = ordered64(raw, bigEndian);
  std::memcpy(bytes, &raw, 8);
}

}  // namespace mdal::selafin
