/*
 * Splits each card line into tokens; a line with tabs is first copied to tabless_, which the next
 * such line overwrites.
 */
#include "drivers/ascii_dat/dat_value_lines.hpp"

#include "util/text.hpp"

namespace mdal {

bool DatLines::nextCard(std::string_view &line, std::vector<std::string_view> &tokens) {
  if (!nextFilled(line)) return false;
  if (line.find('\t') != std::string_view::npos) {
    tabless_.assign(line);
    for (char &c : tabless_)
      if (c == '\t') c = ' ';
    line = tabless_;
  }
  splitTokens(line, tokens, " ");
  return true;
}

}  // namespace mdal
