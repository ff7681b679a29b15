// Plain decimals read a word at a time: every number of the plain shape reads, to the bit, as
// parseDouble reads it and ends where parseDouble ends it, wherever the text's readable bytes
// stop; every other shape is refused for the general parser to read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "test_support.hpp"
#include "util/numbers.hpp"
#include "util/plain_decimal.hpp"

namespace {

using zorvane_test::bitsOf;

using Reader = const char *(*)(const char *, const char *, double &);
const Reader kReaders[] = {mdal::readPlainDecimal, mdal::readShortPlainDecimal};

// `number` then `after`, all readable: either refused, or parseDouble's value and end, by each
// of the readers.
void expectParseDoublesReading(const std::string &number, const std::string &after) {
  const std::string text = number + after;
  const char *begin = text.data(), *readable = begin + text.size();
  double expected = 0.0;
  const char *expectedStop = mdal::parseDouble(begin, readable, expected);
  for (Reader read : kReaders) {
    double got = -7.0;
    const char *stop = read(begin, readable, got);
    if (stop == nullptr) continue;
    EXPECT_EQ(stop, expectedStop) << '"' << text << '"';
    EXPECT_EQ(bitsOf(got), bitsOf(expected)) << '"' << text << "\" read " << got << ", not " << expected;
  }
}

TEST(PlainDecimal, EveryShapeReadsAsParseDoubleReadsIt) {
  const std::string after[] = {"", " 7", "\n", "\r\n", "\n123456789012345678", "e5", "E-2", "x", ".5", "-1"};
  size_t plain = 0;
  for (const std::string &number : zorvane_test::plainNumberShapes(20)) {
    for (const std::string &tail : after) expectParseDoublesReading(number, tail);
    double value;
    if (mdal::readPlainDecimal(number.data(), number.data() + number.size(), value)) ++plain;
  }
  EXPECT_GT(plain, 200u);  // the common shapes take the short way, in the text's last bytes too
}

// (What follows a number, as the 'x' of "0x10", is the caller's to check.)
TEST(PlainDecimal, OtherShapesAreLeftToTheGeneralParser) {
  for (const char *text : {"+1.5", "1e3", "2.5E-1", "nan", "-inf", "-", ".", "", "9007199254740992",
                           "0.1234567890123456789", "123456789012345678901"}) {
    const std::string number = text;
    for (Reader read : kReaders) {
      double value = -7.0;
      EXPECT_EQ(read(number.data(), number.data() + number.size(), value), nullptr) << text;
      EXPECT_EQ(value, -7.0) << text;
    }
  }
}

TEST(PlainDecimal, CommonNumbersReadExactly) {
  struct Case {
    const char *text;
    double value;
    size_t length;
  };
  for (const Case &c : {Case{"2.0799\n", 2.0799, 6}, Case{"-17.25 3", -17.25, 6}, Case{"500002.000\r\n", 500002.0, 10},
                        Case{".5", 0.5, 2}, Case{"12.", 12.0, 3}, Case{"-0", -0.0, 2},
                        Case{"9007199254740991", 9007199254740991.0, 16}}) {
    const std::string text = c.text;
    for (Reader read : kReaders) {
      double value = 0.0;
      const char *stop = read(text.data(), text.data() + text.size(), value);
      ASSERT_NE(stop, nullptr) << c.text;
      EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << c.text;
      EXPECT_EQ(static_cast<size_t>(stop - text.data()), c.length) << c.text;
    }
  }
}

}  // namespace
