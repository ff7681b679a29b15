// The body of a PLY file being written: values as text or packed bytes, collected in a fixed
// buffer and handed to the output file in large blocks.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "drivers/ply/ply_types.hpp"
#include "util/atomic_file.hpp"

namespace mdal::ply {

class Encoder {
 public:
  Encoder(AtomicFile &file, Encoding encoding)
      : file_(file),
        ascii_(encoding == Encoding::Ascii),
        swap_(needsSwap(encoding)),
        buffer_(std::make_unique<char[]>(kCapacity)) {}
  ~Encoder() { flush(); }
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  void text(const std::string &header) {
    flush();
    file_.write(header);
  }

  // Doubles as the shortest text that reads back to the same value (`nan`, `inf` included).
  void real(double value) { number(value); }
  void unsignedInt(uint32_t value) { number(value); }

  // A list length in the count type the header declared (UInt8 or UInt32).
  void count(Type type, uint32_t value) {
    if (!ascii_ && type == Type::UInt8) {
      makeRoom();
      buffer_[used_++] = static_cast<char>(static_cast<uint8_t>(value));
      return;
    }
    unsignedInt(value);
  }

  void endElement() {
    if (!ascii_) return;
    makeRoom();
    buffer_[used_++] = '\n';
  }

  void flush() {
    file_.write(buffer_.get(), used_);
    used_ = 0;
  }

 private:
  template <typename Number>
  void number(Number value) {
    makeRoom();
    if (ascii_) {
      used_ = static_cast<size_t>(std::to_chars(at(), end(), value).ptr - buffer_.get());
      buffer_[used_++] = ' ';
    } else {
      bytes(value);
    }
  }

  static constexpr size_t kCapacity = 1 << 20;
  static constexpr size_t kLongestValue = 32;  // the longest double text, a separator included

  char *at() { return buffer_.get() + used_; }
  char *end() { return buffer_.get() + kCapacity; }
  void makeRoom() {
    if (used_ + kLongestValue > kCapacity) flush();
  }
  template <typename T>
  void bytes(T value) {
    storeAs(value, swap_, at());
    used_ += sizeof(T);
  }

  AtomicFile &file_;
  bool ascii_;
  bool swap_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace mdal::ply
