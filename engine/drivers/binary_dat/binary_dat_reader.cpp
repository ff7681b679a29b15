/*
 * Reads a binary DAT file card by card into one group for ordinary time steps and one for the
 * maxima. BinaryInput supplies the bytes and throws a DatFault on a short read; BinaryDatReader
 * dispatches on the card number and keeps what earlier cards set (flag size, time unit, scalar or
 * vector) for the time steps that follow. Card order therefore matters: those settings affect only
 * later time steps. The groups reach the mesh after the last card, so a fault among the cards adds
 * neither.
 */
#include "drivers/binary_dat/binary_dat_reader.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "drivers/ascii_dat/dat_fault.hpp"
#include "drivers/binary_dat/binary_dat_cards.hpp"
#include "drivers/binary_dat/float32_dataset.hpp"
#include "util/file_contents.hpp"
#include "util/text.hpp"

namespace mdal {
namespace {

using namespace binary_dat;

constexpr const char *kDriverName = "BINARY_DAT";

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

class BinaryInput {
 public:
  explicit BinaryInput(const std::string &path) : file_(std::fopen(path.c_str(), "rb")) {
    struct stat info {};
    // For anything but a regular file size_ stays 0, which also keeps the reader from reserving an
    // arena.
    if (file_ && ::fstat(::fileno(file_.get()), &info) == 0 && S_ISREG(info.st_mode))
      size_ = static_cast<size_t>(info.st_size);
  }
  bool isOpen() const { return file_ != nullptr; }
  // The size of a regular file (0 for other files).
  size_t size() const { return size_; }

  void read(void *out, size_t size, const char *item) {
    // The element size is 1, so fread returns a byte count and a partly filled buffer counts as a
    // failure.
    if (size > 0 && std::fread(out, 1, size, file_.get()) != size)
      throw DatFault{Err_UnknownFormat, std::string("Unable to read ") + item};
  }
  int32_t readInt(const char *item) {
    int32_t value;
    read(&value, sizeof value, item);
    return value;
  }
  // The next card number; false at a clean end of the file.
  bool nextCard(int32_t &card) {
    // Zero bytes without a stream error is the normal end; 1 to 3 bytes mean a card cut in the
    // middle, which is a fault.
    const size_t got = std::fread(&card, 1, sizeof card, file_.get());
    if (got == sizeof card) return true;
    if (got == 0 && !std::ferror(file_.get())) return false;
    throw DatFault{Err_UnknownFormat, "Unable to read card"};
  }

 private:
  std::unique_ptr<std::FILE, FileCloser> file_;
  size_t size_ = 0;
};

const char *timeUnitsWord(int32_t code) {
  switch (code) {
    case kHoursCode: return "hours";
    case kMinutesCode: return "minutes";
    case kSecondsCode: return "seconds";
    case kDaysCode: return "days";
    default: return "unknown";
  }
}

// A code without a case, such as 3, is read as hours, while timeUnitsWord() calls it "unknown" in
// the metadata.
TimeUnit timeUnitOfCode(int32_t code) {
  switch (code) {
    case kMinutesCode: return TimeUnit::Minutes;
    case kSecondsCode: return TimeUnit::Seconds;
    case kDaysCode: return TimeUnit::Days;
    default: return TimeUnit::Hours;
  }
}

class BinaryDatReader {
 public:
  BinaryDatReader(const std::string &file, Mesh &mesh, BinaryInput &input)
      : file_(file), mesh_(mesh), input_(input), group_(newGroup()), maximums_(newGroup()) {
    // Every value comes from four bytes of the file, so its size bounds them all (only a cut
    // time step, the last one read, can ask for more and then takes ordinary memory).
    if (input.size() >= kValueArenaMinimumFileSize) arena_ = ValueArena::reserve(input.size());
  }

