/*
 * Describes the XMS_TIN format to the driver framework and leaves the parsing to readXmsTinMesh. A
 * file is claimed on its opening bytes alone, so one that starts with "TIN" can still be refused
 * by load.
 */
#include "drivers/xms_tin/xms_tin_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/xms_tin/xms_tin_reader.hpp"
#include "util/file_contents.hpp"

namespace mdal {

namespace {

DriverInfo xmsTinInfo() {
  DriverInfo info;
  info.name = "XMS_TIN";
  info.longName = "XMS Tin Mesh File";
  info.filters = "*.tin";
  info.capabilities = kReadMesh;
  info.faceVerticesMaximumCount = 3;
  return info;
}

class XmsTinDriver : public Driver {
 public:
  XmsTinDriver() : Driver(xmsTinInfo()) {}

  bool canReadMesh(const std::string &file) const override {
    return readFileHead(file, kProbeBytes).starts_with("TIN");
  }

  // The mesh name is ignored, as the file is read as a single mesh.
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override {
    return readXmsTinMesh(file);
  }
};

}  // namespace

std::unique_ptr<Driver> createXmsTinDriver() { return std::make_unique<XmsTinDriver>(); }

}  // namespace mdal
