// FLO2D: FLO-2D projects (the grid in text files, results in TIMDEP.HDF5 or text outputs), and
// face groups written into TIMDEP-style HDF5 files.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createFlo2dDriver();

}  // namespace mdal