  void read() {
    if (input_.readInt("version") != kVersion) throw DatFault{Err_UnknownFormat, "Invalid version"};
    int32_t card;
    while (input_.nextCard(card) && card != kEndDataset) readCard(card);
    // A file with nothing but maxima is still valid; only one without a single time step is
    // refused.
    if (group_->datasets.empty() && maximums_->datasets.empty()) throw DatFault{Err_UnknownFormat, "No datasets"};
    // The reference time is set here rather than per time step, so its card may stand anywhere
    // before the end of the dataset.
    for (std::unique_ptr<DatasetGroup> *group : {&group_, &maximums_}) {
      if ((*group)->datasets.empty()) continue;
      (*group)->referenceTime = referenceTime_;
      (*group)->computeStatistics();
      // The move leaves the member null, so read() can run only once per reader.
      mesh_.addGroup(std::move(*group));
    }
  }

 private:
  std::unique_ptr<DatasetGroup> newGroup() const {
    auto group = std::make_unique<DatasetGroup>(&mesh_, kDriverName, file_, "", DataOnVertices, true);
    // Entries follow the file's card order; a file without a NAME card gives a group without one.
    group->metadata.clear();
    return group;
  }

  void readCard(int32_t card) {
    switch (card) {
      case kObjectType:
        if (input_.readInt("object type") != kMeshObjectType) throw DatFault{Err_UnknownFormat, "Invalid object type"};
        break;
      case kFloatSize:
        if (input_.readInt("float size") != 4) throw DatFault{Err_UnknownFormat, "Invalid float size"};
        break;
      // Governs the width of every flag read from here on; a wrong width would shift all the bytes
      // that follow.
      case kFlagSize:
        flagSize_ = input_.readInt("flag size");
        if (flagSize_ != 1 && flagSize_ != 4) throw DatFault{Err_UnknownFormat, "Invalid flag size"};
        break;
      case kBeginScalar:
      case kBeginVector: setScalar(card == kBeginScalar); break;
      case kVectorType:
        if (input_.readInt("vector type") != 0) throw DatFault{Err_UnknownFormat, "Invalid vector type"};
        break;
      case kObjectId: input_.readInt("object id"); break;
      case kNumberOfData:
        // Compared as 64-bit signed numbers, so a negative count in the file cannot match by
        // wrapping around.
        if (input_.readInt("num data") != static_cast<int64_t>(mesh_.vertexCount()))
          throw DatFault{Err_IncompatibleMesh, "invalid num data"};
        break;
      case kNumberOfCells:
        if (input_.readInt("num cells") != static_cast<int64_t>(mesh_.faceCount()))
          throw DatFault{Err_IncompatibleMesh, "invalid num cells"};
        break;
      case kName: readName(); break;
      case kReferenceTime: {
        // The flag's value is not used, but its bytes must be consumed to reach the Julian day.
        readFlag("reference time");
        double julianDay;
        input_.read(&julianDay, sizeof julianDay, "reference time");
        referenceTime_ = DateTime::fromJulianDay(julianDay);
        break;
      }
      case kTimeUnits: {
        const int32_t code = input_.readInt("time units");
        timeUnit_ = timeUnitOfCode(code);
        group_->metadata.set("TIMEUNITS", timeUnitsWord(code));
        break;
      }
      case kTimeStep: readTimeStep(); break;
      default: break;  // unknown cards carry no data MDAL knows how to skip
    }
  }

  // isScalar decides how many floats each vertex has, so it must not change once a time step is
  // stored. Repeating the same kind later is accepted. Both groups are kept alike because either
  // may receive the next time step.
  void setScalar(bool isScalar) {
    if (timeStepsRead_ && isScalar != group_->isScalar)
      throw DatFault{Err_UnknownFormat, "Data kind changes after the first time step"};
    group_->isScalar = maximums_->isScalar = isScalar;
  }

