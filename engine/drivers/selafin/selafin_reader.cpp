#include "drivers/selafin/selafin_reader.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "core/value_source.hpp"
#include "drivers/selafin/append_generated.hpp"
#include "drivers/selafin/selafin_bytes.hpp"
#include "drivers/selafin/selafin_file.hpp"
#include "drivers/selafin/selafin_names.hpp"
#include "util/huge_pages.hpp"

namespace mdal {

namespace {

using selafin::GroupPlan;
using selafin::SelafinFault;
using selafin::SelafinFile;

constexpr const char *kDriver = "SELAFIN";
// Geometry records are read in pieces of this many values: small enough to stay in cache
// between the read and the decoding.
constexpr size_t kGeometryChunk = size_t{1} << 15;

// The values of one group at one time step, read from the open file when asked for. A vector's
// x and y live in two records; the source interleaves them.
class VariableSource final : public ValueSource {
 public:
  VariableSource(std::shared_ptr<const SelafinFile> file, size_t step, const GroupPlan &plan)
      : file_(std::move(file)),
        xOffset_(offsetOf(step, plan.xVariable)),
        yOffset_(plan.isScalar ? kNone : offsetOf(step, plan.yVariable)),
        isScalar_(plan.isScalar) {}

  // Called under the dataset's lock, so the scratch buffers and the check flag need no more.
  bool readValues(size_t first, size_t count, double *out, std::string &message) const override {
    if (!recordsChecked_ && !checkRecords(message)) return false;
    if (isScalar_) return readComponent(xOffset_, first, count, out, message);
    const size_t firstItem = first / 2;
    const size_t items = (first + count + 1) / 2 - firstItem;
    xs_.resize(items);
    ys_.resize(items);
    if (!readComponent(xOffset_, firstItem, items, xs_.data(), message) ||
        !readComponent(yOffset_, firstItem, items, ys_.data(), message))
      return false;
    for (size_t k = first; k < first + count; ++k) out[k - first] = (k % 2 == 0 ? xs_ : ys_)[k / 2 - firstItem];
    return true;
  }

 private:
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

  uint64_t offsetOf(size_t step, int variable) const {
    return variable < 0 ? kNone : file_->valuesOffset(step, static_cast<size_t>(variable));
  }

  // A component the file does not have reads as no data.
  bool readComponent(uint64_t offset, size_t first, size_t count, double *out, std::string &message) const {
    if (offset == kNone) {
      std::fill_n(out, count, std::numeric_limits<double>::quiet_NaN());
      return true;
    }
    return file_->readReals(offset + first * file_->header().realSize, count, out, message);
  }

  // The length fields around the records, checked on the first read: they were not read when
  // the file was opened, so that opening costs nothing per time step beyond its time.
  bool checkRecords(std::string &message) const {
    const uint64_t bytes = file_->header().vertexCount * file_->header().realSize;
    for (uint64_t offset : {xOffset_, yOffset_})
      if (offset != kNone && !file_->checkRecord(offset, bytes, message)) return false;
    recordsChecked_ = true;
    return true;
  }

  std::shared_ptr<const SelafinFile> file_;
  uint64_t xOffset_;
  uint64_t yOffset_;
  bool isScalar_;
  mutable bool recordsChecked_ = false;
  mutable std::vector<double> xs_, ys_;
};

[[noreturn]] void fail(const std::string &message) { throw SelafinFault{Err_UnknownFormat, message}; }

// The geometry records are read a piece at a time into a small buffer that stays in cache, each
// piece is decoded there in one pass, then appended to the mesh's arrays with a plain copy: the
// arrays are written once (reserved, never value-initialised first), no record is held whole,
// and the buffers are not zero-filled either.
std::unique_ptr<unsigned char[]> scratch(size_t bytes) {
  return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]);
}

// Where the compiler can build a second copy for AVX2 and pick it at load time, the loops that
// turn whole records around get it: without SSSE3 a byte swap is not vectorised at all. Not in the
// sanitizer builds: the copy is picked by a resolver that runs while the program is being linked
// in, before the sanitizer's runtime is ready, and under ThreadSanitizer that resolver crashes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define SELAFIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SELAFIN_VECTOR_CLONES
#endif

// Turns `count` 1-based vertex numbers, as the file has them, into 0-based indices in place;
// returns the largest index as unsigned (a number of 0 or below wraps to a large one).
template <bool kSwap>
uint32_t toVertexIndices(uint32_t *__restrict values, size_t count) {
  uint32_t highest = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t value = values[i];
    if constexpr (kSwap) value = __builtin_bswap32(value);
    const uint32_t position = value - 1u;
    highest = std::max(highest, position);
    values[i] = position;
  }
  return highest;
}
SELAFIN_VECTOR_CLONES uint32_t swappedToVertexIndices(uint32_t *values, size_t count) {
  return toVertexIndices<true>(values, count);
}
SELAFIN_VECTOR_CLONES uint32_t nativeToVertexIndices(uint32_t *values, size_t count) {
  return toVertexIndices<false>(values, count);
}

