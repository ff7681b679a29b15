#include "drivers/selafin/selafin_geometry.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/selafin/selafin_bytes.hpp"
#include "util/vector_clones.hpp"

namespace mdal::selafin {

namespace {

// Values read per system call: a window of the X and Y records, or of the connectivity, that
// stays in a core's cache between the read and the decoding. The C API iterators ask for a
// thousand vertices or faces at a time; the window serves a dozen such calls per read.
constexpr size_t kVertexWindow = size_t{1} << 14;
constexpr size_t kIndexWindow = size_t{1} << 15;

// The largest 0-based index of `count` 1-based vertex numbers as the file has them, as unsigned:
// a number of 0 or below wraps to a large one.
template <bool kSwap>
uint32_t highestIndex(const uint32_t *__restrict values, size_t count) {
  uint32_t highest = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t value = values[i];
    if constexpr (kSwap) value = __builtin_bswap32(value);
    highest = std::max(highest, value - 1u);
  }
  return highest;
}
VECTOR_CLONES uint32_t swappedHighestIndex(const uint32_t *values, size_t count) {
  return highestIndex<true>(values, count);
}
VECTOR_CLONES uint32_t nativeHighestIndex(const uint32_t *values, size_t count) {
  return highestIndex<false>(values, count);
}

// Turns `count` 1-based vertex numbers into 0-based indices in `out`; returns the largest as
// highestIndex does.
template <bool kSwap>
uint32_t toVertexIndices(const uint32_t *__restrict values, size_t count, uint32_t *__restrict out) {
  uint32_t highest = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t value = values[i];
    if constexpr (kSwap) value = __builtin_bswap32(value);
    const uint32_t position = value - 1u;
    highest = std::max(highest, position);
    out[i] = position;
  }
  return highest;
}
using IndexDecoder = uint32_t (*)(const uint32_t *, size_t, uint32_t *);
VECTOR_CLONES uint32_t swappedToVertexIndices(const uint32_t *values, size_t count, uint32_t *out) {
  return toVertexIndices<true>(values, count, out);
}
VECTOR_CLONES uint32_t nativeToVertexIndices(const uint32_t *values, size_t count, uint32_t *out) {
  return toVertexIndices<false>(values, count, out);
}

// x, y, 0 for `count` vertices from pieces of the X and Y records, into `xyz`.
template <size_t kRealSize, bool kSwap>
void toCoordinates(const unsigned char *__restrict xs, const unsigned char *__restrict ys, size_t count, double xOrigin,
                   double yOrigin, double *__restrict xyz) {
  for (size_t i = 0; i < count; ++i) {
    xyz[3 * i] = decodeReal<kRealSize, kSwap>(xs + kRealSize * i) + xOrigin;
    xyz[3 * i + 1] = decodeReal<kRealSize, kSwap>(ys + kRealSize * i) + yOrigin;
    xyz[3 * i + 2] = 0.0;
  }
}
using CoordinateDecoder = void (*)(const unsigned char *, const unsigned char *, size_t, double, double, double *);
VECTOR_CLONES void swappedDoublesToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                               double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<8, true>(xs, ys, count, xOrigin, yOrigin, xyz);
}
VECTOR_CLONES void nativeDoublesToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                              double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<8, false>(xs, ys, count, xOrigin, yOrigin, xyz);
}
VECTOR_CLONES void swappedFloatsToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                              double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<4, true>(xs, ys, count, xOrigin, yOrigin, xyz);
}
VECTOR_CLONES void nativeFloatsToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                             double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<4, false>(xs, ys, count, xOrigin, yOrigin, xyz);
}

bool swapsBytes(const SelafinHeader &h) { return h.bigEndian != hostIsBigEndian(); }

// Reads of one iterator: a window of each record it reads, refilled when a call leaves it. Most
// calls are served from the window; a call past it (or a large one) reads on in windows.
class SelafinGeometryReader final : public GeometryReader {
 public:
  explicit SelafinGeometryReader(std::shared_ptr<const SelafinFile> file) : file_(std::move(file)) {
    const SelafinHeader &h = file_->header();
    const bool swap = swapsBytes(h);
    decodeCoordinates_ = h.realSize == 8 ? (swap ? swappedDoublesToCoordinates : nativeDoublesToCoordinates)
                                         : (swap ? swappedFloatsToCoordinates : nativeFloatsToCoordinates);
    decodeIndices_ = swap ? swappedToVertexIndices : nativeToVertexIndices;
  }

  bool readVertices(size_t first, size_t count, double *xyz, std::string &message) override {
    const SelafinHeader &h = file_->header();
    // IPARAM(3) and IPARAM(4) shift the coordinates.
    const double xOrigin = static_cast<double>(h.parameters[2]), yOrigin = static_cast<double>(h.parameters[3]);
    while (count > 0) {
      if (first < vertexWindowFirst_ || first >= vertexWindowFirst_ + vertexWindowCount_) {
        if (!fillVertexWindow(first, message)) return false;
      }
      const size_t at = first - vertexWindowFirst_;
      const size_t piece = std::min(count, vertexWindowCount_ - at);
      const unsigned char *xs = coordinateBytes_.data() + at * h.realSize;
      decodeCoordinates_(xs, xs + kVertexWindow * h.realSize, piece, xOrigin, yOrigin, xyz);
      xyz += 3 * piece;
      first += piece;
      count -= piece;
    }
    return true;
  }

