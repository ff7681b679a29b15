/*
 * Gives access to single time steps of a result file without loading the rest. Opening the file
 * compares its first byte count with the mesh's face count, which settles the byte order and the
 * fixed record size; after that the place of a record is plain arithmetic. A source turns its step
 * into one record, or into two for a vector, and converts only the faces a request touches. Each
 * read passes its own offset, so sources sharing a file do not depend on each other's position.
 */
#include "drivers/h2i/h2i_results.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "util/file_contents.hpp"
#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

uint32_t byteSwapped(uint32_t value) { return __builtin_bswap32(value); }

// Reads exactly `size` bytes at `offset`; false on a short read.
bool readAt(int descriptor, void *buffer, size_t size, uint64_t offset) {
  return readFully(descriptor, buffer, size, offset) == static_cast<ssize_t>(size);
}

}  // namespace

std::vector<double> parseH2iTimesteps(std::string_view text) {
  std::vector<double> seconds;
  LineReader lines(text);
  std::string_view line;
  std::vector<std::string_view> tokens;
  while (lines.next(line)) {
    splitTokens(line, tokens, " \t");
    // The index is not looked at: the order of the lines numbers the steps. "0 0" then "1 3600"
    // gives {0, 3600}.
    if (tokens.size() == 2) seconds.push_back(toDouble(tokens[1]));
  }
  return seconds;
}

std::shared_ptr<H2iResultFile> H2iResultFile::open(const std::string &path, size_t faceCount, std::string &error) {
  const int descriptor = openRegularFile(path);
  if (descriptor < 0) {
    error = "cannot open " + path;
    return nullptr;
  }
  // Owned from here, so every failure below closes it.
  std::shared_ptr<H2iResultFile> file(new H2iResultFile(descriptor, faceCount, false, 0));
  struct stat status;
  uint32_t count = 0;
  if (::fstat(descriptor, &status) != 0 || !readAt(descriptor, &count, sizeof count, 0)) {
    error = path + " holds no record";
    return nullptr;
  }
  const uint64_t expected = static_cast<uint64_t>(faceCount) * sizeof(double);
  // A count above UINT32_MAX cannot stand in the 4-byte marker, so such a mesh can match no file.
  if (expected > UINT32_MAX || (count != expected && byteSwapped(count) != expected)) {
    error = path + " does not hold one value per face (" + std::to_string(faceCount) + " faces)";
    return nullptr;
  }
  // With 1000 faces the count is 8000, or 0x00001F40. A file of the other byte order reads as
  // 0x401F0000, which matches only after swapping, so its values need swapping too.
  file->swapBytes_ = count != expected;
  // The division drops an unfinished last record: at 8008 bytes a record, 20000 bytes hold 2. The
  // record size includes both markers, so it is not 0 even for a mesh without faces.
  file->recordCount_ = static_cast<size_t>(static_cast<uint64_t>(status.st_size) / file->recordBytes());
  return file;
}

// The descriptor is valid here, since open() builds the object only after the file opened, and
// with copying deleted it is closed once.
H2iResultFile::~H2iResultFile() { ::close(descriptor_); }

// The caller keeps `first + count` within the face count. On false, `out` may already be partly
// written.
bool H2iResultFile::readRecord(size_t record, size_t first, size_t count, double *out, std::string &message) const {
  const uint64_t start = static_cast<uint64_t>(record) * recordBytes();
  uint32_t marker = 0;
  if (!readAt(descriptor_, &marker, sizeof marker, start) ||
      (swapBytes_ ? byteSwapped(marker) : marker) != faceCount_ * sizeof(double)) {
    message = "record " + std::to_string(record + 1) + " is missing or damaged";
    return false;
  }
  // The 4 skips the leading marker. With 1000 faces, record 2 starts at byte 16016 and its face 10
  // at 16016 + 4 + 80 = 16100.
  if (!readAt(descriptor_, out, count * sizeof(double), start + 4 + first * sizeof(double))) {
    message = "record " + std::to_string(record + 1) + " is cut short";
    return false;
  }
  if (swapBytes_) {
    for (size_t i = 0; i < count; ++i) {
      uint64_t bits;
      // The bytes are swapped as an integer, because in the wrong order they are no meaningful
      // double; memcpy does this without breaking the aliasing rules.
      std::memcpy(&bits, out + i, sizeof bits);
      bits = __builtin_bswap64(bits);
      std::memcpy(out + i, &bits, sizeof bits);
    }
  }
  return true;
}

bool H2iResultSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  if (!vector_) return file_->readRecord(step_, first, count, out, message);
  // Doubles [first, first + count) of the x, y pairs: read the faces they touch.
  const size_t firstFace = first / 2, endFace = (first + count + 1) / 2;
  const size_t faces = endFace - firstFace;
  std::vector<double> magnitude(faces), direction(faces);
  if (!file_->readRecord(2 * step_, firstFace, faces, magnitude.data(), message) ||
      !file_->readRecord(2 * step_ + 1, firstFace, faces, direction.data(), message))
    return false;
  for (size_t i = 0; i < count; ++i) {
    const size_t item = first + i;
    const size_t face = item / 2 - firstFace;
    // The negated angle makes directions turn clockwise from the x axis: magnitude 2 with
    // direction pi/2 gives x = 0 and y = -2, up to rounding.
    const double angle = -direction[face];
    out[i] = magnitude[face] * (item % 2 == 0 ? std::cos(angle) : std::sin(angle));
  }
  return true;
}

}  // namespace mdal
