// Number formatting for the 2DM writer: "%.16g"-style text (what other MDAL-based tools write and
// expect) that always reads back as the same double, produced with std::to_chars, without printf.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mdal::twodm {

// Room for any value: sign, 17 digits, point, "e-308", plus slack.
constexpr size_t kFormattedNumberMaximum = 32;

// Writes `value` at `out` and returns the end: the fewest significant digits that read back as the
// same double, laid out as printf's "%.16g" lays them out (so 123456.123456789, 0.1, 1e+20 and -0
// print exactly as that format prints them); 17 digits only where 16 cannot hold the value.
// NaN is "nan", infinities "inf" and "-inf".
char *formatCoordinate(char *out, double value);

// Writes a decimal integer at `out` (at most 20 characters) and returns the end.
char *formatInteger(char *out, int64_t value);

}  // namespace mdal::twodm
