// The 2DM writer's numbers: laid out as printf's "%.16g", shortest digits, always read back exactly.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "drivers/2dm/number_format.hpp"
#include "test_support.hpp"

namespace {

// The string is built from the formatter's result, so nothing here relies on a terminating null.
std::string format(double value) {
  char text[mdal::twodm::kFormattedNumberMaximum];
  return std::string(text, mdal::twodm::formatCoordinate(text, value));
}

std::string printf16(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.16g", value);
  return text;
}

double parse(const std::string &text) {
  // from_chars leaves value alone when it fails, so unreadable text comes back as 0 and differs
  // from any nonzero double.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

class TwoDmNumberFormat : public testing::TestWithParam<double> {};

TEST_P(TwoDmNumberFormat, MatchesPrintfForValuesItCanHold) { EXPECT_EQ(format(GetParam()), printf16(GetParam())); }

// The values straddle the points where %.16g changes its layout: 1e15 is written out in full but
// 1e16 becomes 1e+16, and 1e-4 becomes 0.0001 but 1e-5 becomes 1e-05.
INSTANTIATE_TEST_SUITE_P(Values, TwoDmNumberFormat,
                         testing::Values(0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 10.03, 35.804, 99.999999, 100,
                                         123456.123456789, 4200000.25, -6378137.5, 1e15, 1e16, 1.5e16, 1e20, 1e-4,
                                         1.5e-4, 1e-5, -2.5e-7, 1e300, 1e-300, 12345678901234.5, 0.000123456789),
                         [](const testing::TestParamInfo<double> &info) {
                           return zorvane_test::caseName(info.index, info.param);
                         });

TEST(TwoDmNumberFormat, NanAndInfinities) {
  EXPECT_EQ(format(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(format(HUGE_VAL), "inf");
  EXPECT_EQ(format(-HUGE_VAL), "-inf");
}

TEST(TwoDmNumberFormat, EveryDoubleReadsBackExactly) {
  // The fixed seed makes each run try the same doubles, so a failure can be repeated.
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 200000; ++i) {
    // Random bits, unlike random numbers from a range, reach all magnitudes and both signs. NaN
    // and infinities also turn up and are skipped below.
    uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    std::string text = format(value);
    ASSERT_LE(text.size(), mdal::twodm::kFormattedNumberMaximum);
    ASSERT_EQ(parse(text), value) << text;
    // Where 16 digits hold the value, never longer than printf's text (shorter when fewer
    // digits read back as the same double).
    std::string sixteen = printf16(value);
    // Some doubles need 17 digits and are exempt from the length check: 0.30000000000000004 prints
    // as 0.3 with 16, which reads back as another double.
    if (parse(sixteen) == value) {
      ASSERT_LE(text.size(), sixteen.size()) << text << " vs " << sixteen;
    }
  }
}

TEST(TwoDmNumberFormat, Integers) {
  char text[24];
  EXPECT_EQ(std::string(text, mdal::twodm::formatInteger(text, 0)), "0");
  EXPECT_EQ(std::string(text, mdal::twodm::formatInteger(text, 2147483648LL)), "2147483648");
  // The magnitude of INT64_MIN does not fit an int64_t, so a formatter that simply negated it
  // would overflow.
  EXPECT_EQ(std::string(text, mdal::twodm::formatInteger(text, INT64_MIN)), "-9223372036854775808");
}

}  // namespace
