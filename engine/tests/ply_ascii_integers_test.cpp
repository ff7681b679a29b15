// The integer tokens of an ASCII PLY line (list counts, vertex indices): read a word at a time
// where the line has eight bytes left, they must end and read exactly as digit by digit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "drivers/ply/ply_ascii_line.hpp"

namespace {

using mdal::ply::parseSmallInteger;

// Digit by digit: the reading the word-at-a-time one must equal.
const char *readDigitByDigit(const char *first, const char *last, int64_t &value) {
  const char *p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  const char *digits = p;
  int64_t result = 0;
  while (p != last && *p >= '0' && *p <= '9' && p - digits < 18) result = result * 10 + (*p++ - '0');
  if (p == digits || (p != last && !mdal::ply::isSeparator(*p))) return first;
  value = negative ? -result : result;
  return p;
}

void expectSameReading(const std::string &token) {
  int64_t expected = -7, got = -7;
  const char *first = token.data(), *last = first + token.size();
  const char *expectedEnd = readDigitByDigit(first, last, expected);
  EXPECT_EQ(parseSmallInteger(first, last, got), expectedEnd) << '"' << token << '"';
  EXPECT_EQ(got, expected) << '"' << token << '"';
}

TEST(PlyAsciiIntegers, EveryDigitCountBeforeEveryKindOfByteReadsAsDigitByDigit) {
  // Bytes that end a token (separators), and bytes next to the digits in value, which the word
  // reading must not take for digits, with the carries and borrows they start.
  const std::string enders[] = {
      " ", "\t", "\r",   "\v",   "\f",   "/",    ":",    "a",    ".",    "+",
      "-", "e",  "\x7f", "\x80", "\xaf", "\xb0", "\xb9", "\xba", "\xff", std::string(1, '\0')};
  const std::string digits = "9081726354091827";
  for (const char *sign : {"", "-", "+"}) {
    for (size_t length = 0; length <= digits.size(); ++length) {
      for (const std::string &ender : enders) {
        // The token alone, and with the rest of a line after it (eight bytes or more from its start).
        expectSameReading(sign + digits.substr(0, length) + ender);
        expectSameReading(sign + digits.substr(0, length) + ender + "12 345 67");
      }
      expectSameReading(sign + digits.substr(0, length));
    }
  }
}

TEST(PlyAsciiIntegers, FaceLineTokensReadWithTheirValues) {
  int64_t value = 0;
  const std::string line = "0000123 4 0999999\t7";
  const char *p = line.data(), *end = p + line.size();
  p = parseSmallInteger(p, end, value);
  EXPECT_EQ(value, 123);
  EXPECT_EQ(*p, ' ');
  p = parseSmallInteger(p + 1, end, value);
  EXPECT_EQ(value, 4);
  p = parseSmallInteger(p + 1, end, value);
  EXPECT_EQ(value, 999999);
  EXPECT_EQ(*p, '\t');
}

}  // namespace
