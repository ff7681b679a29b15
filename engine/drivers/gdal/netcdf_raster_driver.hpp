// NETCDF: gridded netCDF variables (CF rasters of weather and ocean models) read through GDAL's
// netCDF driver, one group per variable and extra dimension value, one dataset per time.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createNetcdfRasterDriver();

}  // namespace mdal
