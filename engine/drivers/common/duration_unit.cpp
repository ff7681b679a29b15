/*
 * Maps a time unit word to its TimeUnit by comparing it with a fixed table, entry by entry. The
 * table holds no hour words, because hours is the result when nothing matches.
 */
#include "drivers/common/duration_unit.hpp"

#include <array>

namespace mdal {
namespace {

struct UnitWord {
  std::string_view word;
  TimeUnit unit;
};

// Case matters: "Seconds" and "Minutes" are listed, "SECONDS" is not and reads as hours.
constexpr std::array kUnitWords{
    UnitWord{"millisec", TimeUnit::Milliseconds},
    UnitWord{"msec", TimeUnit::Milliseconds},
    UnitWord{"millisecs", TimeUnit::Milliseconds},
    UnitWord{"msecs", TimeUnit::Milliseconds},
    UnitWord{"second", TimeUnit::Seconds},
    UnitWord{"seconds", TimeUnit::Seconds},
    UnitWord{"Seconds", TimeUnit::Seconds},
    UnitWord{"sec", TimeUnit::Seconds},
    UnitWord{"secs", TimeUnit::Seconds},
    UnitWord{"s", TimeUnit::Seconds},
    UnitWord{"se", TimeUnit::Seconds},
    UnitWord{"2", TimeUnit::Seconds},
    UnitWord{"minute", TimeUnit::Minutes},
    UnitWord{"minutes", TimeUnit::Minutes},
    UnitWord{"Minutes", TimeUnit::Minutes},
    UnitWord{"min", TimeUnit::Minutes},
    UnitWord{"mins", TimeUnit::Minutes},
    UnitWord{"mi", TimeUnit::Minutes},
    UnitWord{"1", TimeUnit::Minutes},
    UnitWord{"day", TimeUnit::Days},
    UnitWord{"days", TimeUnit::Days},
    UnitWord{"Days", TimeUnit::Days},
    UnitWord{"week", TimeUnit::Weeks},
    UnitWord{"weeks", TimeUnit::Weeks},
};

}  // namespace

// The match is exact, with no trimming or case folding, so "day " with a trailing space reads as
// hours. A caller cannot tell an hour word from an unknown one, so words with another meaning must
// be tested before calling this.
TimeUnit durationUnitFromWord(std::string_view word) {
  for (const UnitWord &entry : kUnitWords)
    if (entry.word == word) return entry.unit;
  return TimeUnit::Hours;
}

}  // namespace mdal
