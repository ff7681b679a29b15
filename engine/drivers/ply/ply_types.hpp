// PLY value types and the byte-level decoding of binary bodies.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace mdal::ply {

enum class Type : uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

enum class Encoding : uint8_t { Ascii, BinaryLittleEndian, BinaryBigEndian };

// The encoding's word in the `format` header line and in the mesh metadata `format`.
inline const char *encodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Ascii: return "ascii";
    case Encoding::BinaryLittleEndian: return "binary_little_endian";
    case Encoding::BinaryBigEndian: return "binary_big_endian";
  }
  return "binary_little_endian";
}

// Both spellings of the format description: `char`/`int8`, ..., `double`/`float64`.
std::optional<Type> typeFromName(std::string_view name);

inline size_t sizeOf(Type type) {
  switch (type) {
    case Type::Int8:
    case Type::UInt8: return 1;
    case Type::Int16:
    case Type::UInt16: return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32: return 4;
    case Type::Float64: return 8;
  }
  return 1;
}

inline bool isIntegral(Type type) { return type != Type::Float32 && type != Type::Float64; }

// True when values stored in `encoding` must be byte-swapped on this machine.
inline bool needsSwap(Encoding encoding) {
  if (encoding == Encoding::Ascii) return false;
  const bool fileIsLittle = encoding == Encoding::BinaryLittleEndian;
  return fileIsLittle != (std::endian::native == std::endian::little);
}

template <typename T>
inline T loadAs(const char *bytes, bool swap) {
  T value;
  if (!swap) {
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  char reversed[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) reversed[i] = bytes[sizeof(T) - 1 - i];
  std::memcpy(&value, reversed, sizeof(T));
  return value;
}

// One binary value of `type` at `bytes` (sizeOf(type) bytes) as a double; exact for every type.
inline double decodeDouble(Type type, const char *bytes, bool swap) {
  switch (type) {
    case Type::Int8: return static_cast<int8_t>(bytes[0]);
    case Type::UInt8: return static_cast<uint8_t>(bytes[0]);
    case Type::Int16: return loadAs<int16_t>(bytes, swap);
    case Type::UInt16: return loadAs<uint16_t>(bytes, swap);
    case Type::Int32: return loadAs<int32_t>(bytes, swap);
    case Type::UInt32: return loadAs<uint32_t>(bytes, swap);
    case Type::Float32: return loadAs<float>(bytes, swap);
    case Type::Float64: return loadAs<double>(bytes, swap);
  }
  return 0.0;
}

// A value read from text, as the declared type holds it: a `float` keeps what a 32-bit float keeps
// (so an ASCII file reads as its binary twin does), an integer type drops the fraction and wraps
// into its range as a C conversion does; NaN in an integer type reads as 0.
inline double asDeclaredType(Type type, double value) {
  if (type == Type::Float64) return value;
  if (type == Type::Float32) {
    if (std::isnan(value) || std::fabs(value) <= std::numeric_limits<float>::max()) return static_cast<float>(value);
    return value > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  }
  if (std::isnan(value)) return 0.0;
  // Clamped first: converting a double outside the int64 range is undefined.
  const double truncated = std::trunc(std::clamp(value, -9.2e18, 9.2e18));
  const auto whole = static_cast<uint64_t>(static_cast<int64_t>(truncated));
  switch (type) {
    case Type::Int8: return static_cast<int8_t>(whole);
    case Type::UInt8: return static_cast<uint8_t>(whole);
    case Type::Int16: return static_cast<int16_t>(whole);
    case Type::UInt16: return static_cast<uint16_t>(whole);
    case Type::Int32: return static_cast<int32_t>(whole);
    case Type::UInt32: return static_cast<uint32_t>(whole);
    default: return value;
  }
}

template <typename T>
inline void storeAs(T value, bool swap, char *out) {
  std::memcpy(out, &value, sizeof(T));
  if (swap)
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(out[i], out[sizeof(T) - 1 - i]);
}

}  // namespace mdal::ply
