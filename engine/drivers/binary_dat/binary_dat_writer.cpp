/*
 * Encodes a vertex dataset group as a stream of card codes, each followed by its payload. The time
 * unit is chosen before anything is encoded, because the unit card in the header and the time in
 * every step must agree. BinaryOutput collects the header and the first step, then one step at a
 * time, and hands the bytes to the AtomicFile, so memory does not grow with the number of steps.
 * The header comes first because its vertex and face counts fix the length of each step that
 * follows. The result counts as written only once commit succeeds.
 */
#include "drivers/binary_dat/binary_dat_writer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/ascii_dat/dat_number_text.hpp"
#include "drivers/binary_dat/binary_dat_cards.hpp"
#include "drivers/common/duration_unit.hpp"
#include "util/atomic_file.hpp"

namespace mdal {
namespace {

using namespace binary_dat;

constexpr const char *kDriverName = "BINARY_DAT";

// Ties the code written on the unit card to the unit used to convert the times, so the two travel
// together.
struct BinaryTimeUnit {
  int32_t code;
  TimeUnit unit;
};

constexpr BinaryTimeUnit kHours{kHoursCode, TimeUnit::Hours};
constexpr BinaryTimeUnit kMinutes{kMinutesCode, TimeUnit::Minutes};
constexpr BinaryTimeUnit kSeconds{kSecondsCode, TimeUnit::Seconds};
constexpr BinaryTimeUnit kDays{kDaysCode, TimeUnit::Days};

// Repeats the round trip a time makes through the file. Near 1000 hours neighbouring floats lie
// about 0.22 s apart, so 1000 h and 1 s comes back roughly 99 ms off and hours are rejected; as
// 3600001 seconds it is exact. A group without datasets accepts the first unit tried.
bool fitsInFloat(const DatasetGroup &group, TimeUnit unit) {
  for (const auto &dataset : group.datasets) {
    const float written = static_cast<float>(timeForWriting(dataset->timeMs, unit));
    if (toMilliseconds(written, unit) != dataset->timeMs) return false;
  }
  return true;
}

// Times are 32-bit floats in the file. Of the group's own unit (its TIMEUNITS word), hours,
// minutes, seconds and days, the first in which every time reads back to the millisecond is
// used; when none is exact, the first of them.
BinaryTimeUnit timeUnitFor(const DatasetGroup &group) {
  std::vector<BinaryTimeUnit> candidates;
  if (const std::string *word = group.metadata.find("TIMEUNITS")) {
    const TimeUnit own = durationUnitFromWord(*word);
    // The group's own unit ends up in the list twice, which only repeats a failed test. A word for
    // some other unit adds nothing, so hours lead.
    for (const BinaryTimeUnit &known : {kHours, kMinutes, kSeconds, kDays})
      if (known.unit == own) candidates.push_back(known);
  }
  candidates.insert(candidates.end(), {kHours, kMinutes, kSeconds, kDays});
  for (const BinaryTimeUnit &candidate : candidates)
    if (fitsInFloat(group, candidate.unit)) return candidate;
  return candidates.front();
}

// The argument's type selects how many bytes are written, in the machine's own byte order. Sizes
// must be cast to int32_t first: a size_t would be ambiguous between the overloads.
class BinaryOutput {
 public:
  void put(int32_t value) { append(&value, sizeof value); }
  void put(float value) { append(&value, sizeof value); }
  void put(double value) { append(&value, sizeof value); }
  void putByte(unsigned char value) { bytes_.push_back(static_cast<char>(value)); }
  void append(const void *data, size_t size) { bytes_.append(static_cast<const char *>(data), size); }
  void flushTo(AtomicFile &file) {
    file.write(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

 private:
  std::string bytes_;
};

// The name left-justified in 39 characters, padded with spaces, and a NUL.
void putName(BinaryOutput &out, const std::string &name) {
  char field[kNameSize];
  std::memset(field, ' ', sizeof field);
  // Longer names are cut to the field and the last byte stays free for the NUL; "depth" is
  // followed by 34 spaces.
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
  field[kNameSize - 1] = '\0';
  out.append(field, sizeof field);
}

void putTimeStep(BinaryOutput &out, const Dataset &dataset, const Mesh &mesh, TimeUnit unit) {
  out.put(kTimeStep);
  // Datasets without flags are written without them (status 0), not as "all active".
  out.putByte(dataset.supportsActiveFlag ? 1 : 0);
  out.put(static_cast<float>(timeForWriting(dataset.timeMs, unit)));
  if (dataset.supportsActiveFlag) {
    // Faces beyond the stored flags count as active, and the index test comes first so they are
    // never looked up. Any nonzero flag becomes 1.
    for (size_t face = 0; face < mesh.faceCount(); ++face)
      out.putByte(face >= dataset.activeFlagCount() || dataset.activeFlagAt(face) != 0 ? 1 : 0);
  }
  // Vectors take two consecutive floats per vertex. Values the dataset does not hold are filled
  // with NaN, so the step keeps the length the header's vertex count implies.
  const size_t count = mesh.vertexCount() * (dataset.group()->isScalar ? 1 : 2);
  const size_t stored = dataset.valueStoreSize();
  for (size_t i = 0; i < count; ++i)
    out.put(i < stored ? static_cast<float>(dataset.valueAt(i)) : std::numeric_limits<float>::quiet_NaN());
}

}  // namespace

bool writeBinaryDat(const DatasetGroup &group) {
  // Checked before the file is opened, so a group on another location never touches the disk.
  if (group.location != DataOnVertices) {
    recordError(Err_IncompatibleDataset, kDriverName, "Only data on vertices can be written");
    return false;
  }
  const Mesh &mesh = *group.mesh();
  AtomicFile file(group.uri);
  if (!file.isOpen()) {
    recordError(Err_FailToWriteToDisk, kDriverName, "Could not open file " + group.uri);
    return false;
  }
  const BinaryTimeUnit timeUnit = timeUnitFor(group);

  BinaryOutput out;
  out.put(kVersion);
  out.put(kObjectType);
  out.put(kMeshObjectType);
  // The sizes declared here, 4 and 1, must match what put(float) and putByte emit for values and
  // flags.
  out.put(kFloatSize);
  out.put(int32_t{4});
  out.put(kFlagSize);
  out.put(int32_t{1});
  out.put(group.isScalar ? kBeginScalar : kBeginVector);
  out.put(kObjectId);
  out.put(int32_t{1});
  out.put(kNumberOfData);
  out.put(static_cast<int32_t>(mesh.vertexCount()));
  out.put(kNumberOfCells);
  out.put(static_cast<int32_t>(mesh.faceCount()));
  out.put(kName);
  putName(out, group.name());
  if (group.referenceTime.isValid()) {
    out.put(kReferenceTime);
    out.putByte(1);
    out.put(group.referenceTime.toJulianDay());
  }
  // Hours are the format's default: a group that neither names a unit nor needs another reads back
  // without a TIMEUNITS entry, as it went in.
  if (timeUnit.code != kHours.code || group.metadata.find("TIMEUNITS") != nullptr) {
    out.put(kTimeUnits);
    out.put(timeUnit.code);
  }
  for (const auto &dataset : group.datasets) {
    putTimeStep(out, *dataset, mesh, timeUnit.unit);
    out.flushTo(file);
  }
  out.put(kEndDataset);
  out.flushTo(file);
  if (!file.commit()) {
    recordError(Err_FailToWriteToDisk, kDriverName, "Could not write file " + group.uri);
    return false;
  }
  return true;
}

}  // namespace mdal
