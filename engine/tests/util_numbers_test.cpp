#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "test_support.hpp"
#include "util/numbers.hpp"

namespace {

// `consumed` is the number of characters read; 0 means that nothing parses, and `expected` is then
// not looked at.
struct DoubleCase {
  const char *text;
  double expected;
  size_t consumed;
};

class ParseDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ParseDoubleTest, ReadsLikeAtof) {
  const DoubleCase &c = GetParam();
  const std::string text = c.text;
  // A value no row expects, so that an untouched output can be told from a parsed zero.
  double value = -12345.0;
  const char *end = mdal::parseDouble(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(static_cast<size_t>(end - text.data()), c.consumed);
  if (c.consumed == 0) {
    EXPECT_EQ(value, -12345.0) << "value must stay untouched when nothing parses";
  } else if (std::isnan(c.expected)) {
    // NaN is unequal to itself, so it cannot go through EXPECT_EQ.
    EXPECT_TRUE(std::isnan(value));
  } else {
    EXPECT_EQ(value, c.expected);
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Parsing stops at the longest valid number: 1e gives 1 and consumes one character, since an
// exponent without digits is no part of it. Hexadecimal forms are read too: -0x1p3 is -1 * 2^3 =
// -8, and +0X1.8 is 1 + 8/16 = 1.5. Values out of range become infinity or zero and still consume
// all their characters.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseDoubleTest,
    ::testing::Values(DoubleCase{"1.5", 1.5, 3}, DoubleCase{"+2.25", 2.25, 5}, DoubleCase{"-2e+2", -200.0, 5},
                      DoubleCase{"1.23456789012e+12", 1.23456789012e12, 17}, DoubleCase{"+1E-3x", 1e-3, 5},
                      DoubleCase{"nan", kNan, 3}, DoubleCase{"-inf", -kInf, 4}, DoubleCase{"+inf", kInf, 4},
                      DoubleCase{"Infinity", kInf, 8}, DoubleCase{".5", 0.5, 2}, DoubleCase{"7.", 7.0, 2},
                      DoubleCase{"1e", 1.0, 1}, DoubleCase{"1e999", kInf, 5}, DoubleCase{"-1e999", -kInf, 6},
                      DoubleCase{"1e-999", 0.0, 6}, DoubleCase{"abc", 0.0, 0}, DoubleCase{"+-1", 0.0, 0},
                      DoubleCase{"", 0.0, 0}, DoubleCase{"0x10 5", 16.0, 4}, DoubleCase{"-0x1p3", -8.0, 6},
                      DoubleCase{"+0X1.8", 1.5, 6}),
    [](const testing::TestParamInfo<DoubleCase> &info) { return zorvane_test::caseName(info.index, info.param.text); });

// The short decimals of mesh files take a fast path; it must give from_chars's double to the
// bit and stop where from_chars stops, whatever the digits, the dot and the exponent.
TEST(ParseDouble, AgreesWithFromCharsOnRandomDecimals) {
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 random(20261221);
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    if (random() % 4 == 0) text.push_back('-');
    // Up to 11 digits here and 13 after the dot make as many as 24, more than a double can hold
    // exactly. Either count may be 0, which also gives texts such as a lone dot.
    text.append(digits(static_cast<int>(random() % 12)));
    if (random() % 3 != 0) {
      text.push_back('.');
      text.append(digits(static_cast<int>(random() % 14)));
    }
    if (random() % 4 == 0) {
      text.push_back(random() % 2 ? 'e' : 'E');
      const int sign = static_cast<int>(random() % 3);
      if (sign) text.push_back(sign == 1 ? '-' : '+');
      text.append(std::to_string(random() % 40));
    }
    // A character that cannot continue the number, so the end must be found inside the text and
    // not at its limit.
    text.push_back(random() % 2 ? ' ' : 'x');
    double expected = 0, value = 0;
    const char *first = text.data(), *last = text.data() + text.size();
    const auto [expectedEnd, error] = std::from_chars(first, last, expected);
    const char *end = mdal::parseDouble(first, last, value);
    // Where from_chars yields no value, as for a lone minus sign, there is nothing to compare
    // with.
    if (expectedEnd == first || error != std::errc()) continue;
    ASSERT_EQ(end, expectedEnd) << text;
    // Comparing bytes tells -0.0 from 0.0, which the equality operator does not.
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " read " << value;
  }
}

TEST(ToDouble, SkipsLeadingBlanksAndReadsGarbageAsZero) {
  EXPECT_EQ(mdal::toDouble("  \t42.5abc"), 42.5);
  EXPECT_EQ(mdal::toDouble("x1"), 0.0);
  EXPECT_EQ(mdal::toDouble(" +3"), 3.0);
}

TEST(ToInt, ReadsPrefixAndClamps) {
  EXPECT_EQ(mdal::toInt("12abc"), 12);
  EXPECT_EQ(mdal::toInt("+7"), 7);
  EXPECT_EQ(mdal::toInt("-7"), -7);
  EXPECT_EQ(mdal::toInt("junk"), 0);
  // Too many digits clamp to the nearest limit; they neither wrap around nor read as zero.
  EXPECT_EQ(mdal::toInt("99999999999"), std::numeric_limits<int>::max());
  EXPECT_EQ(mdal::toInt("-99999999999"), std::numeric_limits<int>::min());
  EXPECT_EQ(mdal::toInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(mdal::toInt64("99999999999999999999"), std::numeric_limits<int64_t>::max());
}

}  // namespace
