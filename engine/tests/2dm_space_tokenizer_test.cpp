// The numbers of a 2DM line: short plain decimals and integers are read a word at a time, and
// the words may look past the line's end into the text after it; every field must read, to the
// bit, as atof and atoi read the whole field, and the tokenizer then stand at the next field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "drivers/2dm/2dm_cards.hpp"
#include "test_support.hpp"
#include "util/numbers.hpp"

namespace {

using mdal::twodm::SpaceTokenizer;

using zorvane_test::bitsOf;

// The field of `line` (one field, or a field and then " 7"), followed in memory by `after`.
void expectAtofReading(const std::string &line, const std::string &after) {
  const std::string buffer = line + after;
  const std::string_view view(buffer.data(), line.size());
  const std::string field = line.substr(0, line.find(' '));
  const bool more = field.size() < line.size();

  SpaceTokenizer doubles(view, buffer.data() + buffer.size());
  double value = -7.0, next = -7.0;
  ASSERT_TRUE(doubles.nextDouble(value)) << '"' << line << '"';
  EXPECT_EQ(bitsOf(value), bitsOf(mdal::toDouble(field))) << '"' << line << '"';
  EXPECT_EQ(doubles.nextDouble(next), more) << '"' << line << '"';
  if (more) {
    EXPECT_EQ(next, 7.0) << '"' << line << '"';
  }

  SpaceTokenizer integers(view, buffer.data() + buffer.size());
  int64_t whole = -7, nextWhole = -7;
  ASSERT_TRUE(integers.nextInteger(whole)) << '"' << line << '"';
  EXPECT_EQ(whole, mdal::toInt64(field)) << '"' << line << '"';
  EXPECT_EQ(integers.nextInteger(nextWhole), more) << '"' << line << '"';
  if (more) {
    EXPECT_EQ(nextWhole, 7) << '"' << line << '"';
  }
}

TEST(TwoDmSpaceTokenizer, FieldsReadAsAtofAndAtoiReadThemWhateverFollowsTheLine) {
  const std::string enders[] = {" 7", "\t7", "\r", "e5 7", "x", ". 7", "-1"};
  const std::string afterLine[] = {"", "\n", "\r\n", "\n123456789012345678", "\r\n.5"};
  for (const std::string &field : zorvane_test::plainNumberShapes(9)) {
    for (const std::string &ender : enders) expectAtofReading(field + ender, "\n");
    for (const std::string &after : afterLine) expectAtofReading(field, after);
  }
}

}  // namespace
