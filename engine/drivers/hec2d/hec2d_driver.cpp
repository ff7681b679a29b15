/*
 * Builds the mesh of a HEC-RAS file in a fixed order: geometry, then the "Bed Elevation" group,
 * then the result groups when the file has any. One object holding the cell elevations is shared
 * by the bed group and the results, so both use the same copy. A file that does not open or has
 * bad geometry gives null and a recorded error.
 */
#include "drivers/hec2d/hec2d_driver.hpp"

#include <algorithm>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/value_source.hpp"
#include "drivers/hec2d/hec2d_cell_elevations.hpp"
#include "drivers/hec2d/hec2d_geometry.hpp"
#include "drivers/hec2d/hec2d_results.hpp"

namespace mdal {

namespace {

// The "Bed Elevation" values: the cell elevations the water surface results share.
class CellElevationSource final : public ValueSource {
 public:
  explicit CellElevationSource(std::shared_ptr<const CellElevations> elevations) : elevations_(std::move(elevations)) {}
  bool readValues(size_t first, size_t count, double *out, std::string &message) const override {
    return elevations_->copy(first, count, out, message);
  }

 private:
  std::shared_ptr<const CellElevations> elevations_;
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
  std::vector<std::shared_ptr<const hdf5::DataSet>> elevationSets;
  std::string error;
  if (!readHecRasGeometry(*hdf, *mesh, areas, elevationSets, error)) {
    recordError(Err_InvalidData, kHec2dDriver, error + " in " + file);
    return nullptr;
  }
  // Made only after the geometry is read, when the face count covers every flow area; the
  // elevations must add up to that count.
  auto bedElevations = std::make_shared<const CellElevations>(std::move(elevationSets), mesh->faceCount());
  auto group = std::make_unique<DatasetGroup>(mesh.get(), kHec2dDriver, file, "Bed Elevation", DataOnFaces, true);
  Dataset *dataset = group->addDataset(std::make_unique<SourcedDataset>(
      group.get(), std::make_unique<CellElevationSource>(bedElevations), mesh->faceCount()));
  // The group owns the dataset; the pointer is used only before the group moves into the mesh.
  dataset->computeStatistics();
  group->computeStatistics();
  mesh->addGroup(std::move(group));
  // A file without results is still a complete mesh. The results get the shared file handle, as
  // their values are read from it later.
  if (hdf->root().hasGroup("Results")) addHecRasResults(hdf, file, areas, bedElevations, *mesh);
  return mesh;
}

class Hec2dDriver final : public Driver {
 public:
  Hec2dDriver() : Driver(DriverInfo{kHec2dDriver, "HEC-RAS 2D", "*.hdf", kReadMesh, -1, "", ""}) {}

  // Opens the file and checks its type attribute, just as load() does first; the extension plays
  // no part here.
  bool canReadMesh(const std::string &file) const override { return openHecRasFile(file) != nullptr; }
  // The second argument is not used: all flow areas go into one mesh.
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override { return loadHecRas(file); }
};

}  // namespace

std::unique_ptr<Driver> createHec2dDriver() { return std::make_unique<Hec2dDriver>(); }

}  // namespace mdal
