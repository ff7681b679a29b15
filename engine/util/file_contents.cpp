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
  explicit Descriptor(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }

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
  if (!file.isOpen()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;

  std::string contents;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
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

bool fileExists(const std::string &path) { return Descriptor(path).isOpen(); }

std::string readFileHead(const std::string &path, size_t maxBytes) {
  Descriptor file(path);
  if (!file.isOpen()) return {};
  std::string head(maxBytes, '\0');
  const ssize_t got = readFully(file.get(), head.data(), maxBytes);
  if (got <= 0) return {};
  head.resize(static_cast<size_t>(got));
  return head;
}

}  // namespace mdal
