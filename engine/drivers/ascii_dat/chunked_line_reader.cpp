/*
 * Supplies the header's line scanners with text from a file descriptor. Unread bytes lie between
 * begin_ and end_; a scanner that finds no newline there calls refill(), which moves them, so
 * earlier views become invalid.
 */
#include "drivers/ascii_dat/chunked_line_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mdal {

ChunkedLineReader::ChunkedLineReader(const std::string &path, size_t maxWindow)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) return;
  struct stat info {};
  size_t wanted = maxWindow;
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    fileSize_ = static_cast<size_t>(info.st_size);
    // The spare byte lets the read that meets the end run without doubling the window: 100 bytes
    // get 101.
    wanted = fileSize_ + 1;
  }
  capacity_ = std::clamp<size_t>(wanted, 64, std::max<size_t>(maxWindow, 64));
  window_.reset(new char[capacity_]);
}

ChunkedLineReader::~ChunkedLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

void ChunkedLineReader::refill() {
  const size_t unread = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(window_.get(), window_.get() + begin_, unread);
    begin_ = 0;
    end_ = unread;
  }
  // Without room, read() would be asked for zero bytes and its 0 taken for the end of the file.
  if (end_ == capacity_) {
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), window_.get(), end_);
    window_ = std::move(larger);
    capacity_ *= 2;
  }
  while (true) {
    const ssize_t got = ::read(fd_, window_.get() + end_, capacity_ - end_);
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
