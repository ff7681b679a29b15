// HEC2D: the 2D flow areas of HEC-RAS plan (results) and geometry HDF5 files.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createHec2dDriver();

}  // namespace mdal
