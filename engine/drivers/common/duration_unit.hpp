// The duration words DAT files (and other hydraulic formats) use for their time units.
#pragma once

#include <string_view>

#include "core/time.hpp"

namespace mdal {

// MDAL's mapping: millisecond, second, minute, day and week spellings (and the SMS codes "1" for
// minutes and "2" for seconds); every other word, the empty one included, means hours.
TimeUnit durationUnitFromWord(std::string_view word);

}  // namespace mdal
