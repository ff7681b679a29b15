// The lines of a DAT file as its reader consumes them: cards (tabs are blanks, surrounding
// blanks dropped, blank lines skipped) and the value lines that follow a time step card.
// The per-line work is inline: a result file has one line per vertex and time step.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "util/chunked_line_reader.hpp"
#include "util/numbers.hpp"

namespace mdal {

inline bool isDatBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDatTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

class DatLines {
 public:
  explicit DatLines(ChunkedLineReader &reader) : reader_(reader) {}

  // The next physical line, trimmed (it may be empty); false at the end of the file.
  bool nextRaw(std::string_view &line) {
    if (!reader_.next(line)) return false;
    size_t first = 0, last = line.size();
    while (first < last && isDatTrimmed(line[first])) ++first;
    while (last > first && isDatTrimmed(line[last - 1])) --last;
    line = line.substr(first, last - first);
    return true;
  }
  // The next line that holds something, trimmed; false at the end of the file.
  bool nextFilled(std::string_view &line) {
    while (nextRaw(line))
      if (!line.empty()) return true;
    return false;
  }
  // The next card line with its tokens (tabs read as spaces); false at the end of the file.
  bool nextCard(std::string_view &line, std::vector<std::string_view> &tokens);

 private:
  ChunkedLineReader &reader_;
  std::string tabless_;
};

// atof on the token at `p` (0 when it has no numeric prefix); `p` moves past the token and the
// blanks after it.
inline double takeDatNumber(const char *&p, const char *end) {
  double value = 0.0;
  p = parseDouble(p, end, value);
  while (p != end && !isDatBlank(*p)) ++p;
  while (p != end && isDatBlank(*p)) ++p;
  return value;
}

// Calls take(first, last) for each of the next `count` lines that hold something, with the
// line's blanks trimmed; returns how many it found before the end of the file. Parses the
// reader's window in place: this is the loop that runs once per vertex and time step.
template <typename Take>
size_t forEachDatValueLine(ChunkedLineReader &reader, size_t count, Take &&take) {
  size_t done = 0;
  while (done < count) {
    const std::string_view block = reader.wholeLines();
    if (block.empty()) break;
    const char *p = block.data();
    const char *const end = p + block.size();
    while (done < count) {
      while (p != end && isDatTrimmed(*p)) ++p;
      if (p == end) break;
      const char *lineEnd = p;
      while (lineEnd != end && *lineEnd != '\n') ++lineEnd;
      const char *last = lineEnd;
      while (isDatTrimmed(last[-1])) --last;  // stops at *p, which is not blank
      if (!take(p, last)) return done;
      p = lineEnd;
      ++done;
    }
    reader.consume(static_cast<size_t>(p - block.data()));
  }
  return done;
}

// The next filled line of [p, end) as [first, last) without its blanks; false when none is left.
// `p` moves to the end of that line.
inline bool nextDatValueLine(const char *&p, const char *end, const char *&first, const char *&last) {
  while (p != end && isDatTrimmed(*p)) ++p;
  if (p == end) return false;
  const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  if (lineEnd == nullptr) lineEnd = end;
  first = p;
  last = lineEnd;
  while (isDatTrimmed(last[-1])) --last;  // stops at *first, which is not blank
  p = lineEnd;
  return true;
}

// A card word at the start of a value line means the time step has fewer lines than the mesh
// needs: reading on would shift every later value.
inline bool startsWithDatCard(std::string_view line) {
  if (line[0] != 'T' && line[0] != 'E' && line[0] != 'B') return false;
  size_t length = 0;
  while (length < line.size() && !isDatBlank(line[length])) ++length;
  const std::string_view word = line.substr(0, length);
  return word == "TS" || word == "ENDDS" || word == "BEGSCL" || word == "BEGVEC";
}

}  // namespace mdal
