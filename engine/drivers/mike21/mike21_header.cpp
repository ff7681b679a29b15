/*
 * Recognises the first line of a MIKE 21 mesh file and splits it into its fields, trying the long
 * form before the short one. The fields are views into the caller's line until they are copied
 * into the header.
 */
#include "drivers/mike21/mike21_header.hpp"

#include <charconv>

#include "drivers/mike21/mike21_tokens.hpp"
#include "util/text.hpp"

namespace mdal::mike21 {

namespace {

// Splits off the first field of `text` (after blanks); `rest` is what follows it.
std::string_view firstField(std::string_view text, std::string_view &rest) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  size_t end = text.find_first_of(" \t", start);
  if (end == std::string_view::npos) end = text.size();
  rest = text.substr(end);
  return text.substr(start, end - start);
}

// The whole field must be consumed, and a number too large for 64 bits fails instead of wrapping.
bool toCount(std::string_view digits, uint64_t &count) {
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

}  // namespace

std::optional<MeshHeader> parseMeshHeader(std::string_view line) {
  line = trim(line);
  std::string_view rest;
  const std::string_view first = firstField(line, rest);
  if (!isDigits(first)) return std::nullopt;

  // The long form needs three numbers and a CRS after them.
  std::string_view afterSecond, afterThird;
  const std::string_view second = firstField(rest, afterSecond);
  const std::string_view third = firstField(afterSecond, afterThird);
  MeshHeader header;
  // "7 8 25 LONG/LAT" is the long form with 25 vertices; "25 LONG/LAT" falls through to the short
  // form, since its second field is no number.
  if (isDigits(second) && isDigits(third) && !trim(afterThird).empty()) {
    if (!toCount(third, header.vertexCount)) return std::nullopt;
    header.dataType = std::string(first);
    header.dataUnit = std::string(second);
    header.crs = std::string(trim(afterThird));
    return header;
  }
  if (trim(rest).empty() || !toCount(first, header.vertexCount)) return std::nullopt;
  header.crs = std::string(trim(rest));
  return header;
}

bool hasMeshExtension(const std::string &path) {
  // The directory is cut off first, so that a dot in "/a.b/file" is not taken for the start of an
  // extension.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  // The comparison is case-sensitive: ".mesh" passes and ".MESH" does not.
  return std::string_view("*.mesh").find(extension) != std::string_view::npos;
}

}  // namespace mdal::mike21
