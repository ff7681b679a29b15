// Number parsing for text readers, with C atof/atoi semantics where the formats rely on them
// (leading numeric prefix, garbage reads as 0), built on std::from_chars for speed.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace mdal {

// Parses a double at the start of [first, last): optional sign (including '+'), digits, fraction,
// exponent with optional sign, "nan", "inf"/"infinity" (any case). Returns the position after the
// number, or `first` when there is none (value untouched).
const char *parseDouble(const char *first, const char *last, double &value);
// Same for a decimal integer (optional sign).
const char *parseInt64(const char *first, const char *last, int64_t &value);

// atof / atoi semantics on a token: leading blanks skipped, numeric prefix, 0 when there is none.
double toDouble(std::string_view token);
int64_t toInt64(std::string_view token);
int toInt(std::string_view token);  // clamped to the int range

}  // namespace mdal
