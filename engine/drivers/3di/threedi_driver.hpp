/*
 * Declares the factory that hands callers an owned 3Di driver.
 */
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createThreeDiDriver();

}  // namespace mdal
