#include "drivers/hec2d/hec2d_cell_elevations.hpp"

#include <algorithm>

#include "drivers/common/hdf5_mesh_rows.hpp"
#include "util/huge_pages.hpp"
#include "util/task_team.hpp"
#include "util/widen_floats.hpp"

namespace mdal {

namespace {

// A dataset of another shape than 1-D (as many numbers, the load checked) is read whole.
bool appendEvery(const hdf5::DataSet &dataset, MeshArray<double> &values) {
  auto every = dataset.readDoubles();
  if (!every) return false;
  values.insert(values.end(), every->begin(), every->end());
  return true;
}

// The float32 numbers of a dataset, whatever its shape, in one read straight into `values`: the
// file's own bytes, with no conversion. False when the dataset holds more than `room` numbers.
bool appendFloats(const hdf5::DataSet &dataset, size_t room, MeshArray<float> &values) {
  auto shape = dataset.shape();
  auto count = dataset.elementCount();
  if (!shape || !count || *count > room) return false;
  const size_t first = values.size();
  values.resize(first + *count);
  if (*count == 0) return true;
  const std::vector<hsize_t> start(shape->size(), 0);
  return dataset.read(start, *shape, values.data() + first);
}

// What a mesh without cells points its elevations at: never read, but not null.
constexpr float kNoFloatCell = 0.0f;
constexpr double kNoCell = 0.0;

}  // namespace

CellElevations::CellElevations(std::vector<std::shared_ptr<const hdf5::DataSet>> areas, size_t cellCount)
    : areas_(std::move(areas)),
      cellCount_(cellCount),
      float32_(std::all_of(areas_.begin(), areas_.end(), [](const auto &area) { return area->isFloat32(); })) {}

bool CellElevations::ready(std::string &message) const {
  if (ready_.load(std::memory_order_acquire)) return true;
  // The library lock first, and it alone: a reader that reads ahead may call here holding it
  // already, and one order for every caller keeps two of them from waiting on each other.
  std::lock_guard<std::recursive_mutex> lock(hdf5::libraryMutex());
  if (!ready_.load(std::memory_order_relaxed) && !failed_) {
    failed_ = !read(failure_);
    ready_.store(!failed_, std::memory_order_release);
  }
  if (failed_) message = failure_;
  return !failed_;
}

const float *CellElevations::floats(std::string &message) const {
  if (!float32_ || !ready(message)) return nullptr;
  return floats_.empty() ? &kNoFloatCell : floats_.data();
}

const double *CellElevations::doubles(std::string &message) const {
  if (float32_ || !ready(message)) return nullptr;
  return doubles_.empty() ? &kNoCell : doubles_.data();
}

bool CellElevations::copy(size_t first, size_t count, double *out, std::string &message) const {
  if (!ready(message)) return false;
  if (float32_)
    widenFloats(floats_.data() + first, count, out);
  else
    std::copy_n(doubles_.data() + first, count, out);
  return true;
}

bool CellElevations::read(std::string &message) const {
  bool read = true;
  if (float32_) {
    floats_.reserve(cellCount_);
    adviseHugePages(floats_);
    for (size_t i = 0; i < areas_.size() && read; ++i)
      read = appendFloats(*areas_[i], cellCount_ - floats_.size(), floats_);
  } else {
    doubles_.reserve(cellCount_);
    adviseHugePages(doubles_);
    // On this thread alone: helpers would wait for the library lock this thread holds.
    TaskTeam team(1);
    for (size_t i = 0; i < areas_.size() && read; ++i) {
      auto shape = areas_[i]->shape();
      read =
          shape && shape->size() == 1 ? appendValueRows(*areas_[i], doubles_, team) : appendEvery(*areas_[i], doubles_);
    }
  }
  if (!read) message = "HDF5 could not read the cells' minimum elevations";
  if (read && floats_.size() + doubles_.size() != cellCount_) {
    message = "the cells' minimum elevations do not give one per cell";
    read = false;
  }
  if (!read) {
    MeshArray<float>().swap(floats_);
    MeshArray<double>().swap(doubles_);
  }
  return read;
}

}  // namespace mdal
