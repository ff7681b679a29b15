// The windowed line reading under the text readers: lines that straddle window boundaries, lines
// longer than the window, CRLF, a missing final newline, rewinding, and bulk in-place reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "util/chunked_line_reader.hpp"
#include "util/task_team.hpp"

namespace {

using zorvane_test::TempDir;

std::vector<std::string> allLines(const std::string &path, size_t window, mdal::TaskTeam *team = nullptr) {
  mdal::ChunkedLineReader reader(path, window);
  reader.readWith(team);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.failed());
  return lines;
}

TEST(ChunkedLineReader, LinesComeBackWhateverTheWindowSize) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    std::string line(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    text += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  text += "last line without newline";
  expected.push_back("last line without newline");
  const TempDir dir;
  const std::string file = dir.write("f.txt", text);
  for (size_t window : {size_t{1}, size_t{16}, size_t{100}, size_t{4096}, size_t{1} << 20})
    EXPECT_EQ(allLines(file, window), expected) << "window " << window;
}

// Refills of a megabyte or more are read by several threads at once, each its part of the
// window; the last part of the file comes back short, and the parts must join up exactly.
TEST(ChunkedLineReader, ThreadsShareTheReadingOfLargeRefills) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; text.size() < (size_t{5} << 19) + 12345; ++i) {
    std::string line = std::to_string(i) + std::string(static_cast<size_t>(i % 61), 'x');
    expected.push_back(line);
    text += line + "\n";
  }
  const TempDir dir;
  const std::string file = dir.write("large.txt", text);
  mdal::TaskTeam team(4);
  for (size_t window : {size_t{1} << 20, size_t{3} << 19, size_t{8} << 20})
    EXPECT_EQ(allLines(file, window, &team), expected) << "window " << window;
}

TEST(ChunkedLineReader, EmptyFileAndLoneNewline) {
  const TempDir dir;
  EXPECT_TRUE(allLines(dir.write("empty.txt", ""), 64).empty());
  EXPECT_EQ(allLines(dir.write("newline.txt", "\n"), 64), std::vector<std::string>{""});
}

TEST(ChunkedLineReader, DirectoryIsAFailedRead) {
  mdal::ChunkedLineReader reader(std::filesystem::temp_directory_path().string(), 64);
  std::string_view line;
  EXPECT_FALSE(reader.isOpen());
  EXPECT_FALSE(reader.next(line));
  EXPECT_TRUE(reader.failed());
  EXPECT_TRUE(reader.wholeLines().empty());
}

TEST(ChunkedLineReader, RewindStartsAgainAndConsumedCountsTheBytesHandedOut) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
  const TempDir dir;
  const std::string file = dir.write("f.txt", text);
  mdal::ChunkedLineReader reader(file, 16);
  EXPECT_EQ(reader.fileSize(), text.size());
  std::string_view line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "line 0");
  EXPECT_EQ(reader.consumed(), 8u);
  while (reader.next(line)) {
  }
  EXPECT_EQ(reader.consumed(), text.size());
  ASSERT_TRUE(reader.rewind());
  EXPECT_EQ(reader.consumed(), 0u);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "line 0");
  EXPECT_FALSE(reader.failed());
}

TEST(ChunkedLineReader, WholeLinesEndAtANewlineAndMixWithNext) {
  const TempDir dir;
  const std::string file = dir.write("f.txt", "alpha\nbeta\ngamma\nlast");
  mdal::ChunkedLineReader reader(file, 8);
  std::string seen;
  for (std::string_view block = reader.wholeLines(); !block.empty(); block = reader.wholeLines()) {
    const bool atTheEnd = block.back() != '\n';
    // Take the first line of the block only, so that the rest is handed out again.
    const size_t used = atTheEnd ? block.size() : block.find('\n') + 1;
    seen += std::string(block.substr(0, used)) + "|";
    reader.consume(used);
    std::string_view line;
    if (!atTheEnd && reader.next(line)) seen += std::string(line) + "|";
  }
  EXPECT_EQ(seen, "alpha\n|beta|gamma\n|last|");
  EXPECT_EQ(reader.consumed(), reader.fileSize());
}

}  // namespace
