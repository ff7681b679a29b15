// What the GDAL raster drivers (NETCDF, GRIB) share: the file probe, the mesh of the raster's
// grid, and the bands gathered into groups. A driver says only which GDAL driver opens its files,
// which rasters of a file hold its bands, and what each band is called and when it holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/driver.hpp"
#include "drivers/gdal/raster_groups.hpp"
#include "io/gdal_dataset.hpp"

namespace mdal {

class GdalRasterDriver : public Driver {
 public:
  GdalRasterDriver(DriverInfo info, std::string gdalDriverName);

  // GDAL opens the file with our GDAL driver, and the file's extension (from its last dot,
  // the dot included; "" without one) occurs in our filter string, case-sensitively.
  bool canReadMesh(const std::string &file) const override;
  std::unique_ptr<Mesh> load(const std::string &file, const std::string &meshName) const override;

 protected:
  // The rasters whose bands make the groups; default: the file's own.
  virtual std::vector<std::shared_ptr<GdalDataset>> rastersOf(const std::shared_ptr<GdalDataset> &file) const;
  // The band's name (before the vector rules) and time, from the raster's and the band's metadata;
  // false to leave the band out. Called under gdalLock().
  virtual bool describeBand(const std::vector<MetadataItem> &rasterMetadata,
                            const std::vector<MetadataItem> &bandMetadata, std::string &name, BandTime &time) const = 0;

 private:
  bool extensionPassesFilter(const std::string &file) const;

  std::string gdalDriverName_;
};

}  // namespace mdal
