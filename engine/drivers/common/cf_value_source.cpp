/*
 * Reads a range of one time step's values from netCDF and delivers them as plain doubles.
 * readValues works out which mesh elements the range touches, readElements maps those to file
 * elements, and readFileElements reads them and cleans the result. Vector kinds read both
 * variables this way, then convert polar pairs and interleave the two parts. Reading changes no
 * member, as the layout is shared and const.
 */
#include "drivers/common/cf_value_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// The fill value is replaced before the class lookup, so it is never taken for a class number.
// With three classes, 1 to 3 pick mid-points 0 to 2, while 0 and 4 become NaN.
void cleanValues(const CfVariable &variable, double *values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    double &value = values[i];
    if (variable.fillValue && value == *variable.fillValue) value = kNaN;
    if (!variable.classMidpoints.empty() && !std::isnan(value)) {
      const double index = value - 1;  // classes are numbered from 1
      value = index >= 0 && index < static_cast<double>(variable.classMidpoints.size())
                  ? variable.classMidpoints[static_cast<size_t>(index)]
                  : kNaN;
    }
  }
}

}  // namespace

bool CfValueSource::readFileElements(const CfVariable &variable, size_t first, size_t count, double *out,
                                     std::string &message) const {
  if (count == 0) return true;
  const NetcdfFile &file = *layout_->file;
  bool read;
  if (!variable.hasTime)
    read = file.readDoubles(variable.id, {first}, {count}, out, message);
  else if (variable.timeFirst)
    read = file.readDoubles(variable.id, {timeIndex_, first}, {1, count}, out, message);
  else
    read = file.readDoubles(variable.id, {first, timeIndex_}, {count, 1}, out, message);
  if (read) cleanValues(variable, out, count);
  return read;
}

bool CfValueSource::readElements(const CfVariable &variable, size_t first, size_t count, double *out,
                                 std::string &message) const {
  if (!layout_->selection) return readFileElements(variable, first, count, out, message);
  const std::vector<size_t> &selection = *layout_->selection;
  // Needs a count above 0, since both iterators are dereferenced next; readValues ensures it. The
  // selection may be in any order: for elements 5, 9, 6 one read covers 5 to 9 and offsets 0, 4, 1
  // are copied out.
  const auto [lowest, highest] = std::minmax_element(selection.begin() + first, selection.begin() + first + count);
  std::vector<double> span(*highest - *lowest + 1);
  if (!readFileElements(variable, *lowest, span.size(), span.data(), message)) return false;
  for (size_t i = 0; i < count; ++i) out[i] = span[selection[first + i] - *lowest];
  return true;
}

bool CfValueSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  if (count == 0) return true;
  if (layout_->kind == CfVectorKind::Scalar) return readElements(layout_->first, first, count, out, message);

  // x, y interleaved: read the elements the range touches, then copy the asked doubles.
  const size_t firstElement = first / 2;
  // Rounds the end up to a whole element: first 3 and count 4 ask for doubles 3 to 6, which touch
  // elements 1 to 3, so three are read.
  const size_t elementCount = (first + count + 1) / 2 - firstElement;
  std::vector<double> a(elementCount), b(elementCount);
  if (!readElements(layout_->first, firstElement, elementCount, a.data(), message) ||
      !readElements(layout_->second, firstElement, elementCount, b.data(), message))
    return false;
  if (layout_->kind == CfVectorKind::Polar) {
    // MDAL's orientation, which the files its users have checked rely on: the direction is
    // measured from the x axis, clockwise (x = m cos d, y = -m sin d); a "from" direction points
    // half a turn away.
    for (size_t i = 0; i < elementCount; ++i) {
      const double degrees = b[i] + (layout_->fromDirection ? 180.0 : 0.0);
      const double radians = degrees * kPi / 180.0;
      // Kept aside because a[i] is overwritten before b[i] needs it. Magnitude 2 at 90 degrees
      // gives x 0, y -2; as a "from" direction, y 2.
      const double magnitude = a[i];
      a[i] = magnitude * std::cos(radians);
      b[i] = -magnitude * std::sin(radians);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t item = first + i;
    const size_t element = item / 2 - firstElement;
    // Even positions are x and odd ones y, counted from the dataset's start, so a range may begin
    // with a y.
    out[i] = item % 2 == 0 ? a[element] : b[element];
  }
  return true;
}

}  // namespace mdal
