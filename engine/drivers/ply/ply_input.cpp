#include "drivers/ply/ply_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/file_contents.hpp"
#include "util/task_team.hpp"

namespace mdal::ply {
namespace {

// Large enough that read() calls are few, small enough that what one call brings in is still in
// the core's cache when it is decoded (a binary load measured about 2 ms faster than with 1 MiB).
constexpr size_t kChunkSize = 1 << 18;

// Each thread of a shared fill reads at least this much: less is not worth waking it for.
constexpr size_t kSharedReadBytes = size_t{256} << 10;
constexpr size_t kMostSharedReads = 64;

}  // namespace

ChunkedInput::~ChunkedInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChunkedInput::open(const std::string &path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  fileSize_ = static_cast<uint64_t>(info.st_size);
  reserve(static_cast<size_t>(std::min<uint64_t>(fileSize_ + 1, kChunkSize)));
  return true;
}

void ChunkedInput::reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  // Not value-initialised: every byte is read from the file before it is looked at.
  std::unique_ptr<char[]> bigger(new char[capacity]);
  if (end_ > begin_) std::memcpy(bigger.get(), buffer_.get() + begin_, end_ - begin_);
  consumedBefore_ += begin_;
  end_ -= begin_;
  begin_ = 0;
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}

void ChunkedInput::compact() {
  if (begin_ == 0) return;
  if (end_ > begin_) std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  consumedBefore_ += begin_;
  end_ -= begin_;
  begin_ = 0;
}

ssize_t ChunkedInput::readAt(char *to, size_t size, uint64_t offset) {
  const size_t used =
      team_ == nullptr ? 1 : std::min({kMostSharedReads, size_t{team_->size()}, size / kSharedReadBytes});
  if (used <= 1) {
    for (;;) {
      const ssize_t got = ::pread(fd_, to, size, static_cast<off_t>(offset));
      if (got >= 0 || errno != EINTR) return got;
    }
  }
  ssize_t got[kMostSharedReads];
  const size_t step = size / used;
  auto partSize = [&](size_t i) { return i + 1 == used ? size - i * step : step; };
  team_->run(used, [&](size_t i) { got[i] = readFully(fd_, to + i * step, partSize(i), offset + i * step); });
  // The bytes up to the first part that came back short: the end of the file is there.
  size_t total = 0;
  for (size_t i = 0; i < used; ++i) {
    if (got[i] < 0) return -1;
    total += static_cast<size_t>(got[i]);
    if (static_cast<size_t>(got[i]) < partSize(i)) break;
  }
  return static_cast<ssize_t>(total);
}

size_t ChunkedInput::readMore() {
  if (eof_ || fd_ < 0) return 0;
  if (end_ == capacity_) compact();
  if (end_ == capacity_) reserve(capacity_ * 2);
  const ssize_t got = readAt(buffer_.get() + end_, capacity_ - end_, fileOffset());
  if (got < 0) readFailed_ = true;
  if (got <= 0) {
    eof_ = true;
    return 0;
  }
  end_ += static_cast<size_t>(got);
  return static_cast<size_t>(got);
}

size_t ChunkedInput::fill(size_t size) {
  if (ahead_.pending) settleReadAhead();
  if (available() >= size) return available();
  if (capacity_ - begin_ < size) {
    compact();
    if (capacity_ < size) reserve(size);
  }
  while (available() < size && readMore() > 0) {
  }
  return available();
}

bool ChunkedInput::nextLine(std::string_view &line, size_t maxLength) {
  if (ahead_.pending) settleReadAhead();
  size_t searched = 0;
  for (;;) {
    if (searched > maxLength) {
      line = std::string_view(data(), maxLength + 1);
      consume(maxLength + 1);
      return true;
    }
    const char *start = data();
    const void *newline = std::memchr(start + searched, '\n', available() - searched);
    if (newline != nullptr) {
      const size_t length = static_cast<size_t>(static_cast<const char *>(newline) - start);
      line = std::string_view(start, length);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      consume(length + 1);
      return true;
    }
    searched = available();
    if (readMore() == 0) break;
  }
  if (available() == 0) return false;
  line = std::string_view(data(), available());
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  consume(available());
  return true;
}

bool ChunkedInput::readInto(void *destination, size_t size) {
  if (ahead_.pending) settleReadAhead();
  char *out = static_cast<char *>(destination);
  const size_t buffered = std::min(size, available());
  std::memcpy(out, data(), buffered);
  consume(buffered);
  out += buffered;
  size -= buffered;
  while (size > 0) {
    if (eof_ || fd_ < 0) return false;
    const ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(fileOffset()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) readFailed_ = true;
      eof_ = true;
      return false;
    }
    consumedBefore_ += static_cast<uint64_t>(got);
    out += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void ChunkedInput::unread(size_t size) {
  if (size == 0) return;
  // The bytes handed back are read again from the file, with whatever was buffered after them.
  consumedBefore_ = consumedBefore_ + begin_ - size;
  begin_ = end_ = 0;
  eof_ = false;
}

size_t ChunkedInput::startReadAhead(size_t keep) {
  ahead_ = ReadAhead{};
  if (eof_ || fd_ < 0 || keep > capacity_ / 2) return 0;
  if (spareCapacity_ < capacity_) {
    spare_.reset(new char[capacity_]);  // not value-initialised: read into before it is looked at
    spareCapacity_ = capacity_;
  }
  ahead_.pending = true;
  ahead_.keep = keep;
  ahead_.offset = fileOffset();
  ahead_.size = spareCapacity_ - keep;
  const size_t threads = team_ == nullptr ? 1 : team_->size();
  ahead_.parts = std::clamp<size_t>(ahead_.size / kSharedReadBytes, 1, std::min(kMostSharedReads, size_t{threads}));
  ahead_.step = ahead_.size / ahead_.parts;
  return ahead_.parts;
}

void ChunkedInput::readAheadPart(size_t part) {
  const size_t from = part * ahead_.step;
  const size_t size = part + 1 == ahead_.parts ? ahead_.size - from : ahead_.step;
  ahead_.got[part] = readFully(fd_, spare_.get() + ahead_.keep + from, size, ahead_.offset + from);
}

void ChunkedInput::settleReadAhead() {
  ahead_.pending = false;
  // Dropped when the caller left other bytes than planned (an element that ended inside the
  // window): the next read fetches them again.
  if (available() != ahead_.keep || ahead_.offset != fileOffset()) return;
  size_t read = 0;
  for (size_t i = 0; i < ahead_.parts; ++i) {
    const size_t size = i + 1 == ahead_.parts ? ahead_.size - i * ahead_.step : ahead_.step;
    if (ahead_.got[i] < 0) {
      readFailed_ = eof_ = true;
      break;
    }
    read += static_cast<size_t>(ahead_.got[i]);
    if (static_cast<size_t>(ahead_.got[i]) < size) break;  // the end of the file is there
  }
  if (readFailed_) return;
  std::memcpy(spare_.get(), data(), ahead_.keep);
  consumedBefore_ += begin_;
  std::swap(buffer_, spare_);
  std::swap(capacity_, spareCapacity_);
  begin_ = 0;
  end_ = ahead_.keep + read;
}

}  // namespace mdal::ply
