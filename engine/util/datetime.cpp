/*
 * Turns calendar fields, astronomical Julian days and ISO text into one millisecond count from
 * 0001-01-01 Gregorian, and back. The Gregorian and Julian calendar paths share calendarMs(),
 * which normalises the month, checks the range and then calls the day-count function it was given;
 * both functions count from the same day 0, so dates of either calendar compare directly. Input
 * that fails a check becomes a default, invalid DateTime instead of an error.
 */
#include "util/datetime.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kJulianDayOfYear1 = 1721425.5;  // 0001-01-01T00:00:00, proleptic Gregorian

// Rounds towards minus infinity where `/` truncates towards zero, so dates before the epoch land
// in the right period: floorDiv(-1, 400) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 0001-01-01 (day 0) to the given proleptic Gregorian date; month already in 1..12.
int64_t gregorianDays(int64_t year, int64_t month, int64_t day) {
  // Howard Hinnant's days_from_civil, shifted from 1970-01-01 to 0001-01-01.
  year -= month <= 2;
  const int64_t era = floorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  // The year starts in March here, which puts the leap day last. March is 0 and January 10, and
  // (153 * m + 2) / 5 gives the days before month m: 0, 31, 61 and so on.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // The two constants net to -306, the days from 0000-03-01 to 0001-01-01. For 0001-01-01 dayOfEra
  // is 306, so the result is 0.
  return era * 146097 + dayOfEra - 719468 + 719162;
}

// Days from 0001-01-01 (Gregorian) to the given Julian calendar date; month already in 1..12.
int64_t julianCalendarDays(int64_t year, int64_t month, int64_t day) {
  // 1 for January and February, else 0; it moves them to the end of the previous March-based year.
  const int64_t a = floorDiv(14 - month, 12);
  const int64_t y = year + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  // Each fourth year is a leap year, with no century exception. Julian 0001-01-01 gives 1721424,
  // which is day -2 of the Gregorian count.
  const int64_t julianDayNumber = day + (153 * m + 2) / 5 + 365 * y + floorDiv(y, 4) - 32083;
  return julianDayNumber - 1721426;  // JDN of 0001-01-01 Gregorian
}

struct CivilDate {
  int64_t year, month, day;
};

// Inverse of gregorianDays(), through the same March-based years and 400-year eras of 146097 days.
CivilDate civilFromDays(int64_t daysSinceYear1) {
  const int64_t z = daysSinceYear1 - 719162 + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on an era's final day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

// Months outside 1..12 carry into the year, as MDAL's arithmetic does.
void normaliseMonth(int64_t &year, int64_t &month) {
  // Month 0 becomes December of the year before, and month 14 February of the year after.
  const int64_t zeroBased = month - 1;
  year += floorDiv(zeroBased, 12);
  month = zeroBased - floorDiv(zeroBased, 12) * 12 + 1;
}

// Beyond this the millisecond count would overflow; such dates are rejected as invalid.
constexpr int64_t kMaxAbsYear = 100000000;
constexpr double kMaxAbsSeconds = 1e12;

bool fieldsInRange(int64_t normalisedYear, double seconds) {
  return std::isfinite(seconds) && std::fabs(seconds) < kMaxAbsSeconds && normalisedYear < kMaxAbsYear &&
         normalisedYear > -kMaxAbsYear;
}

// Fields are not limited to a clock's range: 59.9996 seconds round to 60000 ms and run into the
// next minute. Widening before the multiplication keeps large hours from overflowing an int.
int64_t timeOfDayMs(int hours, int minutes, double seconds) {
  return static_cast<int64_t>(hours) * 3600000 + static_cast<int64_t>(minutes) * 60000 + std::llround(seconds * 1000.0);
}

// Milliseconds since the calendar's year 1 of a date whose month starts `daysOf(year, month, 1)`
// days in, or nullopt when the fields are out of range.
std::optional<int64_t> calendarMs(int64_t (*daysOf)(int64_t, int64_t, int64_t), int year, int month, int day, int hours,
                                  int minutes, double seconds) {
  int64_t y = year, m = month;
  normaliseMonth(y, m);
  if (!fieldsInRange(y, seconds)) return std::nullopt;
  // Days are added to the first of the month, so 30 February 2001 becomes 2 March. With the year
  // bounded, the sum stays near 3.2e18 at most, within int64_t.
  return daysOf(y, m, 1) * kMsPerDay + (static_cast<int64_t>(day) - 1) * kMsPerDay +
         timeOfDayMs(hours, minutes, seconds);
}

std::vector<std::string_view> fields(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  splitTokens(text, parts, separator);
  return parts;
}

}  // namespace

