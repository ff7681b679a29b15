// Mike21: DHI MIKE 21 `.mesh` files of triangles and quadrangles, read and written.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createMike21Driver();

}  // namespace mdal
