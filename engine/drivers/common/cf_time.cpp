/*
 * Turns the units text and calendar name of a CF time variable into a unit and a reference time.
 * parseCfTime splits the text at spaces and hands the first word to cfUnitFromWord, and the date,
 * time and calendar to referenceDate. That function reads the fields as numbers and picks Julian
 * or Gregorian conversion. Input it cannot place comes back as a default DateTime, not as an
 * error.
 */
#include "drivers/common/cf_time.hpp"

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "drivers/common/duration_unit.hpp"
#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {
namespace {

// Month and year words must be caught here first: durationUnitFromWord lists neither and would
// return hours for them.
TimeUnit cfUnitFromWord(std::string_view word) {
  if (word == "month" || word == "months" || word == "mon" || word == "mons") return TimeUnit::Months;
  if (word == "year" || word == "years" || word == "yr" || word == "yrs") return TimeUnit::Years;
  return durationUnitFromWord(word);
}

// Fields of "Y-M-D" or "h:m:s", each read as atoi/atof read them; missing fields are 0.
std::vector<std::string_view> fields(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  splitTokens(text, pieces, separator);
  return pieces;
}

double fieldOr(const std::vector<std::string_view> &pieces, size_t index, double fallback) {
  return index < pieces.size() ? toDouble(pieces[index]) : fallback;
}

// A field as an int, truncated as a cast truncates; nullopt when it is no number in int's range (a
// date no file can mean, which the cast would overflow).
std::optional<int> intFieldOr(const std::vector<std::string_view> &pieces, size_t index, int fallback) {
  const double value = fieldOr(pieces, index, fallback);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused along
  // with numbers too large for the cast.
  if (!(value >= INT_MIN && value <= INT_MAX)) return std::nullopt;
  return static_cast<int>(value);
}

enum class Calendar { Standard, ProlepticGregorian, Julian, Unknown };

Calendar calendarFromName(std::string_view name) {
  const std::string lower = toLower(trim(name));
  if (lower.empty() || lower == "gregorian" || lower == "standard") return Calendar::Standard;
  if (lower == "proleptic_gregorian") return Calendar::ProlepticGregorian;
  if (lower == "julian") return Calendar::Julian;
  return Calendar::Unknown;
}

DateTime referenceDate(std::string_view date, std::string_view time, Calendar calendar) {
  if (calendar == Calendar::Unknown) return {};
  const size_t t = date.find('T');
  // Cutting at the 'T' also drops a separate time token, so the result is midnight of that date.
  if (t != std::string_view::npos) {
    date = date.substr(0, t);
    time = {};
  }
  const auto ymd = fields(date, "-");
  // A token without ':' is no time of day (3Di repeats the date there: "since 2014-01-01 2014-01-01 00:00:00").
  const auto hms = time.find(':') == std::string_view::npos ? std::vector<std::string_view>{} : fields(time, ":");
  if (ymd.empty()) return {};
  const int year = toInt(ymd[0]);
  // Month and day default to 1, hours and minutes to 0: "2000-3" gives 1 March 2000, 00:00.
  const std::optional<int> monthField = intFieldOr(ymd, 1, 1), dayField = intFieldOr(ymd, 2, 1);
  const std::optional<int> hoursField = intFieldOr(hms, 0, 0), minutesField = intFieldOr(hms, 1, 0);
  if (!monthField || !dayField || !hoursField || !minutesField) return {};
  const int month = *monthField, day = *dayField, hours = *hoursField, minutes = *minutesField;
  const double seconds = fieldOr(hms, 2, 0);
  // In the standard calendar 1582-10-14 still converts as Julian and 1582-10-15 as Gregorian; the
  // other two calendars ignore the date here.
  const bool julian =
      calendar == Calendar::Julian ||
      (calendar == Calendar::Standard && (year < 1582 || (year == 1582 && (month < 10 || (month == 10 && day < 15)))));
  return julian ? DateTime::fromJulianCalendar(year, month, day, hours, minutes, seconds)
                : DateTime::fromGregorian(year, month, day, hours, minutes, seconds);
}

}  // namespace

CfTime parseCfTime(std::string_view units, std::string_view calendar) {
  std::vector<std::string_view> tokens;
  splitTokens(units, tokens, " ");
  CfTime result;
  // The size test comes first, so tokens[1] and tokens[2] exist below; "since" must match in lower
  // case.
  if (tokens.size() < 3 || tokens[1] != "since") return result;
  result.unit = cfUnitFromWord(tokens[0]);
  result.referenceTime =
      referenceDate(tokens[2], tokens.size() > 3 ? tokens[3] : std::string_view{}, calendarFromName(calendar));
  return result;
}

}  // namespace mdal
