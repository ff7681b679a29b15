// Chunked reading of a PLY file: a bounded window over the file instead of the whole file in
// memory, so a large mesh costs its arrays and not its text as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace mdal {
class TaskTeam;
}

namespace mdal::ply {

class ChunkedInput {
 public:
  ChunkedInput() = default;
  ~ChunkedInput();
  ChunkedInput(const ChunkedInput &) = delete;
  ChunkedInput &operator=(const ChunkedInput &) = delete;

  // False when the file cannot be opened for reading (directories included).
  bool open(const std::string &path);

  // Makes at least `size` bytes available at data() unless the file ends first; returns the
  // number of bytes available (may be less than `size` only at the end of the file).
  size_t fill(size_t size);
  const char *data() const { return buffer_.get() + begin_; }
  size_t available() const { return end_ - begin_; }
  void consume(size_t size) { begin_ += size; }

  // The next line without its '\n' (and without a '\r' before it); false at the end of the file.
  // The view stays valid until the next call on this object. A line longer than `maxLength` is
  // cut after maxLength + 1 bytes (the rest stays unread), so a caller can refuse it without
  // buffering the whole file.
  bool nextLine(std::string_view &line, size_t maxLength = SIZE_MAX);

  // Copies `size` bytes into `destination`, reading large blocks straight from the file.
  bool readInto(void *destination, size_t size);
  // Hands back the last `size` bytes readInto() copied out, to be read again (nothing may have
  // been filled since).
  void unread(size_t size);

  // Lets the team's threads read the parts of a large fill at once (null: the calling thread
  // reads alone). Copying the text out of the system's cache is a fair share of parsing it, and
  // the threads would otherwise wait through it window after window.
  void readWith(TaskTeam *team) { team_ = team; }

  // Reading ahead while a team parses the window: startReadAhead(keep) plans to read the file's
  // bytes after the buffered ones into a second buffer, after room for the `keep` buffered bytes
  // the caller will leave unconsumed (the window's unfinished last line), and returns in how many
  // parts; the caller runs readAheadPart(0 .. parts-1) among the tasks of its batch. The next
  // call on this object takes the bytes read in: when the caller left exactly `keep` bytes, they
  // and the read-ahead become the window, with no read of its own; otherwise the read-ahead is
  // dropped and the bytes read again.
  size_t startReadAhead(size_t keep);
  void readAheadPart(size_t part);

  // Bytes not consumed yet, counting those still in the file.
  uint64_t remaining() const { return fileSize_ - consumedBefore_ - begin_; }
  bool readFailed() const { return readFailed_; }

 private:
  void compact();
  void reserve(size_t capacity);
  size_t readMore();
  // The file's next bytes from `offset` into [to, to + size), across the team when there are
  // many: the bytes read (fewer only at the end of the file), or -1 after a failed read.
  ssize_t readAt(char *to, size_t size, uint64_t offset);
  // Where the bytes after the buffered ones start in the file.
  uint64_t fileOffset() const { return consumedBefore_ + end_; }
  // Makes the read-ahead the window, or drops it (see startReadAhead).
  void settleReadAhead();

  struct ReadAhead {
    bool pending = false;
    size_t keep = 0;      // room at the front of the spare buffer
    uint64_t offset = 0;  // file offset of the first byte read ahead
    size_t parts = 0, step = 0, size = 0;
    ssize_t got[64] = {};
  };

  int fd_ = -1;
  TaskTeam *team_ = nullptr;
  uint64_t fileSize_ = 0;
  uint64_t consumedBefore_ = 0;  // file bytes dropped from the front of the buffer
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  std::unique_ptr<char[]> spare_;  // the read-ahead's buffer, swapped with buffer_ when taken
  size_t spareCapacity_ = 0;
  ReadAhead ahead_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool readFailed_ = false;
};

}  // namespace mdal::ply
