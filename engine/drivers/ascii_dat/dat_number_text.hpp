// Number formatting for the DAT writers: the shortest text that reads back as the same double,
// and times chosen so that the readers' millisecond rounding gives back the stored time.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

#include "core/time.hpp"

namespace mdal {

inline void appendShortest(std::string &out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

inline void appendInteger(std::string &out, long long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// The time value, in `unit`, that the readers' millisecond rounding (toMilliseconds) turns back
// into `milliseconds`. The division alone suffices for the nearest-millisecond rule; the
// neighbours cover rules that round toward zero after adding half a millisecond, as MDAL does.
inline double timeForWriting(int64_t milliseconds, TimeUnit unit) {
  for (int64_t shift : {0, -1, 1}) {
    const double value = toUnit(milliseconds + shift, unit);
    if (toMilliseconds(value, unit) == milliseconds) return value;
  }
  return toUnit(milliseconds, unit);
}

}  // namespace mdal
