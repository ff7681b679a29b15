/*
 * Describes the UGRID format to the driver layer and forwards its operations to the free functions
 * of the UGRID reader and writer. The driver object adds no state to the description it hands its
 * base class, so file paths and mesh names pass unchanged to the function that does the work.
 */
#include "drivers/ugrid/ugrid_driver.hpp"

#include <climits>

#include "core/mesh.hpp"
#include "drivers/ugrid/ugrid_reader.hpp"
#include "drivers/ugrid/ugrid_writer.hpp"

namespace mdal {

namespace {

DriverInfo ugridInfo() {
  DriverInfo info;
  info.name = "Ugrid";
  info.longName = "UGRID";
  info.filters = "*.nc";
  info.capabilities = kReadMesh | kSaveMesh | kWriteDatasetsOnVertices | kWriteDatasetsOnFaces;
  // INT_MAX sets no practical limit on polygon size; the reader takes the row width from the file.
  info.faceVerticesMaximumCount = INT_MAX;
  info.saveMeshSuffix = "nc";
  info.writeDatasetsSuffix = "nc";
  return info;
}

class UgridDriver final : public Driver {
 public:
  UgridDriver() : Driver(ugridInfo()) {}

  bool canReadMesh(const std::string &file) const override { return canReadUgrid(file); }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &meshName) const override {
    return readUgridMesh(file, meshName);
  }
  std::string buildUri(const std::string &file) const override { return ugridMeshUris(file); }
  void save(const std::string &file, const std::string &meshName, const Mesh &mesh) const override {
    writeUgridMesh(file, meshName, mesh);
  }
  bool persist(DatasetGroup &group) const override { return writeUgridGroup(group); }
};

}  // namespace

std::unique_ptr<Driver> createUgridDriver() { return std::make_unique<UgridDriver>(); }

}  // namespace mdal
