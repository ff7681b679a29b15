// Line-by-line reading of a text file through a window of bounded size, so a reader of a large
// mesh or result file keeps only a few megabytes of the text in memory while its own model grows.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace mdal {

class TaskTeam;

class ChunkedLineReader {
 public:
  // The window holds the whole of a small file and `maxWindow` bytes of a large one; it grows
  // beyond that only for a single line that does not fit, and never for one longer than
  // `maxLine`: such a line (gigabytes of NUL bytes, a file with no newline) ends the reading
  // there, with lineTooLong() set, before its bytes fill the memory.
  ChunkedLineReader(const std::string &path, size_t maxWindow, size_t maxLine = static_cast<size_t>(-1));
  ~ChunkedLineReader();
  ChunkedLineReader(const ChunkedLineReader &) = delete;
  ChunkedLineReader &operator=(const ChunkedLineReader &) = delete;

  // False for anything but a regular file: a FIFO or a device could block or never end.
  bool isOpen() const { return fd_ >= 0; }
  // True once a read failed (or the file could not be opened); next() then reports the end.
  bool failed() const { return failed_; }
  // True once a line longer than `maxLine` stopped the reading; next() then reports the end.
  bool lineTooLong() const { return lineTooLong_; }

  // The next line without its '\n' and without a '\r' before it. The view stays valid until the
  // next call. False at the end of the file.
  bool next(std::string_view &line) {
    const char *start = window_.get() + begin_;
    const char *newline = static_cast<const char *>(std::memchr(start, '\n', end_ - begin_));
    if (newline == nullptr) return nextAfterRefill(line);
    takeLine(line, static_cast<size_t>(newline - start), 1);
    return true;
  }

  // The unread text up to and including the window's last '\n' (the rest of the file at its
  // end), reading more when the window holds no whole line; empty at the end of the file. Bulk
  // readers parse it in place and consume() what they used.
  std::string_view wholeLines() {
    while (true) {
      const char *start = window_.get() + begin_;
      const size_t available = end_ - begin_;
      const void *last = available ? ::memrchr(start, '\n', available) : nullptr;
      if (last != nullptr)
        return std::string_view(start, static_cast<size_t>(static_cast<const char *>(last) - start) + 1);
      if (!refill()) return lineTooLong_ ? std::string_view() : std::string_view(window_.get() + begin_, end_ - begin_);
    }
  }
  void consume(size_t bytes) { begin_ += bytes; }

  // Starts again at the first line.
  bool rewind();

  // Lets the team's threads read the parts of a large refill at once (null: the calling thread
  // reads alone). Copying the text from the system's cache is a fair share of a parse.
  void readWith(TaskTeam *team) { team_ = team; }

  // Size of the file when it was opened, and the bytes of it handed out so far.
  size_t fileSize() const { return fileSize_; }
  size_t consumed() const { return discarded_ + begin_; }

 private:
  // Hands out `length` bytes from the read position as a line and skips `terminator` more.
  void takeLine(std::string_view &line, size_t length, size_t terminator) {
    const char *start = window_.get() + begin_;
    begin_ += length + terminator;
    if (length > 0 && start[length - 1] == '\r') --length;
    line = std::string_view(start, length);
  }
  bool nextAfterRefill(std::string_view &line);
  // Moves the unread bytes to the front and appends what the file gives; false at the end of the
  // file or after a failed read.
  bool refill();
  // Reads [window_ + end_, capacity_) from the file, across the team when it is large; the bytes
  // read (fewer only at the end of the file), or -1 after a failed read.
  ssize_t readMore();

  int fd_ = -1;
  TaskTeam *team_ = nullptr;
  size_t fileSize_ = 0;
  std::unique_ptr<char[]> window_;
  size_t capacity_ = 0;
  size_t maxLine_;
  size_t begin_ = 0;      // first unread byte
  size_t end_ = 0;        // one past the last valid byte
  size_t discarded_ = 0;  // bytes dropped from the front of the window
  bool atEnd_ = false;
  bool failed_ = false;
  bool lineTooLong_ = false;
};

}  // namespace mdal