void readConnectivity(const SelafinFile &file, Mesh &mesh) {
  const selafin::SelafinHeader &h = file.header();
  if (h.elementCount * h.verticesPerElement > static_cast<uint64_t>(INT_MAX))
    fail("the connectivity holds more vertex numbers than this engine can index");
  const size_t elements = static_cast<size_t>(h.elementCount);
  const int perElement = static_cast<int>(h.verticesPerElement);
  mesh.faceOffsets.reserve(elements + 1);
  adviseHugePages(mesh.faceOffsets);
  // Every element has NDP vertices; the total was checked to fit in an int. Generated straight
  // into the array (see append_generated.hpp).
  selafin::appendGenerated(mesh.faceOffsets, elements,
                           [perElement](size_t i) { return static_cast<int>(i + 1) * perElement; });

  const size_t total = elements * static_cast<size_t>(perElement);
  mesh.faceIndices.reserve(total);
  adviseHugePages(mesh.faceIndices);
  const uint32_t vertices = static_cast<uint32_t>(h.vertexCount);
  const bool swap = h.bigEndian != selafin::hostIsBigEndian();
  std::unique_ptr<uint32_t[]> chunk(new uint32_t[std::min(kGeometryChunk, total)]);
  std::string message;
  for (size_t done = 0; done < total; done += kGeometryChunk) {
    const size_t count = std::min(kGeometryChunk, total - done);
    if (!file.readBytes(h.connectivityOffset + 4 * done, 4 * count, chunk.get(), message))
      fail("cannot read the connectivity: " + message);
    const uint32_t highest =
        swap ? swappedToVertexIndices(chunk.get(), count) : nativeToVertexIndices(chunk.get(), count);
    // One outside 1..NPOIN would send readers of the mesh outside its vertices.
    if (count > 0 && highest >= vertices) {
      for (size_t i = 0; i < count; ++i)
        if (chunk[i] >= vertices)
          fail("element " + std::to_string((done + i) / static_cast<size_t>(perElement) + 1) + " refers to vertex " +
               std::to_string(static_cast<int32_t>(chunk[i] + 1u)) + " of " + std::to_string(vertices));
    }
    const auto *indices = reinterpret_cast<const int *>(chunk.get());
    mesh.faceIndices.insert(mesh.faceIndices.end(), indices, indices + count);
  }
  mesh.faceVerticesMaximumCount = perElement;
}

// x, y, 0 for `count` vertices from pieces of the X and Y records, into `xyz`.
template <size_t kRealSize, bool kSwap>
void toCoordinates(const unsigned char *__restrict xs, const unsigned char *__restrict ys, size_t count, double xOrigin,
                   double yOrigin, double *__restrict xyz) {
  for (size_t i = 0; i < count; ++i) {
    xyz[3 * i] = selafin::decodeReal<kRealSize, kSwap>(xs + kRealSize * i) + xOrigin;
    xyz[3 * i + 1] = selafin::decodeReal<kRealSize, kSwap>(ys + kRealSize * i) + yOrigin;
    xyz[3 * i + 2] = 0.0;
  }
}
using CoordinateDecoder = void (*)(const unsigned char *, const unsigned char *, size_t, double, double, double *);
SELAFIN_VECTOR_CLONES void swappedDoublesToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                                       double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<8, true>(xs, ys, count, xOrigin, yOrigin, xyz);
}
SELAFIN_VECTOR_CLONES void nativeDoublesToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                                      double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<8, false>(xs, ys, count, xOrigin, yOrigin, xyz);
}
SELAFIN_VECTOR_CLONES void swappedFloatsToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                                      double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<4, true>(xs, ys, count, xOrigin, yOrigin, xyz);
}
SELAFIN_VECTOR_CLONES void nativeFloatsToCoordinates(const unsigned char *xs, const unsigned char *ys, size_t count,
                                                     double xOrigin, double yOrigin, double *xyz) {
  toCoordinates<4, false>(xs, ys, count, xOrigin, yOrigin, xyz);
}

