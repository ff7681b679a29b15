/*
 * Offers NetCDF files that have the TUFLOW FV dimensions as a read-only mesh driver, passing the
 * probe and the load straight to the reader; the second argument of load is ignored.
 */
#include "drivers/tuflowfv/tuflowfv_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/tuflowfv/tuflowfv_reader.hpp"

namespace mdal {

namespace {

class TuflowFvDriver final : public Driver {
 public:
  TuflowFvDriver() : Driver(DriverInfo{"TUFLOWFV", "TUFLOW FV", "*.nc", kReadMesh, -1, "", ""}) {}

  bool canReadMesh(const std::string &file) const override { return canReadTuflowFv(file); }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override {
    return readTuflowFvMesh(file);
  }
};

}  // namespace

std::unique_ptr<Driver> createTuflowFvDriver() { return std::make_unique<TuflowFvDriver>(); }

}  // namespace mdal
