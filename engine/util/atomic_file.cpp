#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mdal {
namespace {

std::string directoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a chain of symlinks ends at (which need not exist yet); "" for a loop.
std::string followLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length < 0) return path;
    std::string link(buffer.data(), static_cast<size_t>(length));
    path = link.front() == '/' ? link : directoryOf(path) + "/" + link;
  }
  return "";
}

// A saved file should get the permissions a plain fopen would give it, or keep those of the file
// it replaces.
mode_t permissionsFor(const std::string &target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A short hidden name beside the target, so targets of 255 bytes (legal on Linux) save too.
int createNamedTemporary(const std::string &path, std::string &name) {
  std::string pattern = directoryOf(path) + "/.zv" + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd >= 0) name = buffer.data();
  return fd;
}

bool syncDirectoryOf(const std::string &path) {
  const int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Renames `temporary` over `path` and makes the rename durable.
bool replaceWith(const std::string &temporary, const std::string &path) {
  if (::rename(temporary.c_str(), path.c_str()) != 0) return false;
  (void)syncDirectoryOf(path);  // the new file is in place whether or not the folder syncs
  return true;
}

}  // namespace

SaveTarget checkSaveTarget(const std::string &target) {
  SaveTarget result;
  if (target.empty()) {
    result.reason = "no file name given";
    return result;
  }
  result.path = followLinks(target);
  if (result.path.empty()) {
    result.reason = "too many levels of symbolic links in " + target;
    return result;
  }
  struct stat info {};
  if (::stat(result.path.c_str(), &info) != 0) {
    result.allowed = true;  // a new file: the folder decides when the temporary file is made
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.reason = target + " is not a regular file";
  } else if ((info.st_mode & S_IWUSR) == 0) {
    result.reason = target + " is read-only";
  } else if (::access(result.path.c_str(), W_OK) != 0) {
    result.reason = target + " may not be written";
  } else {
    result.allowed = true;
  }
  return result;
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  const SaveTarget checked = checkSaveTarget(target_);
  if (!checked.allowed) {
    problem_ = checked.reason;
    return;
  }
  path_ = checked.path;
  const mode_t mode = permissionsFor(path_);
  int fd = -1;
#ifdef O_TMPFILE
  // Unnamed until commit: a killed save leaves nothing behind. Linking it in later goes through
  // /proc, so without /proc the named fallback is used from the start.
  if (::access("/proc/self/fd", X_OK) == 0)
    fd = ::open(directoryOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#endif
  if (fd < 0) fd = createNamedTemporary(path_, temporary_);
  if (fd < 0) {
    problem_ = "cannot create a file beside " + target_ + ": " + std::strerror(errno);
    return;
  }
  (void)::fchmod(fd, mode);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    problem_ = "cannot write " + target_;
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

AtomicFile::~AtomicFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
}

void AtomicFile::write(const void *data, size_t size) {
  if (file_ == nullptr || failed_ || size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

void AtomicFile::writeAt(uint64_t offset, const void *data, size_t size) {
  if (file_ == nullptr || failed_ || size == 0) return;
  if (std::fflush(file_) != 0 || offset > static_cast<uint64_t>(INT64_MAX) - size) {
    failed_ = true;
    return;
  }
  const auto *bytes = static_cast<const unsigned char *>(data);
  while (size > 0) {
    const ssize_t written = ::pwrite(::fileno(file_), bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      return;
    }
    bytes += written;
    offset += static_cast<uint64_t>(written);
    size -= static_cast<size_t>(written);
  }
}

bool AtomicFile::commit() {
  if (file_ == nullptr) return false;
  bool ok = !failed_ && std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  if (ok && temporary_.empty()) {
    // An unnamed file gets a short name beside the target for the moment of the rename: link()
    // cannot replace an existing file.
    const std::string procPath = "/proc/self/fd/" + std::to_string(::fileno(file_));
    for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
      std::string candidate = directoryOf(path_) + "/.zv" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
      if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
        temporary_ = std::move(candidate);
      else if (errno != EEXIST)
        break;
    }
    ok = !temporary_.empty();
  }
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (ok) ok = replaceWith(temporary_, path_);
  if (!ok && !temporary_.empty()) ::unlink(temporary_.c_str());
  return ok;
}

AtomicPath::AtomicPath(std::string target) {
  const SaveTarget checked = checkSaveTarget(target);
  if (!checked.allowed) {
    problem_ = checked.reason;
    return;
  }
  path_ = checked.path;
  const int fd = createNamedTemporary(path_, temporary_);
  if (fd < 0) {
    problem_ = "cannot create a file beside " + target + ": " + std::strerror(errno);
    return;
  }
  (void)::fchmod(fd, permissionsFor(path_));
  ::close(fd);
}

AtomicPath::~AtomicPath() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool AtomicPath::commit() {
  if (temporary_.empty()) return false;
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (ok) ok = replaceWith(temporary_, path_);
  if (ok) temporary_.clear();
  return ok;
}

}  // namespace mdal
