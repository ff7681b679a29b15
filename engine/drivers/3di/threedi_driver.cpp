/*
 * Connects 3Di result files to the driver interface. The class holds no state of its own: its
 * overrides forward to the functions of the 3Di reader, and the factory at the end is the way to
 * get an instance.
 */
#include "drivers/3di/threedi_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/3di/threedi_reader.hpp"

namespace mdal {

namespace {

class ThreeDiDriver final : public Driver {
 public:
  ThreeDiDriver() : Driver(DriverInfo{"3Di", "3Di Results", "results_3di.nc", kReadMesh, -1, "", ""}) {}

  bool canReadMesh(const std::string &file) const override { return canReadThreeDi(file); }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &meshName) const override {
    return readThreeDiMesh(file, meshName);
  }
  std::string buildUri(const std::string &file) const override { return threeDiMeshUris(file); }
};

}  // namespace

std::unique_ptr<Driver> createThreeDiDriver() { return std::make_unique<ThreeDiDriver>(); }

}  // namespace mdal
