// The body of a PLY file being written: values as text or packed bytes, buffered in memory and
// handed to the output file in large blocks.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

#include "drivers/ply/ply_types.hpp"
#include "util/atomic_file.hpp"

namespace mdal::ply {

class Encoder {
 public:
  Encoder(AtomicFile &file, Encoding encoding) : file_(file), encoding_(encoding), swap_(needsSwap(encoding)) {
    buffer_.reserve(kFlushSize + 64);
  }
  ~Encoder() { flush(); }
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  void text(const std::string &header) {
    buffer_ += header;
    flushIfFull();
  }

  // Doubles as the shortest text that reads back to the same value (`nan`, `inf` included).
  void real(double value) {
    if (encoding_ == Encoding::Ascii) {
      char digits[32];
      const auto result = std::to_chars(digits, digits + sizeof(digits), value);
      buffer_.append(digits, result.ptr);
      buffer_ += ' ';
    } else {
      bytes(value);
    }
    flushIfFull();
  }

  void unsignedInt(uint32_t value) {
    if (encoding_ == Encoding::Ascii) {
      char digits[16];
      const auto result = std::to_chars(digits, digits + sizeof(digits), value);
      buffer_.append(digits, result.ptr);
      buffer_ += ' ';
    } else {
      bytes(value);
    }
    flushIfFull();
  }

  // A list length in the count type the header declared (UInt8 or UInt32).
  void count(Type type, uint32_t value) {
    if (encoding_ != Encoding::Ascii && type == Type::UInt8) {
      buffer_ += static_cast<char>(static_cast<uint8_t>(value));
      return;
    }
    unsignedInt(value);
  }

  void endElement() {
    if (encoding_ == Encoding::Ascii) buffer_ += '\n';
  }

  void flush() {
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr size_t kFlushSize = 1 << 20;

  template <typename T>
  void bytes(T value) {
    char packed[sizeof(T)];
    storeAs(value, swap_, packed);
    buffer_.append(packed, sizeof(T));
  }
  void flushIfFull() {
    if (buffer_.size() >= kFlushSize) flush();
  }

  AtomicFile &file_;
  Encoding encoding_;
  bool swap_;
  std::string buffer_;
};

}  // namespace mdal::ply
