#include "drivers/ascii_dat/chunked_line_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mdal {

ChunkedLineReader::ChunkedLineReader(const std::string &path, size_t windowSize)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), window_(windowSize < 16 ? 16 : windowSize) {}

ChunkedLineReader::~ChunkedLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChunkedLineReader::next(std::string_view &line) {
  if (fd_ < 0) return false;
  while (true) {
    const char *start = window_.data() + begin_;
    const size_t available = end_ - begin_;
    const void *newline = available ? std::memchr(start, '\n', available) : nullptr;
    size_t length;
    if (newline != nullptr) {
      length = static_cast<size_t>(static_cast<const char *>(newline) - start);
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

void ChunkedLineReader::refill() {
  const size_t unread = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(window_.data(), window_.data() + begin_, unread);
    begin_ = 0;
    end_ = unread;
  }
  if (end_ == window_.size()) window_.resize(window_.size() * 2);
  while (true) {
    const ssize_t got = ::read(fd_, window_.data() + end_, window_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    if (got <= 0) {
      atEnd_ = true;
      // A failed read leaves nothing usable: the bytes before it may end mid-line.
      if (failed_) begin_ = end_ = 0;
      return;
    }
    end_ += static_cast<size_t>(got);
    return;
  }
}

}  // namespace mdal
