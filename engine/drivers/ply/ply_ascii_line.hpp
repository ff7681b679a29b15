// One element line of an ASCII PLY body, parsed into a sink: the loop the ASCII reader runs per
// line, shared by the one-thread reading and the pieces the threads parse. Values are separated
// by spaces (tabs too), lists are a count followed by that many values. Numbers follow atof: a
// leading '+', exponents with a sign, `nan` and `inf` read as such; a token that is not a number
// reads as 0. Each value is then what its declared type holds (asDeclaredType), as in a binary
// body.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "drivers/ply/ply_body.hpp"
#include "util/digit_words.hpp"
#include "util/numbers.hpp"
#include "util/plain_decimal.hpp"

namespace mdal::ply {

inline bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Whether a token that stops at `end` ends there: at a separator or at the end of its line.
inline bool endsToken(const char *end, const char *lineEnd) {
  return end == lineEnd || (end < lineEnd && isSeparator(*end));
}

// Plain decimal integers (the bulk of a face list) without the generality of std::from_chars.
// Leaves `value` alone and returns `first` when the token is anything else: a sign other than a
// leading '-', more than 18 digits, or a character other than a separator after the digits.
// `readable` (at or after `last`, the line's end) bounds the word loads: the bytes after the line
// are its '\r' or '\n', or further lines, so they end its digits without being taken.
inline const char *parseSmallInteger(const char *first, const char *last, const char *readable, int64_t &value) {
  const char *p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  // A token of fewer than eight digits with eight readable bytes from its start (most vertex
  // indices), read as one word.
  if (digit_words::kAvailable && readable - p >= 8) {
    const uint64_t word = digit_words::load(p);
    const int length = digit_words::leadingDigits(word);
    if (length < 8) {
      if (length == 0 || !endsToken(p + length, last)) return first;
      const int64_t result = static_cast<int64_t>(digit_words::value(word, length));
      value = negative ? -result : result;
      return p + length;
    }
  }
  const char *digits = p;
  int64_t result = 0;
  while (p != last && static_cast<unsigned>(*p - '0') < 10u && p - digits < 18) result = result * 10 + (*p++ - '0');
  if (p == digits || (p != last && !isSeparator(*p))) return first;
  value = negative ? -result : result;
  return p;
}

inline const char *parseSmallInteger(const char *first, const char *last, int64_t &value) {
  return parseSmallInteger(first, last, last, value);
}

class LineScanner {
 public:
  // The line [begin, end); the bytes up to `readable` may be loaded as words (see parseSmallInteger).
  LineScanner(const char *begin, const char *end, const char *readable) : p_(begin), end_(end), readable_(readable) {}

  // The next token's value; false when the line has no token left.
  bool nextNumber(bool integral, double &value) {
    if (!skipSeparators()) return false;
    const char *start = p_;
    if (integral) {
      int64_t whole = 0;
      const char *stop = parseSmallInteger(start, end_, readable_, whole);
      if (stop != start) {
        value = static_cast<double>(whole);
        p_ = stop;
        return true;
      }
    } else if (const char *stop = readPlainDecimal(start, readable_, value); stop != nullptr && endsToken(stop, end_)) {
      p_ = stop;
      return true;
    }
    value = 0.0;
    const char *stop = parseDouble(start, end_, value);
    p_ = stop;
    skipToken();
    return true;
  }

  // An integer token (list counts, vertex indices) without the detour through double.
  bool nextInteger(int64_t &value, bool &exact) {
    if (!skipSeparators()) return false;
    exact = true;
    const char *stop = parseSmallInteger(p_, end_, readable_, value);
    if (stop != p_) {
      p_ = stop;
      return true;
    }
    double real = 0.0;
    p_ = parseDouble(p_, end_, real);
    skipToken();
    if (real >= -9.2e18 && real <= 9.2e18 && real == static_cast<double>(static_cast<int64_t>(real))) {
      value = static_cast<int64_t>(real);
    } else {
      value = -1;
      exact = false;
    }
    return true;
  }

 private:
  bool skipSeparators() {
    while (p_ != end_ && isSeparator(*p_)) ++p_;
    return p_ != end_;
  }
  void skipToken() {
    while (p_ != end_ && !isSeparator(*p_)) ++p_;
  }

