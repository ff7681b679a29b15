// Fortran records written through a buffer into an AtomicFile, in the byte order of the file
// being written. The writer keeps its place in the file itself and writes by position, so a
// payload can be skipped and filled in afterwards (or left as zeros) without passing through the
// buffer.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/selafin/selafin_bytes.hpp"
#include "util/atomic_file.hpp"

namespace mdal::selafin {

class RecordWriter {
 public:
  RecordWriter(AtomicFile &file, bool bigEndian, size_t realSize)
      : file_(file), bigEndian_(bigEndian), realSize_(realSize), buffer_(new unsigned char[kBufferBytes]) {}
  ~RecordWriter() { flush(); }
  RecordWriter(const RecordWriter &) = delete;
  RecordWriter &operator=(const RecordWriter &) = delete;

  bool bigEndian() const { return bigEndian_; }
  size_t realSize() const { return realSize_; }
  // False once a record was too long for its 4-byte length field.
  bool ok() const { return ok_; }

  // Starts a record of `payloadBytes`; the payload follows through the add calls, then end().
  void begin(uint64_t payloadBytes) {
    if (payloadBytes > static_cast<uint64_t>(INT32_MAX)) ok_ = false;
    length_ = static_cast<int32_t>(payloadBytes);
    addInt(length_);
  }
  void end() { addInt(length_); }

  void addInt(int32_t value) {
    unsigned char *at = room(4);
    storeInt32(at, value, bigEndian_);
  }
  void addReal(double value) {
    unsigned char *at = room(realSize_);
    storeReal(at, value, realSize_, bigEndian_);
  }
  void addBytes(const void *bytes, size_t size) {
    const auto *in = static_cast<const unsigned char *>(bytes);
    while (size > 0) {
      const size_t part = std::min(size, kBufferBytes);
      unsigned char *at = room(part);
      std::copy(in, in + part, at);
      in += part;
      size -= part;
    }
  }

  // `count` items of `itemBytes` each, encoded straight into the buffer by
  // `encode(first, count, out)` a buffer-full at a time: no item passes through a call of its own.
  template <typename Encode>
  void addEncoded(size_t count, size_t itemBytes, Encode &&encode) {
    for (size_t done = 0; done < count;) {
      if (kBufferBytes - used_ < itemBytes) flush();
      const size_t piece = std::min(count - done, (kBufferBytes - used_) / itemBytes);
      encode(done, piece, buffer_.get() + used_);
      used_ += piece * itemBytes;
      done += piece;
    }
  }

  // Whole records.
  void bytesRecord(const std::string &bytes) {
    begin(bytes.size());
    addBytes(bytes.data(), bytes.size());
    end();
  }
  void intsRecord(const std::vector<int32_t> &values) {
    begin(4 * values.size());
    for (int32_t value : values) addInt(value);
    end();
  }
  void realRecord(double value) {
    begin(realSize_);
    addReal(value);
    end();
  }

  // The offset in the file of the next byte added.
  uint64_t position() const { return flushed_ + used_; }
  // Moves on `size` bytes, which stay as they are: zeros unless written by writeAt(). Something
  // must be added after them (as every record's closing length is): the file ends at the last
  // byte written.
  void skip(uint64_t size) {
    flush();
    flushed_ += size;
  }
  // Bytes of a skipped payload, straight to the file.
  void writeAt(uint64_t offset, const void *bytes, size_t size) { file_.writeAt(offset, bytes, size); }

  void flush() {
    if (used_ > 0) file_.writeAt(flushed_, buffer_.get(), used_);
    flushed_ += used_;
    used_ = 0;
  }

 private:
  static constexpr size_t kBufferBytes = size_t{1} << 20;

  unsigned char *room(size_t size) {
    if (used_ + size > kBufferBytes) flush();
    unsigned char *at = buffer_.get() + used_;
    used_ += size;
    return at;
  }

  AtomicFile &file_;
  bool bigEndian_;
  size_t realSize_;
  bool ok_ = true;
  int32_t length_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
  uint64_t flushed_ = 0;  // bytes of the file before the buffer's
  size_t used_ = 0;
};

}  // namespace mdal::selafin
