// ESRI_TIN: Esri TIN folders, read.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<Driver> createEsriTinDriver();

}  // namespace mdal
