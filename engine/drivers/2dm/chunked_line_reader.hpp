// Line-by-line reading of a file through one fixed buffer, so a reader of a large text mesh
// keeps only a few megabytes of the file in memory while the mesh itself grows.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mdal::twodm {

class ChunkedLineReader {
 public:
  static constexpr size_t kDefaultChunkSize = size_t{1} << 22;

  explicit ChunkedLineReader(const std::string &path, size_t chunkSize = kDefaultChunkSize);
  ~ChunkedLineReader();
  ChunkedLineReader(const ChunkedLineReader &) = delete;
  ChunkedLineReader &operator=(const ChunkedLineReader &) = delete;

  // False for anything but a regular file: a FIFO or a device could block or never end.
  bool isOpen() const { return fd_ >= 0; }
  // True once a read() failed; next() then reports the end of the file.
  bool failed() const { return failed_; }

  // The next line without its '\n' and without a '\r' before it. The view stays valid until the
  // next call. False at the end of the file.
  bool next(std::string_view &line) {
    const char *newline = static_cast<const char *>(std::memchr(data() + begin_, '\n', end_ - begin_));
    if (newline == nullptr) return nextAfterRefill(line);
    size_t length = static_cast<size_t>(newline - (data() + begin_));
    line = std::string_view(data() + begin_, length);
    begin_ += length + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

  // Starts again at the first line.
  bool rewind();

  // Size of the file when it was opened, and the bytes of it handed out as lines so far.
  size_t fileSize() const { return fileSize_; }
  size_t consumed() const { return discarded_ + begin_; }

 private:
  const char *data() const { return buffer_.data(); }
  bool nextAfterRefill(std::string_view &line);
  // Moves the unread tail to the front and appends what the file gives; false at end of file.
  bool refill();

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // first unread byte
  size_t end_ = 0;    // one past the last valid byte
  size_t discarded_ = 0;  // bytes dropped from the front of the buffer
  size_t fileSize_ = 0;
  bool endOfFile_ = false;
  bool failed_ = false;
};

}  // namespace mdal::twodm
