/*
 * Splits, trims and compares text byte by byte. The views that splitTokens and trim give out point
 * into the caller's text, which must outlive them, while split and toLower return copies.
 */
#include "util/text.hpp"

#include <algorithm>

namespace mdal {

void splitTokens(std::string_view line, std::vector<std::string_view> &tokens, std::string_view separators) {
  tokens.clear();
  size_t position = 0;
  while (position < line.size()) {
    const size_t start = line.find_first_not_of(separators, position);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(separators, start);
    if (end == std::string_view::npos) end = line.size();
    tokens.push_back(line.substr(start, end - start));
    position = end;
  }
}

std::vector<std::string> split(const std::string &text, const std::string &delimiter) {
  std::vector<std::string> pieces;
  // An empty delimiter matches at every position without moving start, so the loop below would
  // never end.
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  while (true) {
    const size_t end = text.find(delimiter, start);
    if (end == std::string::npos) {
      // The rest is kept even when empty: "a,,b," cut at "," gives "a", "", "b" and "".
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + delimiter.size();
  }
}

std::string_view trim(std::string_view text, std::string_view characters) {
  const size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap around and
  // compare would throw.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string toLower(std::string_view text) {
  std::string lower(text);
  // Only A to Z change, whatever the locale, so the bytes of multibyte UTF-8 characters stay
  // intact.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return lower;
}

}  // namespace mdal
