#include "util/file_contents.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mdal {
namespace {

// Owns a POSIX descriptor for the duration of a read.
class Descriptor {
 public:
  // Non-blocking, so that opening a FIFO never waits for a writer.
  explicit Descriptor(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Only regular files are read: a FIFO or a device could block or never end.
  bool isRegularFile() const {
    struct stat info {};
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  }

 private:
  int fd_;
};

// Reads up to `size` bytes into `out`; returns the number read, or -1 on an error.
ssize_t readFully(int fd, char *out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::optional<std::string> readFileContents(const std::string &path) {
  Descriptor file(path);
  if (!file.isRegularFile()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::nullopt;

  std::string contents;
  if (info.st_size > 0) {
    contents.resize(static_cast<size_t>(info.st_size));
    const ssize_t got = readFully(file.get(), contents.data(), contents.size());
    if (got < 0) return std::nullopt;
    contents.resize(static_cast<size_t>(got));
    // The file may have grown since fstat; the tail is read below.
  }
  char chunk[65536];
  while (true) {
    const ssize_t got = readFully(file.get(), chunk, sizeof chunk);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    contents.append(chunk, static_cast<size_t>(got));
  }
  return contents;
}

ssize_t readFully(int fd, void *to, size_t size, uint64_t offset) {
  auto *bytes = static_cast<char *>(to);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

int openRegularFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool fileExists(const std::string &path) { return Descriptor(path).isOpen(); }

std::string readFileHead(const std::string &path, size_t maxBytes) {
  Descriptor file(path);
  if (!file.isRegularFile()) return {};
  std::string head(maxBytes, '\0');
  const ssize_t got = readFully(file.get(), head.data(), maxBytes);
  if (got <= 0) return {};
  head.resize(static_cast<size_t>(got));
  return head;
}

}  // namespace mdal
