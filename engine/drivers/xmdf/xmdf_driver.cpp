/*
 * Connects the XMDF readers to the Driver interface. Each override passes its work to the mesh
 * reader, the dataset reader or the shared file check, and no file is kept open between calls, so
 * a probe and the load after it each open the file.
 */
#include "drivers/xmdf/xmdf_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/xmdf/xmdf_dataset_reader.hpp"
#include "drivers/xmdf/xmdf_file.hpp"
#include "drivers/xmdf/xmdf_mesh_reader.hpp"

namespace mdal {

namespace {

class XmdfDriver final : public Driver {
 public:
  XmdfDriver()
      : Driver(DriverInfo{kXmdfDriver, "TUFLOW XMDF", "*.xmdf;;*.h5", kReadMesh | kReadDatasets, -1, "", ""}) {}

  bool canReadMesh(const std::string &file) const override {
    auto hdf = openXmdfFile(file);
    // One mesh settles the question, so the limit of 1 ends the walk early.
    return hdf && !xmdfMeshPaths(*hdf, 1).empty();
  }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &meshName) const override {
    return readXmdfMesh(file, meshName);
  }
  std::string buildUri(const std::string &file) const override { return xmdfMeshUris(file); }

  bool canReadDatasets(const std::string &file) const override { return openXmdfFile(file) != nullptr; }
  void loadDatasets(const std::string &file, Mesh &mesh) const override { readXmdfDatasets(file, mesh); }
};

}  // namespace

std::unique_ptr<Driver> createXmdfDriver() { return std::make_unique<XmdfDriver>(); }

}  // namespace mdal
