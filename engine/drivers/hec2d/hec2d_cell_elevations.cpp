#include "drivers/hec2d/hec2d_cell_elevations.hpp"

#include "drivers/common/hdf5_mesh_rows.hpp"
#include "util/huge_pages.hpp"
#include "util/task_team.hpp"

namespace mdal {

namespace {

// A dataset of another shape than 1-D (as many numbers, the load checked) is read whole.
bool appendEvery(const hdf5::DataSet &dataset, MeshArray<double> &values) {
  auto every = dataset.readDoubles();
  if (!every) return false;
  values.insert(values.end(), every->begin(), every->end());
  return true;
}

}  // namespace

// What a mesh without cells points its elevations at: never read, but not null.
constexpr double kNoCell = 0.0;

const double *CellElevations::values(std::string &message) const {
  if (ready_.load(std::memory_order_acquire)) return values_.empty() ? &kNoCell : values_.data();
  // The library lock first, and it alone: a reader that reads ahead may call here holding it
  // already, and one order for every caller keeps two of them from waiting on each other.
  std::lock_guard<std::recursive_mutex> lock(hdf5::libraryMutex());
  if (!ready_.load(std::memory_order_relaxed) && !failed_) {
    failed_ = !read(failure_);
    ready_.store(!failed_, std::memory_order_release);
  }
  if (failed_) {
    message = failure_;
    return nullptr;
  }
  return values_.empty() ? &kNoCell : values_.data();
}

bool CellElevations::read(std::string &message) const {
  values_.reserve(cellCount_);
  adviseHugePages(values_);
  // On this thread alone: helpers would wait for the library lock this thread holds.
  TaskTeam team(1);
  for (const auto &area : areas_) {
    auto shape = area->shape();
    const bool read = shape && shape->size() == 1 ? appendValueRows(*area, values_, team) : appendEvery(*area, values_);
    if (!read) {
      message = "HDF5 could not read the cells' minimum elevations";
      MeshArray<double>().swap(values_);
      return false;
    }
  }
  if (values_.size() != cellCount_) {
    message = "the cells' minimum elevations do not give one per cell";
    MeshArray<double>().swap(values_);
    return false;
  }
  return true;
}

}  // namespace mdal
