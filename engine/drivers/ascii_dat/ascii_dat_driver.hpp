// ASCII_DAT: SMS ASCII dataset files, read into an existing mesh and written from groups made
// with MDAL_M_addDatasetGroup.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<mdal::Driver> createAsciiDatDriver();

}  // namespace mdal
