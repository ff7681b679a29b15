// BINARY_DAT: SMS binary dataset files on vertices, read into an existing mesh and written from
// groups made with MDAL_M_addDatasetGroup.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<mdal::Driver> createBinaryDatDriver();

}  // namespace mdal
