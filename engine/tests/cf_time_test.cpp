/*
 * Checks how a CF units string and a calendar name turn into a time unit and a reference time. The
 * table compares the unit and the ISO text of the reference, which can fail independently: an
 * unknown unit falls back to hours but keeps its date, while an unsupported calendar keeps the
 * unit but loses the date. The calendar test compares milliseconds between parsed dates instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "drivers/common/cf_time.hpp"

namespace {

struct CfCase {
  const char *units;
  const char *calendar;
  mdal::TimeUnit unit;
  const char *reference;  // "" when invalid (as when a date field is no number an int holds)
};

class CfTimeUnits : public ::testing::TestWithParam<CfCase> {};

TEST_P(CfTimeUnits, UnitAndReferenceTime) {
  const CfCase &c = GetParam();
  const mdal::CfTime time = mdal::parseCfTime(c.units, c.calendar);
  EXPECT_EQ(time.unit, c.unit);
  EXPECT_EQ(time.referenceTime.toIso8601(), c.reference);
}

// Some rows pin down lenient reading: a clock time joined by "T" is dropped, so 12:00:00 becomes
// midnight, and a date written twice still gives that date. Numbers too large for an int, or nan,
// make the whole reference invalid, not just their field.
INSTANTIATE_TEST_SUITE_P(
    Units, CfTimeUnits,
    ::testing::Values(
        CfCase{"hours since 2000-01-01 00:00:00", "", mdal::TimeUnit::Hours, "2000-01-01T00:00:00"},
        CfCase{"seconds since 1990-1-2 3:4:5", "gregorian", mdal::TimeUnit::Seconds, "1990-01-02T03:04:05"},
        CfCase{"days since 2001-02-03T12:00:00", "", mdal::TimeUnit::Days, "2001-02-03T00:00:00"},
        CfCase{"months since 2000-01-01", "standard", mdal::TimeUnit::Months, "2000-01-01T00:00:00"},
        CfCase{"yrs since 2000-01-01", "proleptic_gregorian", mdal::TimeUnit::Years, "2000-01-01T00:00:00"},
        CfCase{"minutes since 2000-01-01", "noleap", mdal::TimeUnit::Minutes, ""},
        CfCase{"seconds", "", mdal::TimeUnit::Hours, ""}, CfCase{"", "", mdal::TimeUnit::Hours, ""},
        CfCase{"fortnights since 2000-01-01", "", mdal::TimeUnit::Hours, "2000-01-01T00:00:00"},
        CfCase{"seconds since 2014-01-01 2014-01-01 00:00:00", "", mdal::TimeUnit::Seconds, "2014-01-01T00:00:00"},
        CfCase{"days since 2000-1e28-01", "", mdal::TimeUnit::Days, ""},
        CfCase{"days since 2000-01-8.8e10", "julian", mdal::TimeUnit::Days, ""},
        CfCase{"hours since 2000-01-01 1e13:00:00", "", mdal::TimeUnit::Hours, ""},
        CfCase{"hours since 2000-01-01 00:-3.3e19:00", "", mdal::TimeUnit::Hours, ""},
        CfCase{"hours since 2000-01-01 00:nan:00", "", mdal::TimeUnit::Hours, ""}));

TEST(CfTimeCalendars, StandardSwitchesToJulianBeforeTheGregorianReform) {
  // 1582-10-04 (Julian) was followed by 1582-10-15 (Gregorian): the two are one day apart.
  const auto before = mdal::parseCfTime("days since 1582-10-04", "standard").referenceTime;
  const auto after = mdal::parseCfTime("days since 1582-10-15", "standard").referenceTime;
  // Taken as Gregorian, 4 October would lie 11 days before the 15th, not one.
  EXPECT_EQ(after.milliseconds() - before.milliseconds(), 86400000);
  const auto julian = mdal::parseCfTime("days since 2000-01-01", "julian").referenceTime;
  const auto gregorian = mdal::parseCfTime("days since 2000-01-01", "").referenceTime;
  // 1 January 2000 in the Julian calendar is 14 January in the Gregorian one, hence 13 days.
  EXPECT_EQ(julian.milliseconds() - gregorian.milliseconds(), 13LL * 86400000);
}

}  // namespace
