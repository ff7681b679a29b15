#include "io/netcdf_replacement.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mdal {

namespace {

std::string directoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh file name in the target's directory (the file exists, empty, with the permissions the
// target has or a plain create would give).
bool makeTemporary(const std::string &target, std::string &temporary, std::string &error) {
  std::string pattern = directoryOf(target) + "/." + baseNameOf(target) + ".tmpXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat existing {};
  mode_t mode;
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(fd, mode);
  ::close(fd);
  temporary = name.data();
  return true;
}

bool copyFile(const std::string &from, const std::string &to, std::string &error) {
  std::FILE *in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::FILE *out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) {
    error = std::strerror(errno);
    std::fclose(in);
    return false;
  }
  std::vector<char> buffer(size_t{1} << 20);
  bool ok = true;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    if (std::fwrite(buffer.data(), 1, n, out) != n) ok = false;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  if (!ok) error = "could not copy " + from;
  return ok;
}

}  // namespace

std::unique_ptr<NetcdfReplacement> NetcdfReplacement::create(const std::string &target, std::string &error) {
  std::string temporary;
  if (!makeTemporary(target, temporary, error)) return nullptr;
  std::unique_ptr<NetcdfReplacement> replacement(new NetcdfReplacement(target, temporary));
  replacement->file_ = NetcdfFile::create(temporary, error);
  if (!replacement->file_) return nullptr;
  return replacement;
}

std::unique_ptr<NetcdfReplacement> NetcdfReplacement::edit(const std::string &target, std::string &error) {
  std::string temporary;
  if (!makeTemporary(target, temporary, error)) return nullptr;
  std::unique_ptr<NetcdfReplacement> replacement(new NetcdfReplacement(target, temporary));
  if (!copyFile(target, temporary, error)) return nullptr;
  replacement->file_ = NetcdfFile::open(temporary, error, true);
  if (!replacement->file_) return nullptr;
  return replacement;
}

NetcdfReplacement::~NetcdfReplacement() {
  file_.reset();
  if (!committed_) ::unlink(temporary_.c_str());
}

bool NetcdfReplacement::commit(std::string &error) {
  if (!file_ || !file_->close(error)) return false;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace mdal
