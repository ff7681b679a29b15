// Saving a file so that a save never surprises: a failed or killed write never destroys the file
// it replaces, and a power cut leaves the old file or the new one.
//
// The data goes to an unnamed temporary file in the target's directory (O_TMPFILE where the file
// system allows it, else a short hidden name), which is synced, linked in and renamed over the
// target on commit(), and the directory is synced after the rename. Before anything is written the
// target is checked: a symlink is followed to the file it names (which is then replaced), and a
// target that is not a regular file, that the caller may not write, or that is marked read-only
// (no write bit for its owner, which the kernel would not enforce for root) is refused. A hard
// link is split by the rename: the other names keep the old content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mdal {

// Where a save to `target` writes, or why it must not.
struct SaveTarget {
  bool allowed = false;
  std::string path;    // `target` with symlinks followed
  std::string reason;  // why the save is refused
};
SaveTarget checkSaveTarget(const std::string &target);

class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();  // discards the temporary file unless committed
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // Why the file is not open (a refused target, a folder we cannot write in); "" when open.
  const std::string &problem() const { return problem_; }
  // Buffered writes; a failure is remembered and reported by commit().
  void write(const void *data, size_t size);
  void write(const std::string &text) { write(text.data(), text.size()); }
  // `size` bytes at byte `offset` of the file, past the buffer (which is flushed first): for
  // writers that know their layout and fill records out of order. Bytes never written before
  // the end read as zeros.
  void writeAt(uint64_t offset, const void *data, size_t size);
  // Flushes, syncs and renames over the target; false (and the target untouched) on any failure.
  bool commit();

  const std::string &target() const { return target_; }

 private:
  std::string target_;
  std::string path_;       // the target with symlinks followed
  std::string temporary_;  // the temporary file's name; "" while it is unnamed (O_TMPFILE)
  std::FILE *file_ = nullptr;
  std::string problem_;
  bool failed_ = false;
};

// The same guarantees for libraries that write a file by name themselves (netCDF, HDF5): they
// write `temporaryPath()`, a fresh name beside the target, and commit() syncs it and renames it
// over the target. Until then, and when the save is abandoned, the target is untouched and the
// temporary file is removed.
class AtomicPath {
 public:
  explicit AtomicPath(std::string target);
  ~AtomicPath();
  AtomicPath(const AtomicPath &) = delete;
  AtomicPath &operator=(const AtomicPath &) = delete;

  bool isReady() const { return !temporary_.empty(); }
  const std::string &problem() const { return problem_; }
  const std::string &temporaryPath() const { return temporary_; }
  bool commit();

 private:
  std::string path_;
  std::string temporary_;
  std::string problem_;
};

}  // namespace mdal
