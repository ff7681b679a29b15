/*
 * Turns the bands of a GDAL raster file into a mesh with dataset groups. load opens the file, asks
 * rastersOf for the rasters to use, picks one of their grids for the mesh, and passes the bands on
 * that grid to describeBand, which names and times them or leaves them out. The bands gathered in
 * RasterGroups are added once the mesh has been built from the grid. GDAL calls on the rasters are
 * made under gdalLock(), which the helpers here expect to be held already.
 */
#include "drivers/gdal/gdal_raster_driver.hpp"

#include <ogr_srs_api.h>

#include <climits>
#include <filesystem>
#include <optional>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/gdal/raster_grid.hpp"

namespace mdal {

namespace {

// Whether the WKT is a longitude/latitude system; call under gdalLock().
bool isGeographic(const std::string &wkt) {
  if (wkt.empty()) return false;
  OGRSpatialReferenceH reference = OSRNewSpatialReference(wkt.c_str());
  if (reference == nullptr) return false;
  const bool geographic = OSRIsGeographic(reference) != 0;
  OSRDestroySpatialReference(reference);
  return geographic;
}

// The grid of a raster; call under gdalLock().
RasterGrid gridOf(GDALDatasetH raster) {
  RasterGrid grid;
  grid.columns = GDALGetRasterXSize(raster);
  grid.rows = GDALGetRasterYSize(raster);
  double transform[6];
  // When GDAL has no transform, the grid keeps the one it was constructed with.
  if (GDALGetGeoTransform(raster, transform) == CE_None) std::copy(transform, transform + 6, grid.transform.begin());
  const char *projection = GDALGetProjectionRef(raster);
  grid.projection = projection ? projection : "";
  // Needs the projection set just above.
  grid.geographic = isGeographic(grid.projection);
  return grid;
}

}  // namespace

GdalRasterDriver::GdalRasterDriver(DriverInfo info, std::string gdalDriverName)
    : Driver(std::move(info)), gdalDriverName_(std::move(gdalDriverName)) {}

bool GdalRasterDriver::extensionPassesFilter(const std::string &file) const {
  // Only the file name is searched, so a dot in a folder does not count: data.v2/run has no
  // extension.
  const std::string fileName = std::filesystem::path(file).filename().string();
  const size_t dot = fileName.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
  return info().filters.find(extension) != std::string::npos;
}

bool GdalRasterDriver::canReadMesh(const std::string &file) const {
  // The cheap test on the name comes first, so GDAL opens only files that pass it.
  if (!extensionPassesFilter(file)) return false;
  std::string error;
  return GdalDataset::open(file, GDAL_OF_RASTER, {gdalDriverName_}, error) != nullptr;
}

std::vector<std::shared_ptr<GdalDataset>> GdalRasterDriver::rastersOf(const std::shared_ptr<GdalDataset> &file) const {
  return {file};
}

std::unique_ptr<Mesh> GdalRasterDriver::load(const std::string &file, const std::string &) const {
  resetStatus();
  std::string error;
  std::shared_ptr<GdalDataset> opened = GdalDataset::open(file, GDAL_OF_RASTER, {gdalDriverName_}, error);
  if (!opened) {
    recordError(Err_UnknownFormat, name(), error);
    return nullptr;
  }

  // The first raster with a projection sets the grid (the first raster with bands when none has
  // one); rasters on another grid or in another projection cannot share the mesh.
  std::vector<std::shared_ptr<GdalDataset>> rasters = rastersOf(opened);
  RasterGrid grid;
  RasterGroups groups;
  {
    // Taken only after rastersOf has returned, because an override may take the lock itself, as
    // the netCDF one does.
    auto lock = gdalLock();
    GdalErrorCapture capture;
    std::vector<RasterGrid> grids;
    std::optional<size_t> defining;
    for (const std::shared_ptr<GdalDataset> &raster : rasters) {
      // A raster without bands still gets an entry, so that grids[i] belongs to rasters[i];
      // entries with 0 columns are skipped.
      grids.push_back(GDALGetRasterCount(raster->handle()) > 0 ? gridOf(raster->handle()) : RasterGrid{});
      const RasterGrid &candidate = grids.back();
      if (candidate.columns == 0) continue;
      // The choice moves at most once, from a raster without a projection to the first with one.
      // For projections "", "", A, B it goes from index 0 to 2 and stays there.
      if (!defining || (grids[*defining].projection.empty() && !candidate.projection.empty()))
        defining = grids.size() - 1;
    }
    if (defining) grid = grids[*defining];
    for (size_t i = 0; i < rasters.size() && defining; ++i) {
      if (grids[i].columns == 0) continue;
      // Projections are compared as text, so two spellings of one system count as different.
      if (!grid.sameGrid(grids[i]) || grid.projection != grids[i].projection) {
        logInfo("Driver: " + name() + ": a raster of " + file + " on another grid is left out");
        continue;
      }
      GDALDatasetH raster = rasters[i]->handle();
      const std::vector<MetadataItem> rasterMetadata = gdalMetadata(raster);
      // GDAL numbers bands from 1.
      for (int number = 1; number <= GDALGetRasterCount(raster); ++number) {
        std::string bandName;
        BandTime time;
        if (!describeBand(rasterMetadata, gdalMetadata(GDALGetRasterBand(raster, number)), bandName, time)) continue;
        // describeRasterBand calls GDAL without locking, so it has to stay inside this block.
        groups.addBand(bandName, time, describeRasterBand(rasters[i], number));
      }
    }
  }
  // Also reached when no raster has bands, since the loop above then does not run; this must
  // precede the size test, which would report another error.
  if (groups.empty()) {
    recordError(Err_InvalidData, name(), "Mesh does not have any valid dataset");
    return nullptr;
  }
  // The product is taken in long long because it can overflow an int: 50000 x 50000 is 2500000000,
  // above INT_MAX.
  if (grid.columns <= 0 || grid.rows <= 0 || static_cast<long long>(grid.columns) * grid.rows > INT_MAX) {
    recordError(Err_IncompatibleMesh, name(), "the raster of " + file + " has too many pixels for a mesh");
    return nullptr;
  }

  auto mesh = std::make_unique<Mesh>(name());
  mesh->uri = file;
  auto faces = std::make_shared<const GridFaces>(grid);
  // A tighter limit than the one on pixels: four times the face count must fit an int. A 30000 x
  // 30000 raster passes the first test, but its roughly 900 million faces exceed 536870911.
  if (faces->faceCount() > INT_MAX / 4) {
    recordError(Err_IncompatibleMesh, name(), "the raster of " + file + " has too many pixels for a mesh");
    return nullptr;
  }
  buildRasterMesh(grid, *faces, *mesh);
  groups.addTo(*mesh, name(), faces);
  return mesh;
}

}  // namespace mdal
