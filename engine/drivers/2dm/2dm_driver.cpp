/*
 * Connects the 2DM reader and writer to the driver interface, describing the format in a
 * DriverInfo and passing load and save on to them.
 */
#include "drivers/2dm/2dm_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/2dm/2dm_reader.hpp"
#include "drivers/2dm/2dm_writer.hpp"
#include "util/file_contents.hpp"

namespace mdal {

namespace {

DriverInfo twoDmInfo() {
  DriverInfo info;
  info.name = "2DM";
  info.longName = "2DM Mesh File";
  info.filters = "*.2dm";
  info.capabilities = kReadMesh | kSaveMesh;
  // Matches the six-node E6T, the largest element the parser accepts.
  info.faceVerticesMaximumCount = 6;
  info.saveMeshSuffix = "2dm";
  return info;
}

class TwoDmDriver : public Driver {
 public:
  TwoDmDriver() : Driver(twoDmInfo()) {}

  bool canReadMesh(const std::string &file) const override {
    // Only the head of the file is read, and MESH2D must be its very first bytes: a leading blank
    // or comment line means no match.
    return readFileHead(file, kProbeBytes).starts_with("MESH2D");
  }

  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override {
    return readTwoDmMesh(file);
  }

  void save(const std::string &file, const std::string &, const Mesh &mesh) const override {
    writeTwoDmMesh(file, mesh);
  }
};

}  // namespace

std::unique_ptr<Driver> create2dmDriver() { return std::make_unique<TwoDmDriver>(); }

}  // namespace mdal
