// The PLY header: format line, elements with their properties, and comments, read line by line
// up to `end_header`. Anything it cannot use is reported with the status the driver records.
#pragma once

#include <cstddef>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/ply/ply_types.hpp"
#include "mdal.h"

namespace mdal::ply {

// The longest header line read. Header lines are short, but a comment may hold a whole WKT; a
// "line" of many megabytes is binary junk, not a header to buffer. The writer refuses to write a
// longer one (a huge metadata value, projection or group name), so every file it writes reads back.
constexpr size_t kLongestHeaderLine = size_t{1} << 22;

struct Property {
  std::string name;
  bool isList = false;
  Type countType = Type::UInt8;  // lists only
  Type valueType = Type::Float64;
};

struct Element {
  std::string name;
  int64_t count = 0;
  std::vector<Property> properties;
};

struct Header {
  Encoding encoding = Encoding::Ascii;
  std::vector<Element> elements;
  std::vector<std::string> comments;  // the text after `comment `, in file order
};

struct HeaderProblem {
  MDAL_Status status = MDAL_Status::None;
  std::string message;  // without the driver prefix
  bool ok() const { return status == MDAL_Status::None; }
};

// Feeds the header one line at a time (line ends already removed). consume() returns false once
// the header is complete (after `end_header`) or broken; problem() then tells which.
class HeaderParser {
 public:
  bool consume(std::string_view line);
  bool complete() const { return complete_; }
  const HeaderProblem &problem() const { return problem_; }
  // Called when the input ends before `end_header`.
  void finishWithoutEnd();
  Header &header() { return header_; }

 private:
  bool fail(MDAL_Status status, std::string message);
  bool parseElement(std::string_view line, const std::vector<std::string_view> &tokens);
  bool parseProperty(std::string_view line, const std::vector<std::string_view> &tokens);

  Header header_;
  HeaderProblem problem_;
  size_t lineNumber_ = 0;
  bool complete_ = false;
  std::vector<std::string_view> tokens_;
};

}  // namespace mdal::ply
