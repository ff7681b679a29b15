// Line-by-line reading of a text file through a window of fixed size. Result files are larger
// than the values they hold, so a reader that kept the whole text while filling its datasets
// would need twice the memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace mdal {

class ChunkedLineReader {
 public:
  // The window holds the whole of a small file and `maxWindow` bytes of a large one.
  explicit ChunkedLineReader(const std::string &path, size_t maxWindow = size_t{1} << 20);
  ~ChunkedLineReader();
  ChunkedLineReader(const ChunkedLineReader &) = delete;
  ChunkedLineReader &operator=(const ChunkedLineReader &) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // The size of a regular file when it was opened (0 for other files).
  size_t fileSize() const { return fileSize_; }
  // True once a read failed (a directory, an I/O error); next() then reports the end.
  bool failed() const { return failed_; }

  // The next line without its '\n' (and without a '\r' before it). The view stays valid until
  // the next call. False at the end of the file.
  bool next(std::string_view &line) {
    while (true) {
      const char *start = window_.get() + begin_;
      const size_t available = end_ - begin_;
      const char *newline = available ? static_cast<const char *>(std::memchr(start, '\n', available)) : nullptr;
      size_t length;
      if (newline != nullptr) {
        length = static_cast<size_t>(newline - start);
        begin_ += length + 1;
      } else if (atEnd_) {
        if (available == 0) return false;
        length = available;
        begin_ = end_;
      } else {
        refill();
        continue;
      }
      if (length > 0 && start[length - 1] == '\r') --length;
      line = std::string_view(start, length);
      return true;
    }
  }

  // The unread text up to and including the window's last '\n' (the rest of the file at its
  // end), reading more when the window holds no whole line; empty at the end of the file. Bulk
  // readers parse it in place and consume() what they used.
  std::string_view wholeLines() {
    while (true) {
      const char *start = window_.get() + begin_;
      const size_t available = end_ - begin_;
      const void *last = available ? ::memrchr(start, '\n', available) : nullptr;
      if (last != nullptr) return std::string_view(start, static_cast<size_t>(static_cast<const char *>(last) - start) + 1);
      if (atEnd_) return std::string_view(start, available);
      refill();
    }
  }
  void consume(size_t bytes) { begin_ += bytes; }

 private:
  // Moves the unread bytes to the front and appends what the file gives; the window grows only
  // when a single line does not fit.
  void refill();

  int fd_ = -1;
  size_t fileSize_ = 0;
  std::unique_ptr<char[]> window_;
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

}  // namespace mdal
