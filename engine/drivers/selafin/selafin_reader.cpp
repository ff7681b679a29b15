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
#include "drivers/selafin/selafin_bytes.hpp"
#include "drivers/selafin/selafin_file.hpp"
#include "drivers/selafin/selafin_geometry.hpp"
#include "drivers/selafin/selafin_names.hpp"

namespace mdal {

namespace {

using selafin::GroupPlan;
using selafin::SelafinFault;
using selafin::SelafinFile;

constexpr const char *kDriver = "SELAFIN";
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
    // The geometry stays in the file with the values, read when asked for (which also keeps the
    // mesh from being edited, as MDAL does not let it be); the connectivity is checked now.
    selafin::checkConnectivity(*selafin);
    mesh->setGeometrySource(selafin::geometrySource(selafin));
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
