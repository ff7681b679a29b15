/*
 * Gives callers a netCDF file at a temporary path that takes the target's place only on commit.
 * Both factories check the path first, then put a file on it, either empty or copied from the
 * target, and return null with the reason in error when a step fails. Callers write through file()
 * and finish with commit; a replacement dropped before that leaves the target as it was.
 */
#include "io/netcdf_replacement.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mdal {

namespace {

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
  // A short write only clears ok; the loop reads on, so both streams are closed on the one path
  // out.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    if (std::fwrite(buffer.data(), 1, n, out) != n) ok = false;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // fclose flushes what stdio still buffers, so a full disk may show only here.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) error = "could not copy " + from;
  return ok;
}

}  // namespace

std::unique_ptr<NetcdfReplacement> NetcdfReplacement::create(const std::string &target, std::string &error) {
  std::unique_ptr<NetcdfReplacement> replacement(new NetcdfReplacement(target));
  if (!replacement->path_.isReady()) {
    error = replacement->path_.problem();
    return nullptr;
  }
  replacement->file_ = NetcdfFile::create(replacement->path_.temporaryPath(), error);
  if (!replacement->file_) return nullptr;
  return replacement;
}

std::unique_ptr<NetcdfReplacement> NetcdfReplacement::edit(const std::string &target, std::string &error) {
  std::unique_ptr<NetcdfReplacement> replacement(new NetcdfReplacement(target));
  if (!replacement->path_.isReady()) {
    error = replacement->path_.problem();
    return nullptr;
  }
  const std::string &temporary = replacement->path_.temporaryPath();
  if (!copyFile(target, temporary, error)) return nullptr;
  replacement->file_ = NetcdfFile::open(temporary, error, true);
  if (!replacement->file_) return nullptr;
  return replacement;
}

bool NetcdfReplacement::commit(std::string &error) {
  // The rename waits for a successful close, since the library may hold data back until then.
  if (!file_ || !file_->close(error)) return false;
  if (!path_.commit()) {
    error = "could not replace " + target_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace mdal
