// Calendar date-times for reference times: milliseconds since 0001-01-01T00:00:00 in the proleptic
// Gregorian calendar, or invalid.
#pragma once

#include <cstdint>
#include <string>

namespace mdal {

class DateTime {
 public:
  DateTime() = default;  // invalid
  static DateTime fromMilliseconds(int64_t msSinceYear1);
  // Proleptic Gregorian fields; out-of-range fields carry over arithmetically.
  static DateTime fromGregorian(int year, int month, int day, int hours = 0, int minutes = 0, double seconds = 0);
  // Julian calendar fields (CF "julian" calendar, and dates before 1582-10-15 in "standard").
  static DateTime fromJulianCalendar(int year, int month, int day, int hours = 0, int minutes = 0, double seconds = 0);
  // Astronomical Julian day number (JD 2440587.5 = 1970-01-01T00:00:00).
  static DateTime fromJulianDay(double julianDay);
  // MDAL_G_setReferenceTime's parser (YYYY-MM-DDTHH:MM[:SS[.fff]][Z]); invalid on anything else.
  static DateTime fromIso8601(const std::string &text);

  bool isValid() const { return valid_; }
  int64_t milliseconds() const { return ms_; }
  double toJulianDay() const;
  // YYYY-MM-DDTHH:MM:SS, fractional seconds truncated; "" when invalid or the year is <= 0.
  std::string toIso8601() const;

  DateTime plusMilliseconds(int64_t ms) const;

  bool operator==(const DateTime &other) const { return valid_ == other.valid_ && (!valid_ || ms_ == other.ms_); }
  bool operator!=(const DateTime &other) const { return !(*this == other); }

 private:
  bool valid_ = false;
  int64_t ms_ = 0;
};

}  // namespace mdal
