/*
 * Checks DateTime by way of its text: a string, Julian day or calendar date goes in, and toIso8601
 * shows which instant was stored. Input that cannot be read yields an invalid DateTime, whose text
 * is empty, so one string comparison in the table covers both success and refusal.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "util/datetime.hpp"

namespace {

struct IsoCase {
  const char *text;
  const char *expected;
};

class ReferenceTimeParseTest : public ::testing::TestWithParam<IsoCase> {};

TEST_P(ReferenceTimeParseTest, GivesMdalsCanonicalText) {
  EXPECT_EQ(mdal::DateTime::fromIso8601(GetParam().text).toIso8601(), GetParam().expected) << GetParam().text;
}

// Fields that are too large carry over instead of being refused. In 2021-02-30T25:61:61 the day
// becomes 2 March, 25 hours add a day and leave 01h, 61 minutes make that 02:01, and 61 seconds
// make it 02:02:01 on 3 March. Fractions of a second are cut off, not rounded.
INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceTimeParseTest,
    ::testing::Values(
        IsoCase{"2021-03-04T05:06:07Z", "2021-03-04T05:06:07"}, IsoCase{"2021-03-04T05:06", "2021-03-04T05:06:00"},
        IsoCase{"2021-03-04T05:06:07.5", "2021-03-04T05:06:07"}, IsoCase{"2021-3-4T5:6:7z", "2021-03-04T05:06:07"},
        IsoCase{"0001-01-01T00:00:00", "0001-01-01T00:00:00"}, IsoCase{"2021-02-30T25:61:61", "2021-03-03T02:02:01"},
        IsoCase{"2020-02-29T23:59:59.999", "2020-02-29T23:59:59"},
        IsoCase{"2021-13-01T00:00:00", "2022-01-01T00:00:00"}, IsoCase{"1582-10-04T00:00:00", "1582-10-04T00:00:00"},
        IsoCase{"12345-06-07T08:09:10", "12345-06-07T08:09:10"},
        IsoCase{"0000-12-31T00:00:00", ""},  // year <= 0 has no text
        IsoCase{"2021-03-04T05:06:07+02:00", ""}, IsoCase{"2021-03-04 05:06:07", ""}, IsoCase{"2021-03-04", ""},
        IsoCase{"", ""}, IsoCase{"junk", ""}, IsoCase{"2021-03T05:06:07", ""}, IsoCase{"2021-03-04T05", ""},
        IsoCase{"999999999-01-01T00:00:00", ""}),  // beyond the millisecond range
    [](const testing::TestParamInfo<IsoCase> &info) { return zorvane_test::caseName(info.index, info.param.text); });

TEST(DateTime, JulianDayRoundTrip) {
  // Julian days begin at noon, so the half day puts this on midnight, while the whole number
  // 2451545.0 below is noon.
  const mdal::DateTime epoch = mdal::DateTime::fromJulianDay(2440587.5);
  EXPECT_EQ(epoch.toIso8601(), "1970-01-01T00:00:00");
  EXPECT_DOUBLE_EQ(epoch.toJulianDay(), 2440587.5);
  EXPECT_EQ(mdal::DateTime::fromJulianDay(2451545.0).toIso8601(), "2000-01-01T12:00:00");
}

TEST(DateTime, JulianCalendarDiffersFromGregorianBeforeTheReform) {
  // 1582-10-05 Julian is 1582-10-15 Gregorian.
  EXPECT_EQ(mdal::DateTime::fromJulianCalendar(1582, 10, 5), mdal::DateTime::fromGregorian(1582, 10, 15));
  // By 2000 the Julian calendar is 13 days behind, so its 1 January is the Gregorian 14 January.
  EXPECT_EQ(mdal::DateTime::fromJulianCalendar(2000, 1, 1).toIso8601(), "2000-01-14T00:00:00");
}

TEST(DateTime, InvalidStaysInvalid) {
  const mdal::DateTime invalid;
  EXPECT_FALSE(invalid.isValid());
  EXPECT_EQ(invalid.toIso8601(), "");
  EXPECT_FALSE(invalid.plusMilliseconds(1000).isValid());
  // 86400000 is 24 * 60 * 60 * 1000, one day in milliseconds.
  EXPECT_EQ(mdal::DateTime::fromGregorian(2000, 1, 1).plusMilliseconds(86400000).toIso8601(), "2000-01-02T00:00:00");
}

}  // namespace
