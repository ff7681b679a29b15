// H2I: H2i (Hydro-informatics) model projects, a JSON description of a GeoPackage mesh of
// polygons and binary result files on its faces; read only.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createH2iDriver();

}  // namespace mdal
