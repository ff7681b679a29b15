// The Stanford PLY driver: ASCII and binary meshes with vertex, face, edge and volume properties.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createPlyDriver();

}  // namespace mdal
