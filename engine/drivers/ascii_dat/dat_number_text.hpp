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

// Readers store trunc(t * msPerUnit + 0.5). For a negative time that rounding pulls toward zero,
// so the time is written one millisecond earlier to read back as itself.
inline double timeForWriting(int64_t milliseconds, TimeUnit unit) {
  return toUnit(milliseconds < 0 ? milliseconds - 1 : milliseconds, unit);
}

}  // namespace mdal
