/*
 * Plugs the SELAFIN reader and writer into the engine's driver interface. Probing, loading and
 * saving are each passed on to a free function, and the class adds no state of its own, so
 * whatever a load must remember lives in the mesh it returns or fills. The mesh probe and the
 * dataset probe run the same test, because one file can hold both.
 */
#include "drivers/selafin/selafin_driver.hpp"

#include "core/mesh.hpp"
#include "drivers/selafin/selafin_reader.hpp"
#include "drivers/selafin/selafin_writer.hpp"

namespace mdal {

namespace {

DriverInfo selafinInfo() {
  DriverInfo info;
  info.name = "SELAFIN";
  info.longName = "Selafin File";
  info.filters = "*.slf;;*.ser;;*.geo;;*.res";
  info.capabilities = kReadMesh | kSaveMesh | kReadDatasets | kWriteDatasetsOnVertices;
  info.faceVerticesMaximumCount = 3;
  info.saveMeshSuffix = "slf";
  info.writeDatasetsSuffix = "slf";
  return info;
}

class SelafinDriver final : public Driver {
 public:
  SelafinDriver() : Driver(selafinInfo()) {}

  bool canReadMesh(const std::string &file) const override { return looksLikeSelafin(file); }
  // The second string goes unnamed because nothing here depends on it; the path alone selects what
  // is read.
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &) const override {
    return readSelafinMesh(file);
  }
  void save(const std::string &file, const std::string &, const Mesh &mesh) const override {
    writeSelafinMesh(file, mesh);
  }

  bool canReadDatasets(const std::string &file) const override { return looksLikeSelafin(file); }
  void loadDatasets(const std::string &file, Mesh &mesh) const override { readSelafinDatasets(file, mesh); }
  bool datasetsReadGeometry() const override { return false; }  // the counts only
  bool persist(DatasetGroup &group) const override { return writeSelafinGroup(group); }
};

}  // namespace

std::unique_ptr<Driver> createSelafinDriver() { return std::make_unique<SelafinDriver>(); }

}  // namespace mdal
