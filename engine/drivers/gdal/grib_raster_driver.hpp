// GRIB: GRIB 1 and 2 messages read through GDAL's GRIB driver, one group per parameter (its
// GRIB_COMMENT), one dataset per forecast time.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createGribRasterDriver();

}  // namespace mdal
