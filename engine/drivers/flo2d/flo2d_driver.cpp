/*
 * Connects the FLO-2D readers to the driver interface. Every entry point that takes a mesh file
 * looks up the project in its folder again, so the driver keeps no state between calls. Loading
 * picks the channel or the grid by mesh name; only the grid gets results attached here, from HDF5
 * if present and otherwise from the text outputs.
 */
#include "drivers/flo2d/flo2d_driver.hpp"

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/flo2d/flo2d_channel.hpp"
#include "drivers/flo2d/flo2d_grid.hpp"
#include "drivers/flo2d/flo2d_hdf5_results.hpp"
#include "drivers/flo2d/flo2d_project.hpp"
#include "drivers/flo2d/flo2d_text_results.hpp"

namespace mdal {

namespace {

constexpr const char *kMesh1d = "mesh1d";
constexpr const char *kMesh2d = "mesh2d";

std::unique_ptr<Mesh> fail(MDAL_Status status, const std::string &message) {
  recordError(status, kFlo2dDriver, message);
  return nullptr;
}

// The grid comes first because the results are sized by its faces and the text reader needs its
// elevations to turn depths into water levels.
std::unique_ptr<Mesh> load2d(const Flo2dProject &project, const std::string &file) {
  std::vector<Flo2dCell> cells;
  std::vector<double> elevations;
  auto mesh = readFlo2dGrid(project, file, cells, elevations);
  if (!mesh) return nullptr;
  const std::string hdf5Results = project.file("TIMDEP.HDF5");
  // TIMDEP.HDF5 replaces the text outputs entirely. Variables it cannot use leave the mesh loaded
  // with a status recorded, whereas an error in a text output discards the mesh.
  if (isFlo2dResultsFile(hdf5Results)) {
    readFlo2dHdf5Results(hdf5Results, *mesh);
  } else if (!readFlo2dTextResults(project, file, elevations, *mesh)) {
    return nullptr;
  }
  return mesh;
}

class Flo2dDriver final : public Driver {
 public:
  Flo2dDriver()
      : Driver(DriverInfo{kFlo2dDriver, "Flo2D", "*.nc;;*.DAT;;*.OUT",
                          kReadMesh | kReadDatasets | kWriteDatasetsOnFaces, -1, "", ""}) {}

  bool canReadMesh(const std::string &file) const override {
    const Flo2dProject project = findFlo2dProject(file);
    return project.has2d || project.has1d;
  }

  // A folder with both parts and the file "a/CADPTS.DAT" gives
  // FLO2D:"a/CADPTS.DAT":mesh1d;;FLO2D:"a/CADPTS.DAT":mesh2d. With neither part the URI has no
  // mesh name.
  std::string buildUri(const std::string &file) const override {
    const Flo2dProject project = findFlo2dProject(file);
    const std::string base = std::string(kFlo2dDriver) + ":\"" + file + "\"";
    std::string uris;
    if (project.has1d) uris = base + ":" + kMesh1d;
    if (project.has2d) uris += (uris.empty() ? "" : ";;") + base + ":" + kMesh2d;
    return uris.empty() ? base : uris;
  }

  std::unique_ptr<Mesh> load(const std::string &file, const std::string &meshName) const override {
    resetStatus();
    const Flo2dProject project = findFlo2dProject(file);
    // An empty name means the grid when there is one, otherwise the channel. If the folder has
    // neither, the channel branch is taken and reports the missing files.
    const bool want2d = meshName == kMesh2d || (meshName.empty() && project.has2d);
    const bool want1d = meshName == kMesh1d || (meshName.empty() && !project.has2d);
    if (!want2d && !want1d) return fail(Err_IncompatibleMesh, "No mesh with name " + meshName + " in " + file);
    if (want2d) {
      if (!project.has2d) return fail(Err_UnknownFormat, "CADPTS.DAT or FPLAIN.DAT is missing beside " + file);
      return load2d(project, file);
    }
    if (!project.has1d)
      return fail(Err_UnknownFormat, "CADPTS.DAT, CHAN.DAT or CHANBANK.DAT is missing beside " + file);
    return readFlo2dChannel(project, file);
  }

  bool canReadDatasets(const std::string &file) const override { return isFlo2dResultsFile(file); }
  void loadDatasets(const std::string &file, Mesh &mesh) const override {
    resetStatus();
    readFlo2dHdf5Results(file, mesh);
  }
  bool persist(DatasetGroup &group) const override { return writeFlo2dGroup(group); }
};

}  // namespace

std::unique_ptr<Driver> createFlo2dDriver() { return std::make_unique<Flo2dDriver>(); }

}  // namespace mdal
