/*
 * Adapts the PLY reader and writer to the Driver interface. A signature check on the first bytes
 * claims a file, load passes the path to readMesh, and save and persist both end in writeMesh. The
 * class keeps no state of its own and is reached through createPlyDriver.
 */
#include "drivers/ply/ply_driver.hpp"

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "drivers/ply/ply_reader.hpp"
#include "drivers/ply/ply_writer.hpp"
#include "util/file_contents.hpp"

namespace mdal {
namespace {

class PlyDriver final : public Driver {
 public:
  PlyDriver()
      : Driver(DriverInfo{ply::kDriverName, "Stanford PLY Ascii Mesh File", "*.ply",
                          kReadMesh | kSaveMesh | kWriteDatasetsOnVertices | kWriteDatasetsOnFaces |
                              kWriteDatasetsOnVolumes | kWriteDatasetsOnEdges,
                          100, "ply", ""}) {}

  // Three bytes are enough to claim the file; the format line is judged later, when the header is
  // parsed.
  bool canReadMesh(const std::string &file) const override { return readFileHead(file, 3) == "ply"; }

  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override {
    return ply::readMesh(file);
  }

  void save(const std::string &file, const std::string &, const Mesh &mesh) const override {
    ply::writeMesh(mesh, file);
  }

  // PLY keeps every group in the mesh file, so storing one group rewrites the whole mesh.
  bool persist(DatasetGroup &group) const override {
    // A group without a mesh returns false before anything is written.
    const Mesh *mesh = group.mesh();
    return mesh != nullptr && ply::writeMesh(*mesh, group.uri);
  }
};

}  // namespace

std::unique_ptr<Driver> createPlyDriver() { return std::make_unique<PlyDriver>(); }

}  // namespace mdal
