/*
 * Offers the XDMF reader as a driver that only reads datasets onto a mesh already loaded; both
 * overrides pass straight on to the functions that recognise and read the file.
 */
#include "drivers/xdmf/xdmf_driver.hpp"

#include "drivers/xdmf/xdmf_layout.hpp"
#include "drivers/xdmf/xdmf_reader.hpp"

namespace mdal {

namespace {

class XdmfDriver final : public Driver {
 public:
  XdmfDriver() : Driver(DriverInfo{kXdmfDriver, "XDMF", "*.xdmf;;*.xmf", kReadDatasets, -1, "", ""}) {}

  bool canReadDatasets(const std::string &file) const override { return looksLikeXdmf(file); }
  void loadDatasets(const std::string &file, Mesh &mesh) const override { readXdmfDatasets(file, mesh); }
};

}  // namespace

std::unique_ptr<Driver> createXdmfDriver() { return std::make_unique<XdmfDriver>(); }

}  // namespace mdal