DateTime DateTime::fromMilliseconds(int64_t msSinceYear1) {
  DateTime result;
  result.valid_ = true;
  result.ms_ = msSinceYear1;
  return result;
}

DateTime DateTime::fromGregorian(int year, int month, int day, int hours, int minutes, double seconds) {
  const std::optional<int64_t> ms = calendarMs(gregorianDays, year, month, day, hours, minutes, seconds);
  return ms ? fromMilliseconds(*ms) : DateTime();
}

DateTime DateTime::fromJulianCalendar(int year, int month, int day, int hours, int minutes, double seconds) {
  const std::optional<int64_t> ms = calendarMs(julianCalendarDays, year, month, day, hours, minutes, seconds);
  return ms ? fromMilliseconds(*ms) : DateTime();
}

DateTime DateTime::fromJulianDay(double julianDay) {
  const double ms = std::round((julianDay - kJulianDayOfYear1) * static_cast<double>(kMsPerDay));
  // Written as a negation so that NaN fails too; converting a double outside int64_t's range would
  // be undefined.
  if (!(ms > -9.2e18 && ms < 9.2e18)) return {};
  return fromMilliseconds(static_cast<int64_t>(ms));
}

DateTime DateTime::fromIso8601(const std::string &text) {
  const std::vector<std::string_view> dateAndTime = fields(text, "T");
  if (dateAndTime.size() != 2) return {};

  const std::vector<std::string_view> date = fields(dateAndTime[0], "-");
  if (date.size() != 3) return {};

  std::string clock;
  // The Z is dropped without shifting the time: "04:05Z" leaves two parts, and the seconds default
  // to 0.
  for (char c : dateAndTime[1])
    if (c != 'Z' && c != 'z') clock.push_back(c);
  const std::vector<std::string_view> time = fields(clock, ":");
  if (time.size() != 2 && time.size() != 3) return {};

  const double seconds = time.size() == 3 ? toDouble(time[2]) : 0.0;
  return fromGregorian(toInt(date[0]), toInt(date[1]), toInt(date[2]), toInt(time[0]), toInt(time[1]), seconds);
}

double DateTime::toJulianDay() const {
  // Validity is not checked here: an invalid value holds 0 ms and yields 1721425.5, so test
  // isValid() beforehand.
  return kJulianDayOfYear1 + static_cast<double>(ms_) / static_cast<double>(kMsPerDay);
}

std::string DateTime::toIso8601() const {
  if (!valid_) return {};
  // Flooring keeps msOfDay in 0..86399999 for negative counts too: -1 ms is day -1 at 23:59:59,
  // which falls in year 0 and so gives "".
  const int64_t days = floorDiv(ms_, kMsPerDay);
  const int64_t msOfDay = ms_ - days * kMsPerDay;
  const CivilDate date = civilFromDays(days);
  if (date.year <= 0) return {};
  const int64_t seconds = msOfDay / 1000;
  char buffer[160];  // room for six fields of any long long, so nothing is ever cut
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(date.year),
                static_cast<long long>(date.month), static_cast<long long>(date.day),
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return buffer;
}

DateTime DateTime::plusMilliseconds(int64_t ms) const {
  int64_t sum = 0;
  // A negative `ms` moves back in time; a sum that overflows gives an invalid result instead of
  // wrapping.
  if (!valid_ || __builtin_add_overflow(ms_, ms, &sum)) return {};
  return fromMilliseconds(sum);
}

}  // namespace mdal
