// GDAL through its C API: initialised once, every call serialised, datasets owned by RAII handles,
// and GDAL's error messages caught where we call it, to become our statuses.
//
// One process-wide lock guards every call into GDAL: its drivers reach libraries (libnetcdf, the
// GRIB decoder) that are not thread-safe, and two threads may read two meshes at once. Take it with
// gdalLock() around each call or run of calls; GdalDataset's constructor and destructor take it
// themselves.
#pragma once

#include <gdal.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mdal {

// Registers GDAL's drivers on first use (std::call_once); cheap afterwards.
void ensureGdalRegistered();

// The lock of every GDAL call (recursive: a helper that locks may call another that locks).
std::unique_lock<std::recursive_mutex> gdalLock();

// While alive, GDAL's errors on this thread are caught instead of printed: failures are kept for
// the status message, everything is logged at debug level.
class GdalErrorCapture {
 public:
  GdalErrorCapture();
  ~GdalErrorCapture();
  GdalErrorCapture(const GdalErrorCapture &) = delete;
  GdalErrorCapture &operator=(const GdalErrorCapture &) = delete;

  // The last failure GDAL reported while the capture was alive ("" when none).
  const std::string &lastFailure() const { return lastFailure_; }

 private:
  static void CPL_STDCALL handler(CPLErr level, CPLErrorNum number, const char *message);
  std::string lastFailure_;
};

// An open GDAL dataset, closed when the last owner lets go (value sources share it with the mesh
// loader, so the file stays open while any dataset can still read from it).
class GdalDataset {
 public:
  // Opens `path` read-only, raster or vector as `kind` says (GDAL_OF_RASTER, GDAL_OF_VECTOR),
  // trying only the GDAL drivers listed (short names such as "netCDF", "GRIB", "GPKG"). Null, with
  // GDAL's reason in `error`, when none of them opens it.
  static std::shared_ptr<GdalDataset> open(const std::string &path, unsigned kind,
                                           const std::vector<std::string> &allowedDrivers, std::string &error);

  ~GdalDataset();
  GdalDataset(const GdalDataset &) = delete;
  GdalDataset &operator=(const GdalDataset &) = delete;

  GDALDatasetH handle() const { return handle_; }

 private:
  explicit GdalDataset(GDALDatasetH handle) : handle_(handle) {}
  GDALDatasetH handle_;
};

// A metadata list (CSL) of a dataset or band as key=value pairs, in GDAL's order. Call under
// gdalLock().
struct MetadataItem {
  std::string key;
  std::string value;
};
std::vector<MetadataItem> gdalMetadata(GDALMajorObjectH object, const char *domain = nullptr);
// The value of `key` (compared without case) in `items`, or "" when absent.
std::string metadataValue(const std::vector<MetadataItem> &items, const std::string &key);

}  // namespace mdal
