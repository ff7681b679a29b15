// An open SELAFIN (TELEMAC Serafin) file: its layout, worked out from the header with bounded
// reads, and the reads of its records that come later.
//
// The file is a sequence of Fortran records (a 4-byte length, the payload, the length again), in
// either byte order, with reals of 4 (SERAFIN) or 8 (SERAFIND) bytes. Every length and count is
// checked against the file's size before it is used, in 64-bit arithmetic that cannot overflow,
// so a damaged header ends in a status, never in a read past the file or a huge allocation.
// Reads are pread() calls on the descriptor the file keeps open: a file another program cuts
// short while a mesh uses it gives a failed read, not a signal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mdal.h"

namespace mdal::selafin {

// A malformed file: the status to record and why.
struct SelafinFault {
  MDAL_Status status;
  std::string message;
};

struct SelafinHeader {
  bool bigEndian = true;
  size_t realSize = 4;                     // 4 or 8
  std::string title;                       // 80 characters: title and format tag
  std::vector<std::string> variableNames;  // 32 characters each: name and unit
  std::array<int32_t, 10> parameters{};    // IPARAM
  bool hasDate = false;
  std::array<int32_t, 6> date{};  // year, month, day, hour, minute, second
  uint64_t elementCount = 0;
  uint64_t vertexCount = 0;
  uint64_t verticesPerElement = 0;
  // Payload positions of the geometry records.
  uint64_t connectivityOffset = 0;
  uint64_t xOffset = 0;
  uint64_t yOffset = 0;
  uint64_t firstStepOffset = 0;  // the record of the first time step's time
};

class SelafinFile {
 public:
  // Opens the file and reads its header up to the Y coordinates; with `withTimeSteps` also the
  // time of every step. Throws SelafinFault when the file is not one or is damaged.
  static std::shared_ptr<const SelafinFile> open(const std::string &path, bool withTimeSteps);
  ~SelafinFile();
  SelafinFile(const SelafinFile &) = delete;
  SelafinFile &operator=(const SelafinFile &) = delete;

  const std::string &path() const { return path_; }
  const SelafinHeader &header() const { return header_; }
  uint64_t fileSize() const { return fileSize_; }
  // Times of the steps in seconds, in file order.
  const std::vector<double> &stepTimes() const { return stepTimes_; }
  size_t stepCount() const { return stepTimes_.size(); }
  // Bytes of one time step: its time record and one record per variable.
  uint64_t stepSize() const { return stepSize_; }
  // Payload position of variable `variable` at step `step`.
  uint64_t valuesOffset(size_t step, size_t variable) const;

  // Reads `count` reals at payload position `offset` as doubles. False, with `message` set, when
  // the file no longer holds them.
  bool readReals(uint64_t offset, size_t count, double *out, std::string &message) const;
  // Raw 4-byte integers at `offset`, in host order.
  bool readInts(uint64_t offset, size_t count, int32_t *out, std::string &message) const;
  // Checks the record whose payload starts at `offset` holds `payloadBytes` (both length fields).
  bool checkRecord(uint64_t offset, uint64_t payloadBytes, std::string &message) const;
  // The bytes [offset, offset + size) as they are in the file.
  bool readBytes(uint64_t offset, size_t size, void *out, std::string &message) const;

 private:
  SelafinFile(std::string path, int fd, uint64_t size);
  void parseHeader();
  void parseTimeSteps();

  std::string path_;
  int fd_;
  uint64_t fileSize_;
  SelafinHeader header_;
  uint64_t stepSize_ = 0;
  std::vector<double> stepTimes_;

  // Read-ahead of the values records: MDAL_D_data asks for blocks of a thousand values, and one
  // read per block would cost a system call per few kilobytes. Two slots, so the x and y records
  // of a vector read in turns do not evict each other.
  struct ReadAhead {
    uint64_t offset = 0;
    std::vector<unsigned char> bytes;
  };
  mutable std::mutex readAheadMutex_;
  mutable std::array<ReadAhead, 2> readAhead_;
  mutable size_t nextSlot_ = 0;
};

}  // namespace mdal::selafin
