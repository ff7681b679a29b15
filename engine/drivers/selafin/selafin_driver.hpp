// SELAFIN: TELEMAC result and geometry files, read with their time steps left in the file, and
// written (the mesh, then each vertex group appended as variables).
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createSelafinDriver();

}  // namespace mdal
