/*
 * Connects the MIKE 21 reader and writer to the engine's Driver interface. The driver keeps no
 * state of its own: detection, loading and saving each pass straight on to a free function, and
 * the second string argument of load and save is ignored.
 */
#include "drivers/mike21/mike21_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/mike21/mike21_reader.hpp"
#include "drivers/mike21/mike21_writer.hpp"

namespace mdal {

namespace {

DriverInfo mike21Info() {
  DriverInfo info;
  info.name = "Mike21";
  info.longName = "Mike21 Mesh File";
  info.filters = "*.mesh";
  info.capabilities = kReadMesh | kSaveMesh;
  // Matches the reader, which accepts elements of three or four vertices.
  info.faceVerticesMaximumCount = 4;
  info.saveMeshSuffix = "mesh";
  return info;
}

class Mike21Driver final : public Driver {
 public:
  Mike21Driver() : Driver(mike21Info()) {}

  bool canReadMesh(const std::string &file) const override { return looksLikeMike21(file); }
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override {
    return readMike21Mesh(file);
  }
  void save(const std::string &file, const std::string &, const Mesh &mesh) const override {
    writeMike21Mesh(file, mesh);
  }
};

}  // namespace

std::unique_ptr<Driver> createMike21Driver() { return std::make_unique<Mike21Driver>(); }

}  // namespace mdal
