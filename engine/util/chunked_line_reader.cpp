#include "util/chunked_line_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/file_contents.hpp"
#include "util/task_team.hpp"

namespace mdal {
namespace {

// Each thread of a shared refill reads at least this much.
constexpr size_t kSharedReadBytes = size_t{256} << 10;

}  // namespace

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
  if (fd_ < 0) {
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
  const ssize_t got = readMore();
  if (got > 0) {
    end_ += static_cast<size_t>(got);
    return true;
  }
  atEnd_ = true;
  if (got < 0) {
    failed_ = true;
    // A failed read leaves nothing usable: the bytes before it may end mid-line.
    begin_ = end_ = 0;
  }
  return false;
}

ssize_t ChunkedLineReader::readMore() {
  char *to = window_.get() + end_;
  const size_t space = capacity_ - end_;
  const uint64_t offset = discarded_ + end_;
  ssize_t got[64];
  const size_t used = team_ == nullptr ? 1 : std::min({size_t{64}, size_t{team_->size()}, space / kSharedReadBytes});
  if (used <= 1) return readFully(fd_, to, space, offset);
  const size_t step = space / used;
  team_->run(used, [&](size_t i) {
    const size_t size = i + 1 == used ? space - i * step : step;
    got[i] = readFully(fd_, to + i * step, size, offset + i * step);
  });
  // The bytes up to the first part that came back short: the end of the file is there, unless
  // the file grew meanwhile, which the next refill reads.
  size_t total = 0;
  for (size_t i = 0; i < used; ++i) {
    if (got[i] < 0) return -1;
    total += static_cast<size_t>(got[i]);
    if (static_cast<size_t>(got[i]) < (i + 1 == used ? space - i * step : step)) break;
  }
  return static_cast<ssize_t>(total);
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
