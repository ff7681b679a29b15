// libFuzzer target of the H2I reader: the input is a project description, a NUL byte, then the
// bytes of a result file. The description is parsed alone, then written as metadata.json beside a
// GeoPackage of three cells (made once), a time-steps file and the result file ("r.dat"), loaded
// through the C API and read back through every accessor; the result bytes are also read record
// by record as a scalar and as a vector on the three faces.
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "drivers/h2i/h2i_project.hpp"
#include "drivers/h2i/h2i_results.hpp"
#include "fuzz_support.hpp"
#include "io/gdal_dataset.hpp"

namespace {

void writeCells(const std::string &path) {
  mdal::ensureGdalRegistered();
  auto lock = mdal::gdalLock();
  GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GPKG"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!dataset) return;
  OGRLayerH layer = GDALDatasetCreateLayer(dataset, "cells", nullptr, wkbPolygon, nullptr);
  OGRFieldDefnH field = OGR_Fld_Create("number", OFTInteger);
  (void)OGR_L_CreateField(layer, field, TRUE);
  OGR_Fld_Destroy(field);
  const char *cells[] = {"POLYGON ((0 0,1 0,1 1,0 1,0 0))", "POLYGON ((1 0,2 0,2 1,1 1,1 0))",
                         "POLYGON ((0 1,1 1,0 2,0 1))"};
  for (int i = 0; i < 3; ++i) {
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldInteger(feature, 0, i + 1);
    std::string wkt = cells[i];
    char *text = wkt.data();
    OGRGeometryH geometry = nullptr;
    OGR_G_CreateFromWkt(&text, nullptr, &geometry);
    OGR_F_SetGeometryDirectly(feature, geometry);
    (void)OGR_L_CreateFeature(layer, feature);
    OGR_F_Destroy(feature);
  }
  GDALClose(dataset);
}

void readRecords(const std::string &path) {
  std::string error;
  std::shared_ptr<mdal::H2iResultFile> file = mdal::H2iResultFile::open(path, 3, error);
  if (!file) return;
  double values[6];
  std::string message;
  for (size_t step = 0; step < std::min<size_t>(file->recordCount(), 64); ++step) {
    mdal::H2iResultSource(file, step, false).readValues(0, 3, values, message);
    mdal::H2iResultSource(file, step / 2, true).readValues(1, 5, values, message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool prepared = [] {
    writeCells(zorvane_fuzz::scratchPath("cells.gpkg"));
    zorvane_fuzz::writeFile(zorvane_fuzz::scratchPath("steps.asc"), reinterpret_cast<const uint8_t *>("0 0\n1 60\n"),
                            9);
    return true;
  }();
  (void)prepared;
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::string_view json = input.substr(0, split);
  const std::string_view results = split < input.size() ? input.substr(split + 1) : std::string_view();

  std::string error;
  (void)mdal::parseH2iProject(json, error);
  (void)mdal::parseH2iTimesteps(json);
  const std::string resultFile = zorvane_fuzz::scratchPath("r.dat");
  zorvane_fuzz::writeFile(resultFile, reinterpret_cast<const uint8_t *>(results.data()), results.size());
  readRecords(resultFile);
  zorvane_fuzz::loadMeshInput(reinterpret_cast<const uint8_t *>(json.data()), json.size(), "H2I", "metadata.json");
  return 0;
}
