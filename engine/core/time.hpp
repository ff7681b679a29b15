// Dataset times: an integer number of milliseconds, as MDAL keeps them.
#pragma once

#include <cmath>
#include <cstdint>

namespace mdal {

enum class TimeUnit { Milliseconds, Seconds, Minutes, Hours, Days, Weeks, Months, Years };

constexpr double kMsPerCfYear = 31556925974.7;

inline double millisecondsPer(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Milliseconds: return 1.0;
    case TimeUnit::Seconds: return 1000.0;
    case TimeUnit::Minutes: return 60000.0;
    case TimeUnit::Hours: return 3600000.0;
    case TimeUnit::Days: return 86400000.0;
    case TimeUnit::Weeks: return 604800000.0;
    case TimeUnit::Months: return kMsPerCfYear / 12.0;
    case TimeUnit::Years: return kMsPerCfYear;
  }
  return 3600000.0;
}

// Whether `value` in `unit` is a time that milliseconds in an int64 can hold (NaN, infinities
// and times beyond about 290 million years are not).
inline bool isStorableTime(double value, TimeUnit unit) {
  const double ms = std::round(value * millisecondsPer(unit));
  return ms > -9.2e18 && ms < 9.2e18;
}

// Rounded to the nearest millisecond, halves away from zero. (MDAL truncates t * ms + 0.5 toward
// zero, which takes a millisecond off every negative time: -1.5 h would read back as
// -1.4999997222 h.)
inline int64_t toMilliseconds(double value, TimeUnit unit) {
  if (!isStorableTime(value, unit)) return 0;  // NaN or out of range
  return static_cast<int64_t>(std::round(value * millisecondsPer(unit)));
}

inline double toHours(int64_t milliseconds) { return static_cast<double>(milliseconds) / 3600000.0; }

inline double toUnit(int64_t milliseconds, TimeUnit unit) {
  return static_cast<double>(milliseconds) / millisecondsPer(unit);
}

}  // namespace mdal
