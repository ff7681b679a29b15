/*
 * Supplies the netCDF side of the shared GDAL raster driver. rastersOf opens the subdatasets of a
 * file, or falls back to the file itself, and describeBand then builds a band's name and time
 * offset from the metadata GDAL attaches to the raster and the band.
 */
#include "drivers/gdal/netcdf_raster_driver.hpp"

#include <cpl_string.h>

#include "drivers/common/cf_time.hpp"
#include "drivers/gdal/gdal_raster_driver.hpp"
#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

// In lower case because it is compared with a lowered key; its length then cuts the original key,
// which keeps the dimension's own case.
constexpr std::string_view kDimensionPrefix = "netcdf_dim_";

class NetcdfRasterDriver final : public GdalRasterDriver {
 public:
  NetcdfRasterDriver()
      : GdalRasterDriver(DriverInfo{"NETCDF", "GDAL NetCDF", "*.nc", kReadMesh, -1, "", ""}, "netCDF") {}

 protected:
  // A file of several gridded variables opens as a list of subdatasets, one per variable.
  std::vector<std::shared_ptr<GdalDataset>> rastersOf(const std::shared_ptr<GdalDataset> &file) const override {
    std::vector<std::string> names;
    {
      auto lock = gdalLock();
      // GDAL lists a name and a description for each subdataset; only the name can be opened.
      for (const MetadataItem &item : gdalMetadata(file->handle(), "SUBDATASETS"))
        if (endsWith(toLower(item.key), "_name")) names.push_back(item.value);
    }
    if (names.empty()) return {file};
    std::vector<std::shared_ptr<GdalDataset>> rasters;
    for (const std::string &subdataset : names) {
      std::string error;
      // A subdataset that does not open is skipped and its error dropped. If none opens, the list
      // is empty and load reports that there is no valid dataset.
      if (auto raster = GdalDataset::open(subdataset, GDAL_OF_RASTER, {"netCDF"}, error)) rasters.push_back(raster);
    }
    return rasters;
  }

  // Name: the variable's long_name (else its name), then "_<dimension>:<value>" for each extra
  // dimension but time. Time: the band's time value in the unit of the time variable.
  bool describeBand(const std::vector<MetadataItem> &rasterMetadata, const std::vector<MetadataItem> &bandMetadata,
                    std::string &name, BandTime &time) const override {
    name = metadataValue(bandMetadata, "long_name");
    if (name.empty()) name = metadataValue(bandMetadata, "NETCDF_VARNAME");
    if (name.empty()) return false;
    std::string timeValue;
    for (const MetadataItem &item : bandMetadata) {
      const std::string key = toLower(item.key);
      if (!startsWith(key, kDimensionPrefix)) continue;
      const std::string dimension = item.key.substr(kDimensionPrefix.size());
      // Time stays out of the name so that the time steps of a variable share one. With long_name
      // Temperature, level 500 and time 6, the name is Temperature_level:500 and timeValue is "6".
      if (toLower(dimension) == "time")
        timeValue = item.value;
      else
        name += "_" + dimension + ":" + item.value;
    }
    // The unit and calendar are read from the raster's metadata, whereas the time value came from
    // the band's.
    const CfTime cf =
        parseCfTime(metadataValue(rasterMetadata, "time#units"), metadataValue(rasterMetadata, "time#calendar"));
    time.reference = cf.referenceTime;
    // A value of 6 in hours gives 21600000 ms. A band without a time dimension leaves offsetMs
    // untouched.
    if (!timeValue.empty()) time.offsetMs = toMilliseconds(toDouble(timeValue), cf.unit);
    return true;
  }
};

}  // namespace

std::unique_ptr<Driver> createNetcdfRasterDriver() { return std::make_unique<NetcdfRasterDriver>(); }

}  // namespace mdal
