// Writing a file so that a failed write never destroys the file it replaces: the data goes to a
// temporary file in the target's directory, which is renamed over the target on commit().
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace mdal {

class AtomicFile {
 public:
  explicit AtomicFile(std::string target);
  ~AtomicFile();  // discards the temporary file unless committed
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // Buffered writes; a failure is remembered and reported by commit().
  void write(const void *data, size_t size);
  void write(const std::string &text) { write(text.data(), text.size()); }
  // Flushes, syncs and renames over the target; false (and the target untouched) on any failure.
  bool commit();

  const std::string &target() const { return target_; }

 private:
  std::string target_;
  std::string temporary_;
  std::FILE *file_ = nullptr;
  bool failed_ = false;
};

}  // namespace mdal
