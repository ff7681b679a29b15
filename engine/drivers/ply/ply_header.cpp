/*
 * Turns header lines into a Header, one consume() call per line. The first two lines are fixed by
 * position, and later ones are dispatched on their first word. Properties attach to the element
 * declared last, so line order carries meaning. The first problem or `end_header` stops the parser
 * for good.
 */
#include "drivers/ply/ply_header.hpp"

#include <charconv>
#include <climits>

#include "util/text.hpp"

namespace mdal::ply {

// Exact, case-sensitive lookup: "uchar" and "uint8" both give UInt8, while an unlisted name gives
// nullopt, which parseProperty turns into an error.
std::optional<Type> typeFromName(std::string_view name) {
  struct Spelling {
    std::string_view name;
    Type type;
  };
  static constexpr Spelling kSpellings[] = {
      {"char", Type::Int8},     {"int8", Type::Int8},       {"uchar", Type::UInt8},    {"uint8", Type::UInt8},
      {"short", Type::Int16},   {"int16", Type::Int16},     {"ushort", Type::UInt16},  {"uint16", Type::UInt16},
      {"int", Type::Int32},     {"int32", Type::Int32},     {"uint", Type::UInt32},    {"uint32", Type::UInt32},
      {"float", Type::Float32}, {"float32", Type::Float32}, {"double", Type::Float64}, {"float64", Type::Float64},
  };
  for (const Spelling &spelling : kSpellings)
    if (spelling.name == name) return spelling.type;
  return std::nullopt;
}

namespace {

// Only these names must be unique; other elements may repeat.
bool isKnownElement(std::string_view name) { return name == "vertex" || name == "face" || name == "edge"; }

}  // namespace

// The constant false lets callers record a problem and stop consume() in one return statement.
bool HeaderParser::fail(MDAL_Status status, std::string message) {
  problem_ = {status, std::move(message)};
  return false;
}

// Keeps an earlier problem, which is more precise than the missing end. Input without a single
// line also ends here.
void HeaderParser::finishWithoutEnd() {
  if (!complete_ && problem_.ok()) fail(Err_UnknownFormat, "Invalid header line.");
}

bool HeaderParser::consume(std::string_view line) {
  if (complete_ || !problem_.ok()) return false;
  ++lineNumber_;
  if (lineNumber_ == 1) {
    if (line != "ply") return fail(Err_UnknownFormat, "Invalid file format.");
    return true;
  }
  // The whole line must match, so another version or an extra space is refused, and so is a
  // comment placed before the format line.
  if (lineNumber_ == 2) {
    if (line == "format ascii 1.0")
      header_.encoding = Encoding::Ascii;
    else if (line == "format binary_little_endian 1.0")
      header_.encoding = Encoding::BinaryLittleEndian;
    else if (line == "format binary_big_endian 1.0")
      header_.encoding = Encoding::BinaryBigEndian;
    else
      return fail(Err_UnknownFormat, "Unsupported PLY format");
    return true;
  }

  // The tokens are views into `line`, so whatever outlives this call is copied into a std::string.
  splitTokens(line, tokens_, " ");
  if (tokens_.empty()) return fail(Err_UnknownFormat, "Invalid header line.");
  const std::string_view keyword = tokens_[0];
  if (keyword == "comment") {
    // The text after "comment " exactly: key/value splitting keeps spaces after the colon.
    const size_t at = line.find("comment") + 7;
    // For a bare "comment", `at` is 7, the line's length; substr accepts that and an empty comment
    // is stored.
    std::string_view text = line.substr(at);
    // Only one space goes: "comment  a" keeps " a".
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    header_.comments.emplace_back(text);
    return true;
  }
  if (keyword == "obj_info") return true;
  if (keyword == "element") return parseElement(line, tokens_);
  if (keyword == "property") return parseProperty(line, tokens_);
  if (keyword == "end_header") {
    if (header_.elements.empty()) return fail(Err_UnknownFormat, "Invalid header line.");
    complete_ = true;
    // False here means finished, not failed; complete_ makes the difference.
    return false;
  }
  return fail(Err_UnknownFormat, "Invalid header line.");
}

bool HeaderParser::parseElement(std::string_view, const std::vector<std::string_view> &tokens) {
  if (tokens.size() != 3) return fail(Err_InvalidData, "PLY: Invalid Element Definition");
  // Element counts size arrays and index vertices (int), so they must be plain non-negative ints.
  int64_t count = -1;
  const std::string_view text = tokens[2];
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // "12x" leaves `end` before the x, "-1" parses but is negative, and 2147483648 fits int64_t but
  // exceeds INT_MAX: all are refused.
  if (error != std::errc() || end != text.data() + text.size() || count < 0 || count > INT_MAX)
    return fail(Err_InvalidData, "PLY: Invalid Element Definition");
  const std::string_view name = tokens[1];
  if (isKnownElement(name))
    for (const Element &element : header_.elements)
      if (element.name == name) return fail(Err_UnknownFormat, "PLY: element " + std::string(name) + " defined twice");
  header_.elements.push_back(Element{std::string(name), count, {}});
  return true;
}

bool HeaderParser::parseProperty(std::string_view line, const std::vector<std::string_view> &tokens) {
  const std::string definitionError = "PLY: Invalid Property Definition : " + std::string(line);
  // A property needs an element before it to belong to.
  if (header_.elements.empty()) return fail(Err_InvalidData, definitionError);
  Property property;
  // "property list uchar int idx" has five tokens and gives countType UInt8, valueType Int32 and
  // name "idx".
  if (tokens.size() == 5 && tokens[1] == "list") {
    const std::optional<Type> countType = typeFromName(tokens[2]);
    const std::optional<Type> valueType = typeFromName(tokens[3]);
    if (!countType || !valueType) return fail(Err_UnknownFormat, "PLY: Unknown property type : " + std::string(line));
    property.isList = true;
    property.countType = *countType;
    property.valueType = *valueType;
    property.name = std::string(tokens[4]);
  } else if (tokens.size() == 3 && tokens[1] != "list") {
    const std::optional<Type> valueType = typeFromName(tokens[1]);
    if (!valueType) return fail(Err_UnknownFormat, "PLY: Unknown property type : " + std::string(line));
    property.valueType = *valueType;
    property.name = std::string(tokens[2]);
  } else {
    // Also reached by a list with missing tokens, such as "property list x", so "list" is never
    // looked up as a type.
    return fail(Err_InvalidData, definitionError);
  }
  // Appending keeps the properties in file order.
  header_.elements.back().properties.push_back(std::move(property));
  return true;
}

}  // namespace mdal::ply
