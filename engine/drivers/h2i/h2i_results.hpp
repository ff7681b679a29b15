// H2i result files and time steps.
//
// A result file holds one Fortran record per time step: a 4-byte byte count, that many bytes of
// doubles (one per face), the count again. Vectors have two records per step, the magnitude then
// the direction in radians. The byte order is the one in which the first count is right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value_source.hpp"

namespace mdal {

// Seconds of each time step from the text of the time-steps file: lines "<index> <seconds>"
// (exactly two tokens; other lines are skipped).
std::vector<double> parseH2iTimesteps(std::string_view text);

// A result file opened for reading; closed when the last dataset reading it goes.
class H2iResultFile {
 public:
  // Null, with the reason in `error`, when the file cannot be opened or its first record is not
  // one double per face in either byte order.
  static std::shared_ptr<H2iResultFile> open(const std::string &path, size_t faceCount, std::string &error);
  ~H2iResultFile();
  H2iResultFile(const H2iResultFile &) = delete;
  H2iResultFile &operator=(const H2iResultFile &) = delete;

  size_t faceCount() const { return faceCount_; }
  // Complete records the file holds.
  size_t recordCount() const { return recordCount_; }
  // Values [first, first + count) of record `record` into `out`; false with `message` when the
  // record is not there or its count is wrong (the file changed since it was opened).
  bool readRecord(size_t record, size_t first, size_t count, double *out, std::string &message) const;

 private:
  H2iResultFile(int descriptor, size_t faceCount, bool swapBytes, size_t recordCount)
      : descriptor_(descriptor), faceCount_(faceCount), swapBytes_(swapBytes), recordCount_(recordCount) {}
  size_t recordBytes() const { return faceCount_ * sizeof(double) + 8; }

  int descriptor_;
  size_t faceCount_;
  bool swapBytes_;
  size_t recordCount_;
};

// The values of one time step: a scalar record, or a magnitude and direction record pair turned
// into x = m cos(-d), y = m sin(-d).
class H2iResultSource final : public ValueSource {
 public:
  H2iResultSource(std::shared_ptr<const H2iResultFile> file, size_t step, bool vector)
      : file_(std::move(file)), step_(step), vector_(vector) {}

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override;

 private:
  std::shared_ptr<const H2iResultFile> file_;
  size_t step_;
  bool vector_;
};

}  // namespace mdal
