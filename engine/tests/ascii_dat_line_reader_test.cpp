// The windowed line reading under the ASCII DAT reader: lines that straddle window boundaries,
// lines longer than the window, CRLF, a missing final newline, and in-place value parsing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/ascii_dat/chunked_line_reader.hpp"
#include "drivers/ascii_dat/dat_value_lines.hpp"

namespace {

// Gives each file a directory of its own and removes it with the object. `mkdtemp` overwrites the
// X's in place, which is why the pattern is a mutable string.
class TempFile {
 public:
  explicit TempFile(const std::string &content) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-dat-lines-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/f.dat";
    // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of the
    // statement, so the content is on disk before a reader opens the path.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove_all(dir_); }
  const std::string &path() const { return path_; }

 private:
  std::string dir_, path_;
};

// Lines are copied out of the views because the reader is gone once this returns. `next` also
// returns false on a read error, hence the check of `failed`.
std::vector<std::string> allLines(const std::string &path, size_t window) {
  mdal::ChunkedLineReader reader(path, window);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.failed());
  return lines;
}

TEST(AsciiDatLineReader, LinesComeBackWhateverTheWindowSize) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    // Lengths run from 0 to 96, so there are empty lines (i = 0, 97, 194, 291) and lines far
    // longer than the 1 and 16 byte windows.
    std::string line(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    // Every third line ends in CRLF, while `expected` holds the line without either ending.
    text += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  text += "last line without newline";
  expected.push_back("last line without newline");
  const TempFile file(text);
  for (size_t window : {size_t{1}, size_t{16}, size_t{100}, size_t{4096}, size_t{1} << 20})
    EXPECT_EQ(allLines(file.path(), window), expected) << "window " << window;
}

TEST(AsciiDatLineReader, EmptyFileAndLoneNewline) {
  // The temporary file lives until the end of the full expression, so it still exists while
  // `allLines` reads it.
  EXPECT_TRUE(allLines(TempFile("").path(), 64).empty());
  EXPECT_EQ(allLines(TempFile("\n").path(), 64), std::vector<std::string>{""});
}

TEST(AsciiDatLineReader, DirectoryIsAFailedRead) {
  mdal::ChunkedLineReader reader(std::filesystem::temp_directory_path().string(), 64);
  std::string_view line;
  // A false result alone would look like an empty file; `failed` tells the two apart.
  EXPECT_FALSE(reader.next(line));
  EXPECT_TRUE(reader.failed());
}

TEST(AsciiDatLineReader, ValueLinesSkipBlanksAcrossWindowsAndLeaveTheRestForLines) {
  std::string text;
  // Before every seventh value come an empty line and one of blanks only; neither may count
  // towards the 1000.
  for (int i = 0; i < 1000; ++i) text += (i % 7 == 0 ? "\n  \t\r\n" : "") + std::string(" \t") + std::to_string(i) + " extra\r\n";
  text += "ENDDS\n";
  const TempFile file(text);
  for (size_t window : {size_t{8}, size_t{64}, size_t{1} << 20}) {
    mdal::ChunkedLineReader reader(file.path(), window);
    std::vector<double> values;
    const size_t found = mdal::forEachDatValueLine(reader, 1000, [&](const char *first, const char *last) {
      EXPECT_NE(*first, ' ');
      EXPECT_NE(last[-1], '\r');
      values.push_back(mdal::takeDatNumber(first, last));
      return true;
    });
    ASSERT_EQ(found, 1000u) << "window " << window;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(values[static_cast<size_t>(i)], i) << "window " << window;
    // Continues on the same reader: had the value loop read one line too many, ENDDS would be lost
    // here.
    mdal::DatLines lines(reader);
    std::string_view line;
    ASSERT_TRUE(lines.nextFilled(line));
    EXPECT_EQ(line, "ENDDS");
  }
}

TEST(AsciiDatLineReader, ValueLinesStopAtTheEndOfTheFile) {
  const TempFile file("1\n2\n3");
  mdal::ChunkedLineReader reader(file.path(), 4);
  size_t seen = 0;
  // Five lines are asked for and three exist. "1\n2\n" fills the 4 byte window, leaving the
  // unterminated "3" for the next one.
  EXPECT_EQ(mdal::forEachDatValueLine(reader, 5, [&](const char *, const char *) { return ++seen, true; }), 3u);
  EXPECT_EQ(seen, 3u);
}

TEST(AsciiDatLineReader, NumbersReadWithAtofSemantics) {
  const struct {
    const char *text;
    double value;
  } cases[] = {{"+2.5", 2.5}, {"-1e-3x", -1e-3}, {"abc", 0}, {"1e400", HUGE_VAL}, {"7,5", 7}, {".5", 0.5}};
  for (const auto &c : cases) {
    const std::string text = c.text;
    const char *p = text.data();
    EXPECT_EQ(mdal::takeDatNumber(p, text.data() + text.size()), c.value) << c.text;
    // The whole token is consumed, not just its numeric part: "7,5" yields 7 and leaves no 5 to be
    // taken as the next number.
    EXPECT_EQ(p, text.data() + text.size()) << c.text;
  }
}

}  // namespace
