#include "drivers/hec2d/hec2d_driver.hpp"

#include <algorithm>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/hec2d/hec2d_geometry.hpp"
#include "drivers/hec2d/hec2d_results.hpp"

namespace mdal {

namespace {

// The cell elevations, shared with the water surface results that compare against them.
class SharedValuesDataset final : public Dataset {
 public:
  SharedValuesDataset(DatasetGroup *group, std::shared_ptr<const MeshArray<double>> values)
      : Dataset(group), shared_(std::move(values)) {}
  size_t valueStoreSize() const override { return shared_->size(); }
  double valueAt(size_t index) const override { return (*shared_)[index]; }
  bool copyValues(size_t first, size_t count, double *out) const override {
    std::copy_n(shared_->begin() + static_cast<std::ptrdiff_t>(first), count, out);
    return true;
  }

 private:
  std::shared_ptr<const MeshArray<double>> shared_;
};

std::unique_ptr<Mesh> loadHecRas(const std::string &file) {
  resetStatus();
  auto hdf = openHecRasFile(file);
  if (!hdf) {
    recordError(Err_UnknownFormat, kHec2dDriver, file + " is not a HEC-RAS HDF5 file");
    return nullptr;
  }
  auto mesh = std::make_unique<Mesh>(kHec2dDriver);
  mesh->uri = file;
  std::vector<FlowArea> areas;
  auto bed = std::make_shared<MeshArray<double>>();
  std::string error;
  if (!readHecRasGeometry(*hdf, *mesh, areas, *bed, error)) {
    recordError(Err_InvalidData, kHec2dDriver, error + " in " + file);
    return nullptr;
  }
  std::shared_ptr<const MeshArray<double>> bedElevations = bed;
  auto group = std::make_unique<DatasetGroup>(mesh.get(), kHec2dDriver, file, "Bed Elevation", DataOnFaces, true);
  Dataset *dataset = group->addDataset(std::make_unique<SharedValuesDataset>(group.get(), bedElevations));
  dataset->computeStatistics();
  group->computeStatistics();
  mesh->addGroup(std::move(group));
  if (hdf->root().hasGroup("Results")) addHecRasResults(hdf, file, areas, bedElevations, *mesh);
  return mesh;
}

class Hec2dDriver final : public Driver {
 public:
  Hec2dDriver() : Driver(DriverInfo{kHec2dDriver, "HEC-RAS 2D", "*.hdf", kReadMesh, -1, "", ""}) {}

  bool canReadMesh(const std::string &file) const override { return openHecRasFile(file) != nullptr; }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override { return loadHecRas(file); }
};

}  // namespace

std::unique_ptr<Driver> createHec2dDriver() { return std::make_unique<Hec2dDriver>(); }

}  // namespace mdal
