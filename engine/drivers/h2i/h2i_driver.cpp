/*
 * Plugs H2i projects into the driver interface. Recognising and loading a file are passed on to
 * the reader, and the driver itself keeps no state between calls.
 */
#include "drivers/h2i/h2i_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/h2i/h2i_reader.hpp"
#include "util/uri.hpp"

namespace mdal {

namespace {

class H2iDriver final : public Driver {
 public:
  H2iDriver() : Driver(DriverInfo{"H2I", "H2i Mesh File", "*.json", kReadMesh, 4, "", ""}) {}

  bool canReadMesh(const std::string &file) const override { return looksLikeH2iProject(file); }

  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override { return readH2iMesh(file); }

  // H2I:"file":<project name>
  std::string buildUri(const std::string &file) const override {
    // A project that cannot be read still yields a URI, with an empty mesh name; the reason is
    // dropped.
    std::string error;
    const std::optional<H2iProject> project = readH2iProject(file, error);
    return buildMeshUri(name(), file, project ? project->name : "");
  }
};

}  // namespace

std::unique_ptr<Driver> createH2iDriver() { return std::make_unique<H2iDriver>(); }

}  // namespace mdal
