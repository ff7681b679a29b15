// The 2DM driver: SMS 2D mesh files, read and written.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<mdal::Driver> create2dmDriver();

}  // namespace mdal
