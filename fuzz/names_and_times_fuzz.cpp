// libFuzzer target of the text the engine parses itself out of the attributes and metadata that
// the netCDF, HDF5 and GDAL libraries hand it: CF time units and calendars, ISO 8601 and Julian-day
// reference times, duration words, and the names that make vector groups of CF variables and
// raster bands. The input is up to three strings separated by NUL bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/common/cf_names.hpp"
#include "drivers/common/cf_time.hpp"
#include "drivers/common/duration_unit.hpp"
#include "drivers/gdal/vector_band_name.hpp"
#include "util/numbers.hpp"

namespace {

// Every way a reference time is used afterwards: printed, as a Julian day, moved by a time step.
void useTime(const mdal::DateTime &time) {
  if (!time.isValid()) return;
  (void)time.toIso8601();
  (void)mdal::DateTime::fromJulianDay(time.toJulianDay()).toIso8601();
  (void)time.plusMilliseconds(time.milliseconds()).toIso8601();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  std::string parts[3];
  size_t from = 0;
  for (std::string &part : parts) {
    if (from > input.size()) break;
    const size_t cut = std::min(input.find('\0', from), input.size());
    part = std::string(input.substr(from, cut - from));
    from = cut + 1;
  }

  const mdal::CfTime cf = mdal::parseCfTime(parts[0], parts[1]);
  useTime(cf.referenceTime);
  useTime(mdal::DateTime::fromIso8601(parts[0]));
  double julianDay = 0;
  if (mdal::parseDouble(parts[0].data(), parts[0].data() + parts[0].size(), julianDay) != parts[0].data())
    useTime(mdal::DateTime::fromJulianDay(julianDay));
  (void)mdal::durationUnitFromWord(parts[0]);

  (void)mdal::ugridRole(parts[0], parts[1], parts[2]);
  (void)mdal::threeDiRole(parts[0], parts[1], parts[2]);
  (void)mdal::parseVectorBandName(parts[0]);
  return 0;
}
