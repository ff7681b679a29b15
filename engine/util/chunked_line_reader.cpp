#include "util/chunked_line_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/file_contents.hpp"

namespace mdal {

ChunkedLineReader::ChunkedLineReader(const std::string &path, size_t maxWindow, size_t maxLine)
    : fd_(openRegularFile(path)), maxLine_(maxLine) {
  struct stat info {};
  if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_size > 0) fileSize_ = static_cast<size_t>(info.st_size);
  // +1 so that the end of a small file is seen by the first read.
  capacity_ = std::clamp<size_t>(fileSize_ + 1, 64, std::max<size_t>(maxWindow, 64));
  window_.reset(new char[capacity_]);
  if (fd_ < 0) atEnd_ = failed_ = true;
}

ChunkedLineReader::~ChunkedLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChunkedLineReader::rewind() {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    failed_ = true;
    return false;
  }
  begin_ = end_ = discarded_ = 0;
  atEnd_ = lineTooLong_ = false;
  return true;
}

bool ChunkedLineReader::refill() {
  if (atEnd_) return false;
  // Called only when the unread bytes hold no '\n': they are the start of one line.
  if (end_ - begin_ > maxLine_) {
    lineTooLong_ = atEnd_ = true;
    return false;
  }
  if (begin_ > 0) {
    std::memmove(window_.get(), window_.get() + begin_, end_ - begin_);
    discarded_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), window_.get(), end_);
    window_ = std::move(larger);
    capacity_ *= 2;
  }
  while (true) {
    const ssize_t got = ::read(fd_, window_.get() + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    atEnd_ = true;
    if (got < 0) {
      failed_ = true;
      // A failed read leaves nothing usable: the bytes before it may end mid-line.
      begin_ = end_ = 0;
    }
    return false;
  }
}

bool ChunkedLineReader::nextAfterRefill(std::string_view &line) {
  size_t scanned = end_ - begin_;  // bytes of the pending line already known to hold no '\n'
  while (refill()) {
    const char *from = window_.get() + begin_ + scanned;
    const char *newline = static_cast<const char *>(std::memchr(from, '\n', end_ - begin_ - scanned));
    if (newline != nullptr) {
      takeLine(line, static_cast<size_t>(newline - (window_.get() + begin_)), 1);
      return true;
    }
    scanned = end_ - begin_;
  }
  if (begin_ == end_ || lineTooLong_) return false;
  // The last line of a file that does not end with '\n'.
  takeLine(line, end_ - begin_, 0);
  return true;
}

}  // namespace mdal
