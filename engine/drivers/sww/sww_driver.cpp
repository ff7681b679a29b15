/*
 * Offers NetCDF files with a number_of_points dimension as a read-only mesh driver, passing the
 * probe and the load straight to the reader; the second argument of load is ignored.
 */
#include "drivers/sww/sww_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/sww/sww_reader.hpp"

namespace mdal {

namespace {

class SwwDriver final : public Driver {
 public:
  SwwDriver() : Driver(DriverInfo{"SWW", "AnuGA", "*.sww", kReadMesh, -1, "", ""}) {}

  bool canReadMesh(const std::string &file) const override { return canReadSww(file); }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override { return readSwwMesh(file); }
};

}  // namespace

std::unique_ptr<Driver> createSwwDriver() { return std::make_unique<SwwDriver>(); }

}  // namespace mdal