  void readName() {
    char text[kNameSize];
    input_.read(text, sizeof text, "name");
    // A name that fills all 40 bytes has no terminating zero, so the search for one stops at the
    // end of the array.
    const std::string_view raw(text, strnlen(text, sizeof text));
    const std::string name(trim(raw));
    group_->setName(name);
    maximums_->setName(name + "/Maximums");
  }

  int32_t readFlag(const char *item) {
    if (flagSize_ == 1) {
      unsigned char flag;
      input_.read(&flag, 1, item);
      return flag;
    }
    return input_.readInt(item);
  }

  // Reads in the file's order: status flag, time, the face flags if the status is non-zero, then
  // the values.
  void readTimeStep() {
    timeStepsRead_ = true;
    const bool withActiveFlags = readFlag("time step status") != 0;
    float time;
    input_.read(&time, sizeof time, "time");

    // The exact comparison works because 99999 is a whole number below 2^24, which a float holds
    // without rounding.
    DatasetGroup &group = time == kMaximumsTime ? *maximums_ : *group_;
    auto dataset = std::make_unique<Float32Dataset>(&group);
    dataset->timeMs = toMilliseconds(time, timeUnit_);
    if (withActiveFlags) {
      dataset->supportsActiveFlag = true;
      readActiveFlags(dataset->allocateFlags(mesh_.faceCount()));
    }
    // Two floats per vertex for vectors: 1000 vertices give 2000 floats, so 8000 bytes are read
    // straight into the dataset's memory.
    const size_t count = mesh_.vertexCount() * (group.isScalar ? 1 : 2);
    input_.read(dataset->allocate(count, arena_), count * sizeof(float), "values");
    dataset->computeStatistics();
    group.addDataset(std::move(dataset));
  }

  // Flags as 0 or 1, whatever non-zero value the file uses for active.
  void readActiveFlags(unsigned char *active) {
    const size_t faces = mesh_.faceCount();
    if (flagSize_ == 1) {
      input_.read(active, faces, "active flags");
      for (size_t face = 0; face < faces; ++face) active[face] = active[face] != 0;
    } else {
      flagInts_.resize(faces);
      input_.read(flagInts_.data(), faces * sizeof(int32_t), "active flags");
      for (size_t face = 0; face < faces; ++face) active[face] = flagInts_[face] == 1;
    }
  }

  // This reference and the next two are not owned: the file name, mesh and input must outlive the
  // reader.
  const std::string &file_;
  Mesh &mesh_;
  BinaryInput &input_;
  std::unique_ptr<DatasetGroup> group_;
  // Receives the time steps at kMaximumsTime; dropped with the reader when there were none.
  std::unique_ptr<DatasetGroup> maximums_;
  int32_t flagSize_ = 1;
  TimeUnit timeUnit_ = TimeUnit::Hours;
  DateTime referenceTime_;
  bool timeStepsRead_ = false;
  std::shared_ptr<ValueArena> arena_;
  // Scratch space for four-byte flags, kept between time steps so that it is not allocated again
  // for each.
  std::vector<int32_t> flagInts_;
};

}  // namespace

bool startsWithBinaryDatVersion(std::string_view head) {
  int32_t version;
  if (head.size() < sizeof version) return false;
  // Copied rather than cast, since the text's bytes need not be aligned for an int32_t.
  std::memcpy(&version, head.data(), sizeof version);
  return version == kVersion;
}

bool looksLikeBinaryDat(const std::string &file) {
  return startsWithBinaryDatVersion(readFileHead(file, sizeof(int32_t)));
}

void readBinaryDat(const std::string &file, Mesh &mesh) {
  resetStatus();
  BinaryInput input(file);
  if (!input.isOpen()) {
    recordError(Err_FileNotFound, kDriverName, "Could not open file " + file);
    return;
  }
  // The reader is a temporary inside the callback, so a fault thrown while reading also frees the
  // datasets gathered so far.
  recordDatFaults(kDriverName, file, [&] { BinaryDatReader(file, mesh, input).read(); });
}

}  // namespace mdal
