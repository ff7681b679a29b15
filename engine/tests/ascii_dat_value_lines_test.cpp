// In-place parsing of DAT value lines on the windowed line reader: blanks and CRLF across window
// boundaries, the end of the file, and atof's reading of numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/ascii_dat/dat_plain_lines.hpp"
#include "drivers/ascii_dat/dat_threaded_values.hpp"
#include "drivers/ascii_dat/dat_value_lines.hpp"
#include "test_support.hpp"
#include "util/chunked_line_reader.hpp"

namespace {

using zorvane_test::TempDir;

TEST(AsciiDatValueLines, ValueLinesSkipBlanksAcrossWindowsAndLeaveTheRestForLines) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += (i % 7 == 0 ? "\n  \t\r\n" : "") + std::string(" \t") + std::to_string(i) + " extra\r\n";
  text += "ENDDS\n";
  const TempDir dir;
  const std::string file = dir.write("f.txt", text);
  for (size_t window : {size_t{8}, size_t{64}, size_t{1} << 20}) {
    mdal::ChunkedLineReader reader(file, window);
    std::vector<double> values;
    const size_t found = mdal::forEachDatValueLine(reader, 1000, [&](const char *first, const char *last) {
      EXPECT_NE(*first, ' ');
      EXPECT_NE(last[-1], '\r');
      values.push_back(mdal::takeDatNumber(first, last));
      return true;
    });
    ASSERT_EQ(found, 1000u) << "window " << window;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(values[static_cast<size_t>(i)], i) << "window " << window;
    mdal::DatLines lines(reader);
    std::string_view line;
    ASSERT_TRUE(lines.nextFilled(line));
    EXPECT_EQ(line, "ENDDS");
  }
}

TEST(AsciiDatValueLines, ValueLinesStopAtTheEndOfTheFile) {
  const TempDir dir;
  const std::string file = dir.write("f.txt", "1\n2\n3");
  mdal::ChunkedLineReader reader(file, 4);
  size_t seen = 0;
  EXPECT_EQ(mdal::forEachDatValueLine(reader, 5, [&](const char *, const char *) { return ++seen, true; }), 3u);
  EXPECT_EQ(seen, 3u);
}

TEST(AsciiDatValueLines, NumbersReadWithAtofSemantics) {
  const struct {
    const char *text;
    double value;
  } cases[] = {{"+2.5", 2.5}, {"-1e-3x", -1e-3}, {"abc", 0}, {"1e400", HUGE_VAL}, {"7,5", 7}, {".5", 0.5}};
  for (const auto &c : cases) {
    const std::string text = c.text;
    const char *p = text.data();
    EXPECT_EQ(mdal::takeDatNumber(p, text.data() + text.size()), c.value) << c.text;
    EXPECT_EQ(p, text.data() + text.size()) << c.text;
  }
}

// The threads count a piece's value lines many bytes at a time when every line starts with a
// number; the count must be the one of taking the lines one by one, whatever sits where (blank
// lines, leading blanks, a card, CRLF, a newline on either side of a 16-byte block).
TEST(AsciiDatValueLines, CountingAPieceAgreesWithTakingItsLinesOneByOne) {
  const auto oneByOne = [](std::string_view piece) {
    mdal::DatLineCount count;
    const char *p = piece.data(), *end = p + piece.size(), *first, *last;
    while (mdal::nextDatValueLine(p, end, first, last)) {
      if (mdal::startsWithDatCard(std::string_view(first, static_cast<size_t>(last - first)))) {
        count.endsAtCard = true;
        break;
      }
      ++count.filled;
    }
    return count;
  };
  const char *oddLines[] = {"", "  ", " 1.5", "\t2", "TS 0 1", "ENDDS", "nan", "-0.25\r", "E", "x"};
  unsigned seed = 12345;
  const auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int round = 0; round < 400; ++round) {
    std::string piece;
    const unsigned lines = 1 + next(60);
    for (unsigned k = 0; k < lines; ++k) {
      if (round % 2 == 1 && next(25) == 0)
        piece += oddLines[next(sizeof oddLines / sizeof *oddLines)];
      else
        piece += std::string(next(3), '1') + std::to_string(next(100000)) + (next(2) ? ".5" : "");
      piece += next(8) == 0 ? "\r\n" : "\n";
    }
    if (round % 5 == 4) piece.pop_back();  // no newline at the end
    const mdal::DatLineCount expected = oneByOne(piece), got = mdal::countDatValueLines(piece);
    EXPECT_EQ(got.filled, expected.filled) << piece;
    EXPECT_EQ(got.endsAtCard, expected.endsAtCard) << piece;
  }
}

