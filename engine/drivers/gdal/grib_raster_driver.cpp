/*
 * Supplies the GRIB side of the shared GDAL raster driver: the file filter, the GDAL driver name,
 * and a name and time for a band. Both come from the band's own metadata, with times turned from
 * Unix seconds into dates by unixTime. The base class does the opening, grid and mesh work.
 */
#include "drivers/gdal/grib_raster_driver.hpp"

#include <optional>
#include <string>

#include "core/time.hpp"
#include "drivers/gdal/gdal_raster_driver.hpp"
#include "util/numbers.hpp"

namespace mdal {

namespace {

// GDAL gives GRIB times as seconds since 1970-01-01T00:00:00 UTC.
std::optional<DateTime> unixTime(const std::string &seconds) {
  if (seconds.empty()) return std::nullopt;
  const double value = toDouble(seconds);
  if (!isStorableTime(value, TimeUnit::Seconds)) return std::nullopt;
  // For example, "86400" becomes 86400000 ms after the epoch, which is 1970-01-02T00:00:00.
  return DateTime::fromGregorian(1970, 1, 1).plusMilliseconds(toMilliseconds(value, TimeUnit::Seconds));
}

// Keeps the default rastersOf, so the bands are those of the opened file itself.
class GribRasterDriver final : public GdalRasterDriver {
 public:
  GribRasterDriver()
      : GdalRasterDriver(
            DriverInfo{"GRIB", "GDAL Grib", "*.grb;;*.grb2;;*.bin;;*.grib;;*.grib1;;*.grib2", kReadMesh, -1, "", ""},
            "GRIB") {}

 protected:
  // Name: GRIB_COMMENT. Time: GRIB_VALID_TIME, counted from the group's reference time
  // (GRIB_REF_TIME of its first band).
  bool describeBand(const std::vector<MetadataItem> &, const std::vector<MetadataItem> &bandMetadata, std::string &name,
                    BandTime &time) const override {
    name = metadataValue(bandMetadata, "GRIB_COMMENT");
    if (name.empty()) return false;
    // Without a usable reference time, time.reference keeps its initial value.
    if (std::optional<DateTime> reference = unixTime(metadataValue(bandMetadata, "GRIB_REF_TIME")))
      time.reference = *reference;
    // An absolute date, unlike the offset the netCDF driver sets. It may be empty; the band is
    // kept all the same.
    time.valid = unixTime(metadataValue(bandMetadata, "GRIB_VALID_TIME"));
    return true;
  }
};

}  // namespace

std::unique_ptr<Driver> createGribRasterDriver() { return std::make_unique<GribRasterDriver>(); }

}  // namespace mdal
