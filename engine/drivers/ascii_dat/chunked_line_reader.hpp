// Line-by-line reading of a text file through a window of fixed size. Result files are larger
// than the values they hold, so a reader that kept the whole text while filling its datasets
// would need twice the memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mdal {

class ChunkedLineReader {
 public:
  explicit ChunkedLineReader(const std::string &path, size_t windowSize = size_t{1} << 20);
  ~ChunkedLineReader();
  ChunkedLineReader(const ChunkedLineReader &) = delete;
  ChunkedLineReader &operator=(const ChunkedLineReader &) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // True once a read failed (a directory, an I/O error); next() then reports the end.
  bool failed() const { return failed_; }

  // The next line without its '\n' (and without a '\r' before it). The view stays valid until
  // the next call. False at the end of the file.
  bool next(std::string_view &line);

 private:
  // Moves the unread bytes to the front and appends what the file gives; the window grows only
  // when a single line does not fit.
  void refill();

  int fd_ = -1;
  std::vector<char> window_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

}  // namespace mdal
