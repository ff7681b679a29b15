// The lines of a DAT file as its reader consumes them: cards (tabs are blanks, surrounding
// blanks dropped, blank lines skipped) and the value lines that follow a time step card.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drivers/ascii_dat/chunked_line_reader.hpp"

namespace mdal {

class DatLines {
 public:
  explicit DatLines(ChunkedLineReader &reader) : reader_(reader) {}

  // The next physical line, trimmed (it may be empty); false at the end of the file.
  bool nextRaw(std::string_view &line);
  // The next line that holds something, trimmed; false at the end of the file.
  bool nextFilled(std::string_view &line);
  // The next card line with its tokens (tabs read as spaces); false at the end of the file.
  bool nextCard(std::string_view &line, std::vector<std::string_view> &tokens);

 private:
  ChunkedLineReader &reader_;
  std::string tabless_;
};

inline bool isDatBlank(char c) { return c == ' ' || c == '\t'; }

// atof on the token at `p` (0 when it has no numeric prefix); `p` moves past the token and the
// blanks after it.
double takeDatNumber(const char *&p, const char *end);

// A card word at the start of a value line means the time step has fewer lines than the mesh
// needs: reading on would shift every later value.
bool startsWithDatCard(std::string_view line);

}  // namespace mdal
