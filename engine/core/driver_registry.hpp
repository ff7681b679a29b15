// The registered drivers, in MDAL's order, holding only the drivers this engine implements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/driver.hpp"

namespace mdal {

const std::vector<std::unique_ptr<Driver>> &registeredDrivers();
// Exact, case-sensitive match of the short name; null when none.
Driver *findDriver(const std::string &name);

}  // namespace mdal