  const char *p_;
  const char *end_;
  const char *readable_;
};

inline bool incomplete(BodyProblem &problem) { return problem.fail(Err_InvalidData, "Incomplete Element"); }

// Lists no longer than this are read by the plain face line's reader (see readPlainFaceLine).
constexpr size_t kPlainFaceListLongest = 16;

// The line of a face element whose only property is its vertex list, in the usual shape: a
// count and that many plain integers, each of eight digits at most. Reads them into `indices`
// and returns their number, or -1 for any other line (a longer list, a sign, a fraction, a
// token too few), which the general reading then takes from the start: nothing was stored.
inline int readPlainFaceLine(const char *p, const char *end, const char *readable,
                             int64_t (&indices)[kPlainFaceListLongest]) {
  while (p != end && isSeparator(*p)) ++p;
  int64_t count = 0;
  const char *stop = parseSmallInteger(p, end, readable, count);
  if (stop == p || count < 0 || count > static_cast<int64_t>(kPlainFaceListLongest)) return -1;
  p = stop;
  for (int64_t k = 0; k < count; ++k) {
    while (p != end && isSeparator(*p)) ++p;
    stop = parseSmallInteger(p, end, readable, indices[k]);
    if (stop == p) return -1;
    p = stop;
  }
  return static_cast<int>(count);
}

// The line of a vertex element of only x, y and z, in that order and of a floating type, in the
// usual shape: three short plain decimals (see readPlainDecimal). False for any
// other line, which the general reading then takes from the start.
inline bool readPlainVertexLine(const char *p, const char *end, const char *readable, double (&xyz)[3]) {
  for (double &value : xyz) {
    while (p != end && isSeparator(*p)) ++p;
    const char *stop = readPlainDecimal(p, readable, value);
    if (stop == nullptr || !endsToken(stop, end)) return false;
    p = stop;
  }
  return true;
}

// Whether an element's lines take readPlainVertexLine.
inline bool isPlainVertexElement(const Element &element, const std::vector<PropertyPlan> &plans) {
  if (element.properties.size() != 3) return false;
  const Target axes[] = {Target::X, Target::Y, Target::Z};
  for (size_t p = 0; p < 3; ++p)
    if (plans[p].target != axes[p] || element.properties[p].isList || isIntegral(element.properties[p].valueType))
      return false;
  return true;
}

// The line of element `index` read property after property into `sink`, whatever its shape
// (see parseAsciiElementLine).
template <typename Sink>
bool parseAsciiElementLineGenerally(std::string_view line, const char *readable, size_t index, const Element &element,
                                    const std::vector<PropertyPlan> &plans, Sink &sink, BodyProblem &problem) {
  const size_t propertyCount = element.properties.size();
  LineScanner scanner(line.data(), line.data() + line.size(), readable);
  for (size_t p = 0; p < propertyCount; ++p) {
    const Property &property = element.properties[p];
    const PropertyPlan &plan = plans[p];
    if (!property.isList) {
      double value;
      if (!scanner.nextNumber(isIntegral(property.valueType), value)) return incomplete(problem);
      sink.storeScalar(plan, index, asDeclaredType(property.valueType, value));
      continue;
    }
    int64_t length = 0;
    bool exact = true;
    if (!scanner.nextInteger(length, exact)) return incomplete(problem);
    if (!exact || length < 0 || length > INT_MAX)
      return problem.fail(Err_InvalidData, "PLY: Invalid list length in element " + element.name);
    sink.beginList(plan, index, static_cast<size_t>(length));
    const bool integral = isIntegral(property.valueType);
    for (int64_t k = 0; k < length; ++k) {
      if (plan.target == Target::FaceIndices) {
        int64_t vertex = 0;
        if (!scanner.nextInteger(vertex, exact)) return incomplete(problem);
        sink.addFaceVertex(exact ? sink.toIndex(vertex) : sink.toIndex(-1.0));
        continue;
      }
      double value;
      if (!scanner.nextNumber(integral, value)) return incomplete(problem);
      sink.storeListValue(plan, index, asDeclaredType(property.valueType, value));
    }
    sink.endList(plan, index);
  }
  return true;
}

// Parses the line of element `index` into `sink` (a BodySink, or a piece's sink); false with
// `problem` set when the line is short of values or has a list length no list can have. The
// bytes from the line up to `readable` stay in memory while it is parsed (see LineScanner).
// Lines of the usual vertices and faces take a reader of their own shape; every other line, and
// every line those readers refuse, is read the general way, with the same values and errors.
template <typename Sink>
bool parseAsciiElementLine(std::string_view line, const char *readable, size_t index, const Element &element,
                           const std::vector<PropertyPlan> &plans, Sink &sink, BodyProblem &problem) {
  const size_t propertyCount = element.properties.size();
  if (propertyCount == 1 && plans[0].target == Target::FaceIndices) {
    int64_t indices[kPlainFaceListLongest];
    const int count = readPlainFaceLine(line.data(), line.data() + line.size(), readable, indices);
    if (count >= 0) {
      sink.addFaceList(indices, static_cast<size_t>(count));
      sink.endList(plans[0], index);
      return true;
    }
  }
  if (propertyCount == 3 && plans[0].target == Target::X && isPlainVertexElement(element, plans)) {
    double xyz[3];
    if (readPlainVertexLine(line.data(), line.data() + line.size(), readable, xyz)) {
      for (size_t p = 0; p < 3; ++p)
        sink.storeScalar(plans[p], index, asDeclaredType(element.properties[p].valueType, xyz[p]));
      return true;
    }
  }
  return parseAsciiElementLineGenerally(line, readable, index, element, plans, sink, problem);
}

}  // namespace mdal::ply
