// XMDF: Aquaveo's HDF5 mesh and results files, as TUFLOW and SMS write them.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createXmdfDriver();

}  // namespace mdal
