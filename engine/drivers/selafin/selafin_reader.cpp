#include "drivers/selafin/selafin_reader.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "core/value_source.hpp"
#include "drivers/selafin/selafin_file.hpp"
#include "drivers/selafin/selafin_names.hpp"
#include "util/huge_pages.hpp"

namespace mdal {

namespace {

using selafin::GroupPlan;
using selafin::SelafinFault;
using selafin::SelafinFile;

constexpr const char *kDriver = "SELAFIN";
// Geometry records are read in pieces of this many values, so no second copy of them is held.
constexpr size_t kGeometryChunk = size_t{1} << 17;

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
    for (size_t k = first; k < first + count; ++k)
      out[k - first] = (k % 2 == 0 ? xs_ : ys_)[k / 2 - firstItem];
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

// The arrays are filled by appending, not sized first: sizing would write every byte of them
// once more before the file's values land.
void readConnectivity(const SelafinFile &file, Mesh &mesh) {
  const selafin::SelafinHeader &h = file.header();
  if (h.elementCount * h.verticesPerElement > static_cast<uint64_t>(INT_MAX))
    fail("the connectivity holds more vertex numbers than this engine can index");
  const size_t elements = static_cast<size_t>(h.elementCount);
  const int perElement = static_cast<int>(h.verticesPerElement);
  mesh.faceOffsets.reserve(elements + 1);
  adviseHugePages(mesh.faceOffsets);
  {
    // Built a piece at a time in a small buffer and appended with a plain copy.
    std::vector<int> offsets(std::min(kGeometryChunk, elements));
    for (size_t first = 1; first <= elements; first += offsets.size()) {
      const size_t count = std::min(offsets.size(), elements + 1 - first);
      for (size_t i = 0; i < count; ++i) offsets[i] = static_cast<int>(first + i) * perElement;
      mesh.faceOffsets.insert(mesh.faceOffsets.end(), offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(count));
    }
  }
  const size_t total = elements * static_cast<size_t>(perElement);
  mesh.faceIndices.reserve(total);
  adviseHugePages(mesh.faceIndices);
  const uint32_t vertices = static_cast<uint32_t>(h.vertexCount);
  std::vector<int32_t> chunk(std::min(kGeometryChunk, total));
  std::string message;
  for (size_t done = 0; done < total; done += kGeometryChunk) {
    const size_t count = std::min(kGeometryChunk, total - done);
    if (!file.readInts(h.connectivityOffset + 4 * done, count, chunk.data(), message))
      fail("cannot read the connectivity: " + message);
    // Vertex numbers are 1-based; one outside 1..NPOIN would send readers of the mesh outside
    // its vertices.
    bool outside = false;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t position = static_cast<uint32_t>(chunk[i]) - 1u;
      outside |= position >= vertices;
      chunk[i] = static_cast<int32_t>(position);
    }
    if (outside) {
      for (size_t i = 0; i < count; ++i)
        if (static_cast<uint32_t>(chunk[i]) >= vertices)
          fail("element " + std::to_string((done + i) / static_cast<size_t>(perElement) + 1) + " refers to vertex " +
               std::to_string(static_cast<int32_t>(static_cast<uint32_t>(chunk[i]) + 1u)) + " of " +
               std::to_string(vertices));
    }
    mesh.faceIndices.insert(mesh.faceIndices.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
  }
  mesh.faceVerticesMaximumCount = perElement;
}

void readCoordinates(const SelafinFile &file, Mesh &mesh) {
  const selafin::SelafinHeader &h = file.header();
  const size_t vertices = static_cast<size_t>(h.vertexCount);
  mesh.coordinates.reserve(3 * vertices);
  adviseHugePages(mesh.coordinates);
  // IPARAM(3) and IPARAM(4) shift the coordinates.
  const double xOrigin = static_cast<double>(h.parameters[2]), yOrigin = static_cast<double>(h.parameters[3]);
  std::vector<double> xs(std::min(kGeometryChunk, vertices)), ys(xs.size()), xyz(3 * xs.size());
  std::string message;
  for (size_t done = 0; done < vertices; done += kGeometryChunk) {
    const size_t count = std::min(kGeometryChunk, vertices - done);
    if (!file.readReals(h.xOffset + done * h.realSize, count, xs.data(), message) ||
        !file.readReals(h.yOffset + done * h.realSize, count, ys.data(), message))
      fail("cannot read the coordinates: " + message);
    for (size_t i = 0; i < count; ++i) {
      xyz[3 * i] = xs[i] + xOrigin;
      xyz[3 * i + 1] = ys[i] + yOrigin;
      xyz[3 * i + 2] = 0.0;
    }
    mesh.coordinates.insert(mesh.coordinates.end(), xyz.begin(), xyz.begin() + static_cast<std::ptrdiff_t>(3 * count));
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
      auto dataset = std::make_unique<SourcedDataset>(group.get(), std::move(source), vertices * (plan.isScalar ? 1 : 2));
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
