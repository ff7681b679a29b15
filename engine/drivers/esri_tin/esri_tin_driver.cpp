/*
 * Offers the TIN reader as a driver that only reads meshes. A path is accepted by the files found
 * in its folder, and load passes on the reader's null result after a failure.
 */
#include "drivers/esri_tin/esri_tin_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/esri_tin/esri_tin_reader.hpp"

namespace mdal {

namespace {

class EsriTinDriver final : public Driver {
 public:
  EsriTinDriver() : Driver(DriverInfo{"ESRI_TIN", "Esri TIN", "*.adf", kReadMesh, -1, "", ""}) {}

  bool canReadMesh(const std::string &file) const override { return looksLikeEsriTin(file); }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override { return readEsriTin(file); }
};

}  // namespace

std::unique_ptr<Driver> createEsriTinDriver() { return std::make_unique<EsriTinDriver>(); }

}  // namespace mdal
