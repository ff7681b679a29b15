// Feeds arbitrary bytes to the XDMF reader as the XML of a results file over a fixed HDF5 file of
// cell values (values.h5 beside it), loading them onto a mesh of three triangles, and to the
// parser of XDMF Functions; everything loaded is read back, so a fault shows as a sanitizer report.
#include <string>
#include <vector>

#include "drivers/xdmf/xdmf_function.hpp"
#include "fuzz_support.hpp"
#include "io/hdf5_file.hpp"

namespace {

// values.h5: /RESULTS/0 and /RESULTS/1, 3 x 3 doubles each, and a 1-D /CellsAll/BottomEl.
void writeValuesOnce() {
  static const bool written = [] {
    auto file = mdal::hdf5::File::create(zorvane_fuzz::scratchPath("values.h5"));
    if (!file) return false;
    const mdal::hdf5::Group root = file->root();
    auto results = root.createGroup("RESULTS");
    auto cells = root.createGroup("CellsAll");
    const std::vector<double> values{1, 10, 20, 2, 30, 40, 0, 0, 0};
    for (const char *name : {"0", "1"})
      if (auto set = results->createDoubleDataSet(name, {3, 3})) set->write(values.data());
    if (auto set = cells->createDoubleDataSet("BottomEl", {3})) set->write(values.data());
    return file->flush();
  }();
  (void)written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  writeValuesOnce();
  static zorvane_fuzz::MeshPtr mesh = [] {
    zorvane_fuzz::MeshPtr triangles(MDAL_CreateMesh(MDAL_driverFromName("2DM")));
    double xyz[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    int sizes[] = {3, 3, 3}, indices[] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    MDAL_M_addVertices(triangles.get(), 4, xyz);
    MDAL_M_addFaces(triangles.get(), 3, sizes, indices);
    return triangles;
  }();
  zorvane_fuzz::loadDatasetsInput(mesh.get(), data, size, "input.xmf");
  // Groups of earlier inputs are dropped, so memory stays flat over a long run.
  while (MDAL_M_datasetGroupCount(mesh.get()) > 0) MDAL_M_RemoveDatasetGroup(mesh.get(), 0);

  std::string error;
  const std::string text(reinterpret_cast<const char *>(data), size);
  if (auto function = mdal::XdmfFunction::parse(text, 3, error)) {
    const double operands[] = {1.5, -2, 0};
    for (size_t c = 0; c < function->components(); ++c) (void)function->evaluate(c, operands);
  }
  return 0;
}
