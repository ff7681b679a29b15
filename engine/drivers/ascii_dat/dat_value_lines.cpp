#include "drivers/ascii_dat/dat_value_lines.hpp"

#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {
namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimBlanks(std::string_view line) {
  size_t first = 0, last = line.size();
  while (first < last && isTrimmed(line[first])) ++first;
  while (last > first && isTrimmed(line[last - 1])) --last;
  return line.substr(first, last - first);
}

}  // namespace

bool DatLines::nextRaw(std::string_view &line) {
  if (!reader_.next(line)) return false;
  line = trimBlanks(line);
  return true;
}

bool DatLines::nextFilled(std::string_view &line) {
  while (nextRaw(line))
    if (!line.empty()) return true;
  return false;
}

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

double takeDatNumber(const char *&p, const char *end) {
  double value = 0.0;
  p = parseDouble(p, end, value);
  while (p != end && !isDatBlank(*p)) ++p;
  while (p != end && isDatBlank(*p)) ++p;
  return value;
}

bool startsWithDatCard(std::string_view line) {
  if (line.empty() || (line[0] != 'T' && line[0] != 'E' && line[0] != 'B')) return false;
  size_t length = 0;
  while (length < line.size() && !isDatBlank(line[length])) ++length;
  const std::string_view word = line.substr(0, length);
  return word == "TS" || word == "ENDDS" || word == "BEGSCL" || word == "BEGVEC";
}

}  // namespace mdal
