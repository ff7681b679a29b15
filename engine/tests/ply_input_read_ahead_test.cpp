// The PLY reader's input reads the next window while the team parses the current one: whatever
// the caller leaves unconsumed, and wherever the file ends, the bytes it hands out are the
// file's, in order.
#include <gtest/gtest.h>

#include <string>

#include "drivers/ply/ply_input.hpp"
#include "test_support.hpp"
#include "util/task_team.hpp"

namespace {

using mdal::TaskTeam;
using mdal::ply::ChunkedInput;
using zorvane_test::TempDir;

std::string numberedText(size_t bytes) {
  std::string text;
  for (size_t n = 0; text.size() < bytes; ++n)
    text += std::to_string(n * 7919 % 100003) + " " + std::to_string(n) + "\n";
  return text;
}

// Consumes the file window by window the way the ASCII body does (the whole lines, or fewer
// when `shortBy` says so), reading ahead each time, and returns the bytes handed out.
std::string readBack(const std::string &path, size_t window, size_t shortBy, TaskTeam &team) {
  ChunkedInput input;
  EXPECT_TRUE(input.open(path));
  input.readWith(&team);
  std::string seen;
  for (int round = 0; input.fill(window) > 0; ++round) {
    const std::string_view text(input.data(), input.available());
    const size_t lastNewline = text.rfind('\n');
    if (lastNewline == std::string_view::npos) {  // the file's last line, without its '\n'
      seen += text;
      input.consume(text.size());
      continue;
    }
    size_t block = lastNewline + 1;
    // Every third window stops early, as an element that ends inside the window does.
    if (shortBy > 0 && round % 3 == 2) block = text.rfind('\n', block > shortBy ? block - shortBy : 0) + 1;
    const size_t parts = input.startReadAhead(input.available() - (lastNewline + 1));
    team.run(parts, [&](size_t i) { input.readAheadPart(i); });
    seen += text.substr(0, block);
    input.consume(block);
  }
  EXPECT_FALSE(input.readFailed());
  return seen;
}

TEST(PlyInputReadAhead, HandsOutTheFileInOrderWhateverIsLeftUnconsumed) {
  const TempDir dir;
  TaskTeam team(3);
  for (const bool endsWithNewline : {true, false}) {
    std::string text = numberedText(900 << 10);
    if (!endsWithNewline) text += "12 34";
    const std::string path = dir.write(endsWithNewline ? "a.txt" : "b.txt", text);
    for (size_t window : {size_t{300} << 10, size_t{1} << 21})
      for (size_t shortBy : {size_t{0}, size_t{5000}}) {
        const std::string seen = readBack(path, window, shortBy, team);
        // Where the bytes handed out first differ from the file's (a diff of a megabyte says less).
        size_t same = 0;
        while (same < seen.size() && same < text.size() && seen[same] == text[same]) ++same;
        EXPECT_EQ(same, text.size()) << "window " << window << ", short by " << shortBy;
        EXPECT_EQ(seen.size(), text.size());
      }
  }
}

}  // namespace
