// The real-valued tokens of an ASCII PLY line (coordinates, scalar properties): short plain
// decimals are read a word at a time, and the words may look past the line's end into the bytes
// after it; every token must read, to the bit, as the general parser reads it, and end where it
// ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "drivers/ply/ply_ascii_line.hpp"
#include "test_support.hpp"
#include "util/numbers.hpp"

namespace {

using mdal::ply::LineScanner;

using zorvane_test::bitsOf;

// `line` is followed in memory by `after` (the line end and further lines): its first token
// must read as parseDouble reads it within the line, and the scanner must then stand at the
// line's next token.
void expectGeneralReading(const std::string &line, const std::string &after) {
  const std::string buffer = line + after;
  const char *begin = buffer.data(), *lineEnd = begin + line.size(), *readable = begin + buffer.size();
  size_t start = 0;
  while (start < line.size() && mdal::ply::isSeparator(line[start])) ++start;
  double expected = 0.0;
  mdal::parseDouble(begin + start, lineEnd, expected);
  size_t tokenEnd = start;
  while (tokenEnd < line.size() && !mdal::ply::isSeparator(line[tokenEnd])) ++tokenEnd;
  const std::string rest = line.substr(tokenEnd);

  LineScanner scanner(begin, lineEnd, readable);
  double got = -7.0;
  ASSERT_TRUE(scanner.nextNumber(false, got)) << '"' << line << '"';
  EXPECT_EQ(bitsOf(got), bitsOf(expected)) << '"' << line << "\" read " << got << ", not " << expected;
  // What follows the token: the next token, or nothing when the line has no other.
  double next = -7.0;
  const bool more = scanner.nextNumber(false, next);
  EXPECT_EQ(more, rest.find_first_not_of(" \t\r\v\f") != std::string::npos) << '"' << line << '"';
  if (more) {
    EXPECT_EQ(next, 7.0) << '"' << line << '"';
  }
}

TEST(PlyAsciiDecimals, EveryShapeOfDecimalReadsAsTheGeneralParserReadsIt) {
  // After the token: a separator and a further token, or the line's end followed by more lines
  // whose digits the word loads may reach but must not take.
  const std::string enders[] = {" 7", "\t7", "\r", "e5 7", "E-2", "x 7", ". 7", "+", "-1"};
  const std::string afterLine[] = {"", "\n", "\r\n", "\n123456789012345678", "\r\n.5"};
  for (const std::string &token : zorvane_test::plainNumberShapes(9)) {
    for (const std::string &ender : enders) expectGeneralReading(token + ender, "\n");
    for (const std::string &after : afterLine) expectGeneralReading(token, after);
  }
}

TEST(PlyAsciiDecimals, OddTokensReadAsTheGeneralParserReadsThem) {
  for (const char *token : {"nan", "-inf", "0x1p3", "0x10", "00000001.5", "1.2.3", "--1", "1e400", "-0.000",
                            "0.30000000000000004", "123456789012345678901234", "4200000.000", "  10.0300"}) {
    expectGeneralReading(token, "\n");
    expectGeneralReading(std::string(token) + " 7", "\n");
  }
}

TEST(PlyAsciiDecimals, ReadableBytesShorterThanAWordFallBackToTheGeneralParser) {
  // Tokens at the very end of the buffer: fewer than eight bytes to load.
  for (const char *line : {"1.5", "-2", "500.25", "7.", ".5"}) expectGeneralReading(line, "");
}

}  // namespace