// A value line read the plain way gives the numbers the general reading (parseDouble after the
// line's blanks are trimmed) gives, to the bit, and ends at the line's '\n'; every other line is
// left to the general reading. The common lines must take the plain way.
TEST(AsciiDatValueLines, PlainLinesGiveTheGeneralReadingsValuesToTheBit) {
  struct Case {
    const char *line;
    size_t components;
    bool plain;
  };
  const Case cases[] = {
      {"2.0799", 1, true},
      {"-0", 1, true},
      {"7", 1, true},
      {".5", 1, true},
      {"12.", 1, true},
      {"-123456789.0123456789", 1, false},  // 19 digits: a mantissa past 2^53
      {"9007199254740991", 1, true},        // 2^53 - 1
      {"9007199254740992", 1, false},
      {"0.1234567890123456789", 1, false},    // 19 digits, past 2^53
      {"0.000000000000000000001", 1, false},  // more than 19 digits
      {"12345678.87654321", 1, true},         // runs of eight digits
      {"12.3456", 1, true},                   // number and newline within a word
      {"12.34567", 1, true},                  // the newline just past it
      {".1234567", 1, true},
      {"1234567.", 1, true},
      {"0.0", 1, true},
      {"1.5\r", 1, true},
      {"1.5 ", 1, false},  // trailing blank: general reading
      {"1e3", 1, false},
      {"+1.5", 1, false},
      {"0x10", 1, false},
      {"nan", 1, false},
      {"-", 1, false},
      {".", 1, false},
      {"1.5 2.25", 2, true},
      {"-1.5\t\t-2", 2, true},
      {"1.5", 2, false},  // a vector line with one number is no-data
      {"1.5 2.25 3", 2, false},
      {"1.5 2.25", 1, false},  // a scalar's second number is ignored, the general way
  };
  for (const Case &c : cases) {
    // A window's text: the line, then enough lines after it that the plain reading may load words.
    const std::string text = std::string(c.line) + "\n" + std::string(40, '\n');
    const char *end = text.data() + text.size();
    double numbers[2] = {0.0, 0.0};
    const char *newline = mdal::parsePlainDatLine(text.data(), end, c.components, numbers);
    EXPECT_EQ(newline != nullptr, c.plain) << c.line;
    if (newline == nullptr) continue;
    EXPECT_EQ(newline, text.data() + std::strlen(c.line)) << c.line;
    const char *p = text.data(), *first, *last;
    ASSERT_TRUE(mdal::nextDatValueLine(p, end, first, last));
    for (size_t k = 0; k < c.components; ++k) {
      double general = -1.0;
      first = mdal::parseDouble(first, last, general);
      while (first != last && mdal::isDatBlank(*first)) ++first;
      EXPECT_EQ(std::memcmp(&general, &numbers[k], sizeof general), 0) << c.line << " #" << k;
    }
  }
  // Too close to the text's end for whole words: read a byte at a time, to the same values; a
  // line cut by the text's end is the general reading's.
  const std::string shortText = "1.5\n";
  double numbers[2] = {0.0, 0.0};
  EXPECT_EQ(mdal::parsePlainDatLine(shortText.data(), shortText.data() + shortText.size(), 1, numbers),
            shortText.data() + 3);
  EXPECT_EQ(numbers[0], 1.5);
  for (const char *cut : {"1.5", "1.5\r"})
    EXPECT_EQ(mdal::parsePlainDatLine(cut, cut + std::strlen(cut), 1, numbers), nullptr) << cut;
}

// Lines taken with the plain readings (line ends from newline masks, numbers a word at a time)
// give the values, the count and the end position of the general reading alone, whatever mix
// of plain and other lines a text holds, and stop at a card the same way.
TEST(AsciiDatValueLines, PlainReadingsTakeTheLinesTheGeneralReadingTakes) {
  // Collects what a line gives, the general way (and, when `plain`, the plain way too).
  struct Collect {
    size_t comps;
    std::vector<double> *out;
    void operator()(const char *first, const char *last) {
      for (size_t k = 0; k < comps; ++k) {
        double value = 0.0;
        first = mdal::parseDouble(first, last, value);
        while (first != last && !mdal::isDatBlank(*first)) ++first;
        while (first != last && mdal::isDatBlank(*first)) ++first;
        out->push_back(value);
      }
    }
  };
  struct CollectPlain : Collect {
    size_t components() const { return comps; }
    void takeParsed(const double *numbers) { out->insert(out->end(), numbers, numbers + comps); }
  };
  const char *odd[] = {"", "  ", "1e3", "+2.5", "-0", "0x10", "nan", "12345678901234567890.5", "7 ", "\t8", "1.5 x"};
  unsigned seed = 99;
  const auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int round = 0; round < 200; ++round) {
    const size_t comps = round % 3 == 2 ? 2 : 1;
    std::string text;
    const unsigned lines = 1 + next(300);
    for (unsigned k = 0; k < lines; ++k) {
      const auto number = [&] {
        return (next(2) ? "-" : "") + std::to_string(next(100000)) + (next(4) ? "." + std::to_string(next(1000)) : "");
      };
      if (round % 2 == 1 && next(20) == 0)
        text += odd[next(sizeof odd / sizeof *odd)];
      else
        text += number() + (comps == 2 && next(30) != 0 ? std::string(1 + next(2), ' ') + number() : "");
      text += next(10) == 0 ? "\r\n" : "\n";
    }
    if (round % 7 == 6) text += "TS 0 1\n5\n";
    std::vector<double> general, plain;
    Collect byLine{comps, &general};
    CollectPlain both{{comps, &plain}};
    const size_t quota = round % 5 == 4 ? lines / 2 : lines + 5;
    const char *p1 = text.data(), *p2 = text.data(), *end = text.data() + text.size();
    bool card1 = false, card2 = false;
    const size_t taken1 = mdal::takeDatValueLines(p1, end, quota, byLine, card1);
    const size_t taken2 = mdal::takeDatValueLines(p2, end, quota, both, card2);
    ASSERT_EQ(taken2, taken1) << text;
    EXPECT_EQ(p2 - text.data(), p1 - text.data()) << text;
    EXPECT_EQ(card2, card1) << text;
    ASSERT_EQ(plain.size(), general.size()) << text;
    EXPECT_EQ(std::memcmp(plain.data(), general.data(), plain.size() * sizeof(double)), 0) << text;
  }
}

}  // namespace
