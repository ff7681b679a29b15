// Line and token scanning over an in-memory buffer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mdal {

// Walks a buffer line by line; '\n' ends a line, a '\r' before it is dropped.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  bool next(std::string_view &line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    return true;
  }
  size_t position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Splits on any of `separators`, dropping empty tokens (runs of separators collapse).
void splitTokens(std::string_view line, std::vector<std::string_view> &tokens, std::string_view separators = " ");
std::vector<std::string> split(const std::string &text, const std::string &delimiter);  // keeps empty pieces
std::string_view trim(std::string_view text, std::string_view characters = " \t\n\r\f\v");
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
std::string toLower(std::string_view text);

}  // namespace mdal