void readCoordinates(const SelafinFile &file, Mesh &mesh) {
  const selafin::SelafinHeader &h = file.header();
  const size_t vertices = static_cast<size_t>(h.vertexCount);
  mesh.coordinates.reserve(3 * vertices);
  adviseHugePages(mesh.coordinates);
  // IPARAM(3) and IPARAM(4) shift the coordinates.
  const double xOrigin = static_cast<double>(h.parameters[2]), yOrigin = static_cast<double>(h.parameters[3]);
  const bool swap = h.bigEndian != selafin::hostIsBigEndian();
  const CoordinateDecoder decode = h.realSize == 8 ? (swap ? swappedDoublesToCoordinates : nativeDoublesToCoordinates)
                                                   : (swap ? swappedFloatsToCoordinates : nativeFloatsToCoordinates);
  // The raw pieces and the decoded one together stay within a core's cache.
  const size_t piece = std::min(kGeometryChunk / 2, vertices);
  const auto raw = scratch(2 * h.realSize * piece);
  unsigned char *xs = raw.get(), *ys = raw.get() + h.realSize * piece;
  std::unique_ptr<double[]> xyz(new double[3 * piece]);
  std::string message;
  for (size_t done = 0; done < vertices; done += piece) {
    const size_t count = std::min(piece, vertices - done);
    if (!file.readBytes(h.xOffset + done * h.realSize, count * h.realSize, xs, message) ||
        !file.readBytes(h.yOffset + done * h.realSize, count * h.realSize, ys, message))
      fail("cannot read the coordinates: " + message);
    decode(xs, ys, count, xOrigin, yOrigin, xyz.get());
    mesh.coordinates.insert(mesh.coordinates.end(), xyz.get(), xyz.get() + 3 * count);
  }
}

DateTime referenceTimeOf(const selafin::SelafinHeader &h) {
  if (!h.hasDate) return DateTime();
  const auto &d = h.date;
  return DateTime::fromGregorian(d[0], d[1], d[2], d[3], d[4], d[5]);
}

// The groups of the file's variables, appended to the mesh; their URI is `uri`.
void addGroups(const std::shared_ptr<const SelafinFile> &file, Mesh &mesh, const std::string &uri) {
  const selafin::SelafinHeader &h = file->header();
  const DateTime referenceTime = referenceTimeOf(h);
  const size_t vertices = static_cast<size_t>(h.vertexCount);
  std::vector<std::unique_ptr<DatasetGroup>> groups;
  for (const GroupPlan &plan : selafin::planGroups(h.variableNames)) {
    auto group = std::make_unique<DatasetGroup>(&mesh, kDriver, uri, plan.name, DataOnVertices, plan.isScalar);
    group->referenceTime = referenceTime;
    for (size_t step = 0; step < file->stepCount(); ++step) {
      auto source = std::make_unique<VariableSource>(file, step, plan);
      auto dataset =
          std::make_unique<SourcedDataset>(group.get(), std::move(source), vertices * (plan.isScalar ? 1 : 2));
      dataset->timeMs = toMilliseconds(file->stepTimes()[step], TimeUnit::Seconds);
      dataset->computeStatistics();
      group->addDataset(std::move(dataset));
    }
    group->computeStatistics();
    groups.push_back(std::move(group));
  }
  for (auto &group : groups) mesh.addGroup(std::move(group));
}

// Runs `read`; a fault or running out of memory is recorded and ends it.
template <typename Read>
bool recordFaults(const std::string &file, Read &&read) {
  try {
    read();
    return true;
  } catch (const SelafinFault &fault) {
    recordError(fault.status, kDriver, fault.message);
  } catch (const std::bad_alloc &) {
    recordError(Err_NotEnoughMemory, kDriver, "Not enough memory to read " + file);
  }
  return false;
}

}  // namespace

bool looksLikeSelafin(const std::string &file) {
  try {
    SelafinFile::open(file, false);
    return true;
  } catch (const SelafinFault &) {
  } catch (const std::bad_alloc &) {
  }
  return false;
}

std::unique_ptr<Mesh> readSelafinMesh(const std::string &file) {
  resetStatus();
  std::unique_ptr<Mesh> mesh;
  const bool read = recordFaults(file, [&] {
    const std::shared_ptr<const SelafinFile> selafin = SelafinFile::open(file, true);
    mesh = std::make_unique<Mesh>(kDriver);
    mesh->uri = file;
    // The geometry belongs to the file the values stay in: MDAL does not let it be edited.
    mesh->editable = false;
    readConnectivity(*selafin, *mesh);
    readCoordinates(*selafin, *mesh);
    addGroups(selafin, *mesh, file);
  });
  return read ? std::move(mesh) : nullptr;
}

void readSelafinDatasets(const std::string &file, Mesh &mesh) {
  resetStatus();
  recordFaults(file, [&] {
    const std::shared_ptr<const SelafinFile> selafin = SelafinFile::open(file, true);
    if (selafin->header().vertexCount != mesh.vertexCount() || selafin->header().elementCount != mesh.faceCount())
      throw SelafinFault{Err_IncompatibleDataset, "Faces or vertices counts in the file are not the same"};
    // MDAL gives these groups the mesh's URI, not the file's.
    addGroups(selafin, mesh, mesh.uri);
  });
}

}  // namespace mdal
