// CF time units, as the netCDF-based formats give them: "<unit> since <date>[ <time>]" and a
// calendar attribute.
#pragma once

#include <string_view>

#include "core/time.hpp"
#include "util/datetime.hpp"

namespace mdal {

struct CfTime {
  TimeUnit unit = TimeUnit::Hours;
  DateTime referenceTime;  // invalid without a "since" date, or for a calendar we cannot place
};

// The unit word is a duration word (drivers/common/duration_unit.hpp), "month(s)"/"mon(s)" (a
// twelfth of a CF year) or "year(s)"/"yr(s)". Without the "since" form the unit is hours and
// there is no reference time. A "T"-joined date-time is read as the date alone. Calendars: "",
// "gregorian", "standard" (Julian before 1582-10-15, Gregorian from then on),
// "proleptic_gregorian" and "julian"; any other leaves the reference time invalid.
CfTime parseCfTime(std::string_view units, std::string_view calendar = "");

}  // namespace mdal