  bool readFaces(size_t first, size_t count, int *indices, std::string &message) override {
    const SelafinHeader &h = file_->header();
    const size_t perFace = static_cast<size_t>(h.verticesPerElement);
    size_t next = first * perFace, total = count * perFace;
    auto *out = reinterpret_cast<uint32_t *>(indices);
    while (total > 0) {
      if (next < indexWindowFirst_ || next >= indexWindowFirst_ + indexWindowCount_) {
        if (!fillIndexWindow(next, message)) return false;
      }
      const size_t at = next - indexWindowFirst_;
      const size_t piece = std::min(total, indexWindowCount_ - at);
      const uint32_t highest = decodeIndices_(indexBytes_.data() + at, piece, out);
      // Checked at load, but the file may have been rewritten since: an index outside the
      // vertices would send the caller outside its arrays.
      if (highest >= h.vertexCount) {
        message = "the connectivity refers to a vertex the file does not have (changed since it was opened?)";
        return false;
      }
      out += piece;
      next += piece;
      total -= piece;
    }
    return true;
  }

 private:
  bool fillVertexWindow(size_t first, std::string &message) {
    const SelafinHeader &h = file_->header();
    const size_t count = std::min<size_t>(kVertexWindow, static_cast<size_t>(h.vertexCount) - first);
    coordinateBytes_.resize(2 * kVertexWindow * h.realSize);
    unsigned char *xs = coordinateBytes_.data(), *ys = xs + kVertexWindow * h.realSize;
    vertexWindowCount_ = 0;
    if (!file_->readBytes(h.xOffset + first * h.realSize, count * h.realSize, xs, message) ||
        !file_->readBytes(h.yOffset + first * h.realSize, count * h.realSize, ys, message))
      return false;
    vertexWindowFirst_ = first;
    vertexWindowCount_ = count;
    return true;
  }

  bool fillIndexWindow(size_t first, std::string &message) {
    const SelafinHeader &h = file_->header();
    const size_t total = static_cast<size_t>(h.elementCount * h.verticesPerElement);
    const size_t count = std::min(kIndexWindow, total - first);
    indexBytes_.resize(kIndexWindow);
    indexWindowCount_ = 0;
    if (!file_->readBytes(h.connectivityOffset + 4 * first, 4 * count, indexBytes_.data(), message)) return false;
    indexWindowFirst_ = first;
    indexWindowCount_ = count;
    return true;
  }

  std::shared_ptr<const SelafinFile> file_;
  CoordinateDecoder decodeCoordinates_;
  IndexDecoder decodeIndices_;
  // X values of the window, then (at kVertexWindow reals) its Y values.
  std::vector<unsigned char> coordinateBytes_;
  size_t vertexWindowFirst_ = 0, vertexWindowCount_ = 0;
  std::vector<uint32_t> indexBytes_;  // as in the file
  size_t indexWindowFirst_ = 0, indexWindowCount_ = 0;
};

class SelafinGeometrySource final : public GeometrySource {
 public:
  explicit SelafinGeometrySource(std::shared_ptr<const SelafinFile> file)
      : GeometrySource(static_cast<size_t>(file->header().vertexCount),
                       static_cast<size_t>(file->header().elementCount),
                       static_cast<int>(file->header().verticesPerElement)),
        file_(std::move(file)) {}

  std::unique_ptr<GeometryReader> reader() const override { return std::make_unique<SelafinGeometryReader>(file_); }

 private:
  std::shared_ptr<const SelafinFile> file_;
};

}  // namespace

void checkConnectivity(const SelafinFile &file) {
  const SelafinHeader &h = file.header();
  if (h.elementCount * h.verticesPerElement > static_cast<uint64_t>(INT_MAX))
    throw SelafinFault{Err_UnknownFormat, "the connectivity holds more vertex numbers than this engine can index"};
  const size_t total = static_cast<size_t>(h.elementCount * h.verticesPerElement);
  const auto highestOf = swapsBytes(h) ? swappedHighestIndex : nativeHighestIndex;
  std::vector<uint32_t> window(std::min(kIndexWindow, total));
  std::string message;
  for (size_t done = 0; done < total; done += kIndexWindow) {
    const size_t count = std::min(kIndexWindow, total - done);
    if (!file.readBytes(h.connectivityOffset + 4 * done, 4 * count, window.data(), message))
      throw SelafinFault{Err_UnknownFormat, "cannot read the connectivity: " + message};
    // One outside 1..NPOIN would send readers of the mesh outside its vertices.
    if (highestOf(window.data(), count) < h.vertexCount) continue;
    for (size_t i = 0; i < count; ++i) {
      const auto number = static_cast<int32_t>(ordered32(window[i], h.bigEndian));
      if (number < 1 || static_cast<uint64_t>(number) > h.vertexCount)
        throw SelafinFault{Err_UnknownFormat, "element " + std::to_string((done + i) / h.verticesPerElement + 1) +
                                                  " refers to vertex " + std::to_string(number) + " of " +
                                                  std::to_string(h.vertexCount)};
    }
  }
}

std::unique_ptr<const GeometrySource> geometrySource(std::shared_ptr<const SelafinFile> file) {
  return std::make_unique<SelafinGeometrySource>(std::move(file));
}

}  // namespace mdal::selafin
