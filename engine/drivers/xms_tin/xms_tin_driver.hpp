// The XMS_TIN driver: triangulated irregular networks of SMS/XMS (*.tin), read only.
#pragma once

#include <memory>

#include "core/driver.hpp"

namespace mdal {

std::unique_ptr<mdal::Driver> createXmsTinDriver();

}  // namespace mdal
