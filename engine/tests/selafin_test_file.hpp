// SELAFIN files written byte by byte for the reader's tests: any byte order and precision, and
// any record made wrong on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zorvane_test {

// Describes a SELAFIN file as plain values and turns it into bytes. selafinFile walks a
// SelafinContent in file order and hands each part to SelafinBytes, which encodes the numbers in
// the chosen byte order and precision and wraps them in length-marked records. Nothing checks that
// counts, names and lists agree, so a caller has to keep them consistent or break them
// deliberately. smallResults gives a consistent content that tests adjust before encoding.
struct SelafinContent {
  bool bigEndian = true;
  size_t realSize = 4;
  std::vector<std::string> names;  // padded to 32 characters
  // Parentheses matter: braces around 10 and 0 would make a vector of two elements.
  std::vector<int32_t> parameters = std::vector<int32_t>(10, 0);
  std::vector<int32_t> date;  // six fields; empty: no date record
  int32_t elements = 0, vertices = 0, perElement = 3;
  std::vector<int32_t> connectivity;  // 1-based
  std::vector<double> x, y;
  struct Step {
    double seconds;
    std::vector<std::vector<double>> values;  // one per variable
  };
  std::vector<Step> steps;
};

class SelafinBytes {
 public:
  SelafinBytes(bool bigEndian, size_t realSize) : bigEndian_(bigEndian), realSize_(realSize) {}
  void int32(int32_t value) {
    unsigned char b[4];
    std::memcpy(b, &value, 4);
    // Swaps when the file's order differs from the host's: on a little-endian host, for big-endian
    // files. The comma keeps both swaps under the one condition.
    if (bigEndian_ == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    bytes.append(reinterpret_cast<char *>(b), 4);
  }
  void real(double value) {
    unsigned char b[8];
    if (realSize_ == 4) {
      // Narrowing rounds here, so a value without an exact float form reads back changed.
      float f = static_cast<float>(value);
      std::memcpy(b, &f, 4);
    } else {
      std::memcpy(b, &value, 8);
    }
    const bool swap = bigEndian_ == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    if (swap)
      for (size_t i = 0; i < realSize_ / 2; ++i) std::swap(b[i], b[realSize_ - 1 - i]);
    bytes.append(reinterpret_cast<char *>(b), realSize_);
  }
  void record(const std::string &payload) {
    // The payload's byte count goes before and after it, so an empty payload still takes 8 bytes.
    int32(static_cast<int32_t>(payload.size()));
    bytes += payload;
    int32(static_cast<int32_t>(payload.size()));
  }
  void ints(const std::vector<int32_t> &values) {
    // Encoded apart first, because the record's leading length must be known before its payload is
    // appended.
    SelafinBytes inner(bigEndian_, realSize_);
    for (int32_t v : values) inner.int32(v);
    record(inner.bytes);
  }
  void reals(const std::vector<double> &values) {
    SelafinBytes inner(bigEndian_, realSize_);
    for (double v : values) inner.real(v);
    record(inner.bytes);
  }
  std::string bytes;

 private:
  bool bigEndian_;
  size_t realSize_;
};

inline std::string selafinFile(const SelafinContent &s) {
  SelafinBytes out(s.bigEndian, s.realSize);
  std::string title = "test file";
  title.resize(72, ' ');
  // The last 8 of the title's 80 characters tell the precision: a closing D means 8-byte reals.
  title += s.realSize == 8 ? "SERAFIND" : "SERAFIN ";
  out.record(title);
  out.ints({static_cast<int32_t>(s.names.size()), 0});
  // A copy, so padding leaves the caller's names alone; longer names are cut at 32.
  for (std::string name : s.names) {
    name.resize(32, ' ');
    out.record(name);
  }
  out.ints(s.parameters);
  if (!s.date.empty()) out.ints(s.date);
  out.ints({s.elements, s.vertices, s.perElement, 1});
  out.ints(s.connectivity);
  // One boundary number per vertex, all zero.
  out.ints(std::vector<int32_t>(static_cast<size_t>(s.vertices), 0));
  out.reals(s.x);
  out.reals(s.y);
  for (const auto &step : s.steps) {
    // The time is a record of its own, in the same precision as the values.
    out.reals({step.seconds});
    for (const auto &values : step.values) out.reals(values);
  }
  return out.bytes;
}

// Two triangles on four vertices, with a vector and a scalar variable over three time steps.
inline SelafinContent smallResults(bool bigEndian, size_t realSize) {
  SelafinContent s;
  s.bigEndian = bigEndian;
  s.realSize = realSize;
  s.names = {"VELOCITY U      M/S", "VELOCITY V      M/S", "WATER DEPTH     M"};
  s.elements = 2;
  s.vertices = 4;
  // Reads back as 0, 1, 2 and 0, 2, 3.
  s.connectivity = {1, 2, 3, 1, 3, 4};
  s.x = {0, 10, 10, 0};
  s.y = {0, 0, 10, 10};
  for (int t = 0; t < 3; ++t) {
    const double d = t;
    // Half an hour per step. Values that depend on d tell the steps apart: step 2 has velocity (2,
    // -2) and depth 1 at vertex 0.
    s.steps.push_back({1800.0 * t, {{d, d + 0.5, 1, 2}, {-d, 0.25, 3, 4}, {0.5 * d, 1.5, 2.5, 3.5}}});
  }
  return s;
}

}  // namespace zorvane_test
