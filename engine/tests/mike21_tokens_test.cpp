// The MIKE 21 field cursor reads short ids and decimals on fast paths of its own: on every field
// they must give what the general parsers give (atoi / atof on the field), to the bit, wherever
// the field sits in the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/mike21/mike21_tokens.hpp"
#include "test_support.hpp"
#include "util/numbers.hpp"

namespace {

using mdal::mike21::FieldCursor;

// Fields at and around the lengths the fast paths take (up to seven digits for an integer, fifteen
// for a decimal), with the endings and signs that send a field to the general parser; one space
// between fields.
const std::string kFields =
    "0 7 42 1234567 12345678 123456789012 0000001 -5 +5 - 12x 12. 1.5 -0 -0.0 0.000000000000001 "
    "123456789012345 1234567890123456 -1234567.7654321 1234567.12345678 12345678.5 9.5e3 1e400 0x10 "
    "abc 12.5.5 4200000.987654321 .5 -.25 99999999999999999999";

std::vector<std::string> fieldsOf(const std::string &text) {
  std::vector<std::string> fields;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find(' ', start), text.size());
    fields.push_back(text.substr(start, end - start));
  }
  return fields;
}

using zorvane_test::bitsOf;

// What the general parsers make of a whole field: its numeric prefix, 0 when it has none.
int64_t generalInteger(const std::string &field) {
  int64_t value = 0;
  return mdal::parseInt64(field.data(), field.data() + field.size(), value) == field.data() ? 0 : value;
}
double generalDouble(const std::string &field) {
  double value = 0;
  return mdal::parseDouble(field.data(), field.data() + field.size(), value) == field.data() ? 0 : value;
}

TEST(Mike21FieldCursor, FastPathsGiveTheGeneralParsersValues) {
  struct Place {
    const char *before;  // fields "1" .. read first
    size_t fieldsBefore;
    const char *after;
  };
  // First with room after it, between others after a tab, last on its line, last before a CR.
  const Place places[] = {{"", 0, " 11 22 33 44"}, {"1\t", 1, "  11 7 6 5"}, {"1 1 ", 2, ""}, {"1 ", 1, "\r"}};
  for (const std::string &field : fieldsOf(kFields)) {
    for (const Place &place : places) {
      const std::string line = place.before + field + place.after;
      SCOPED_TRACE("line \"" + line + "\"");
      FieldCursor integers(line), doubles(line);
      int64_t id;
      double x;
      for (size_t i = 0; i < place.fieldsBefore; ++i) ASSERT_TRUE(integers.nextInteger(id) && doubles.nextDouble(x));
      ASSERT_TRUE(integers.nextInteger(id));
      ASSERT_TRUE(doubles.nextDouble(x));
      EXPECT_EQ(id, generalInteger(field));
      EXPECT_EQ(bitsOf(x), bitsOf(generalDouble(field)));
      // The cursor stands past the whole field.
      const bool more = *place.after != '\0' && *place.after != '\r';
      EXPECT_EQ(integers.nextInteger(id), more);
      EXPECT_EQ(doubles.nextDouble(x), more);
      if (more) {
        EXPECT_EQ(id, 11);
        EXPECT_EQ(x, 11.0);
      }
    }
  }
}

}  // namespace
