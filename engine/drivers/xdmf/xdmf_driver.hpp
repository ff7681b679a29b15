// XDMF: temporal collections of cell results (BASEMENT 3), XML over HDF5, read onto a mesh.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createXdmfDriver();

}  // namespace mdal
