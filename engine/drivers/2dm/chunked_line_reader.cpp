#include "drivers/2dm/chunked_line_reader.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "util/file_contents.hpp"

namespace mdal::twodm {

ChunkedLineReader::ChunkedLineReader(const std::string &path, size_t chunkSize) {
  fd_ = openRegularFile(path);
  struct stat status;
  if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_size > 0) fileSize_ = static_cast<size_t>(status.st_size);
  // Small files get a buffer of their size (+1 so the end of file is seen in the first read).
  size_t size = fileSize_ + 1 < chunkSize ? fileSize_ + 1 : chunkSize;
  buffer_.resize(size < 64 ? 64 : size);
}

ChunkedLineReader::~ChunkedLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChunkedLineReader::rewind() {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    failed_ = true;
    return false;
  }
  begin_ = end_ = 0;
  discarded_ = 0;
  endOfFile_ = false;
  return true;
}

bool ChunkedLineReader::refill() {
  if (endOfFile_ || fd_ < 0) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    discarded_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  // A line longer than the buffer: grow it, the line has to fit as a whole.
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  for (;;) {
    ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    endOfFile_ = true;
    return false;
  }
}

bool ChunkedLineReader::nextAfterRefill(std::string_view &line) {
  size_t scanned = end_ - begin_;  // bytes of the pending line already known to hold no '\n'
  while (refill()) {
    const char *from = data() + begin_ + scanned;
    const char *newline = static_cast<const char *>(std::memchr(from, '\n', end_ - begin_ - scanned));
    if (newline != nullptr) return next(line);
    scanned = end_ - begin_;
  }
  if (begin_ == end_) return false;
  // The last line of a file that does not end with '\n'.
  line = std::string_view(data() + begin_, end_ - begin_);
  begin_ = end_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace mdal::twodm
