#include "drivers/ascii_dat/ascii_dat_reader.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "drivers/ascii_dat/arena_dataset.hpp"
#include "drivers/ascii_dat/dat_fault.hpp"
#include "drivers/ascii_dat/dat_file_name.hpp"
#include "drivers/ascii_dat/dat_node_numbering.hpp"
#include "drivers/ascii_dat/dat_threaded_values.hpp"
#include "drivers/ascii_dat/dat_value_arena.hpp"
#include "drivers/ascii_dat/dat_value_lines.hpp"
#include "drivers/common/duration_unit.hpp"
#include "util/chunked_line_reader.hpp"
#include "util/numbers.hpp"
#include "util/prefault.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"
#include "util/text.hpp"

namespace mdal {
namespace {

constexpr const char *kDriverName = "ASCII_DAT";
// A few megabytes of a result file in memory at a time, however large the file; the threads
// share each window. Several time steps of a mesh of a few hundred thousand vertices, so that
// the team reads the text in few batches.
constexpr size_t kLineWindow = size_t{8} << 20;
// No card or value line comes near this (writers put a number or two on a line); a longer line
// is no result file, and is refused before it fills the memory.
constexpr size_t kLongestLine = size_t{16} << 20;
constexpr double kNoData = std::numeric_limits<double>::quiet_NaN();

std::string_view tokenOrEmpty(const std::vector<std::string_view> &tokens, size_t index) {
  return index < tokens.size() ? tokens[index] : std::string_view();
}

// NAME "<text>": the text between the first two double quotes (to the line's end when the second
// is missing). A name without quotes (ADH hot-start files write `NAME ioh`) names nothing: the
// group keeps the file's base name, as MDAL-based tools show it.
std::optional<std::string> quotedName(std::string_view line) {
  std::string_view rest = line.substr(4);  // after "NAME"
  const size_t open = rest.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(open + 1);
  return std::string(rest.substr(0, rest.find('"')));
}

class AsciiDatReader {
 public:
  AsciiDatReader(const std::string &file, Mesh &mesh, ChunkedLineReader &reader)
      : file_(file), mesh_(mesh), reader_(reader), lines_(reader), numbering_(mesh), team_(readerThreadCount()) {
    // A value line holds at least two bytes ("1\n", a vector line "1\n" counting two values),
    // so the file's values fit in eight times its size; time steps beyond that (only a cut
    // one can be) take ordinary memory.
    if (reader.fileSize() >= kValueArenaMinimumFileSize) arena_ = ValueArena::reserve(8 * (reader.fileSize() + 1));
    reader.readWith(&team_);
  }

  void read();

 private:
  void readNewFormat();
  void readOldFormat(std::string_view firstLine);

  void checkNodeCount(std::string_view count, const char *message) const;
  void readVertexTimeStep(DatasetGroup &group, int64_t timeMs, bool withActiveFlags);
  void readElementTimeStep(DatasetGroup &group, int64_t timeMs);
  // A new dataset of the group at `timeMs` with room for `count` values, not filled: the time
  // step's lines write every one of them (a time step cut short throws, and its group with it).
  // Writing them all once more beforehand would cost a pass over fresh pages that the threads
  // parsing the lines fault in anyway, each its own part.
  std::pair<Dataset *, double *> addDataset(DatasetGroup &group, int64_t timeMs, size_t count);
  // With several threads, the arena's room for a next time step of `bytes` goes to nextStepRoom_
  // when the file likely holds one more: more text left than the time step before took.
  void planNextStepRoom(size_t bytes);
  // takerAt(i) gives what takes the value lines from the i-th on: a callable (first, last).
  template <typename TakerAt>
  void readValueLines(size_t count, TakerAt &&takerAt);
  std::unique_ptr<DatasetGroup> newGroup(MDAL_DataLocation location, bool isScalar) const;
  void addFinishedGroup(std::unique_ptr<DatasetGroup> group);

  const std::string &file_;
  Mesh &mesh_;
  ChunkedLineReader &reader_;
  DatLines lines_;
  DatNodeNumbering numbering_;
  TaskTeam team_;
  std::shared_ptr<ValueArena> arena_;
  // The arena's room for the next time step, faulted in while this one is parsed, and how far
  // the arena was faulted in so.
  PrefaultBatch nextStepRoom_{PrefaultBatch::PerLargePage{}};
  const char *faultedUpTo_ = nullptr;
  size_t stepStart_ = 0;     // where in the file the last time step's lines began
  size_t lastStepText_ = 0;  // the bytes the time step before took
  std::vector<std::string_view> tokens_;
};

void AsciiDatReader::read() {
  std::string_view firstLine;
  if (!lines_.nextRaw(firstLine)) throw DatFault{Err_UnknownFormat, "Unable to read the file"};
  if (firstLine == "DATASET")
    readNewFormat();
  else
    readOldFormat(firstLine);
}

void AsciiDatReader::readNewFormat() {
  MDAL_DataLocation location = DataOnVertices;
  if (datHoldsElementData(file_)) {
    if (mesh_.faceCount() > 0 && mesh_.edgeCount() > 0)
      throw DatFault{Err_IncompatibleMesh, "unable to read for mixed 1D, 2D mesh"};
    location = mesh_.faceCount() > 0 ? DataOnFaces : DataOnEdges;
  }

  // RT_JULIAN applies to the blocks that begin after it, not to one already open.
  DateTime referenceTime;
  std::unique_ptr<DatasetGroup> group;
  TimeUnit timeUnit = TimeUnit::Hours;
  std::string_view line;
  while (lines_.nextCard(line, tokens_)) {
    const std::string_view card = tokens_[0];
    if (card == "OBJTYPE") {
      const std::string_view type = tokenOrEmpty(tokens_, 1);
      if (type != "mesh2d" && type != "\"mesh2d\"") throw DatFault{Err_UnknownFormat, "Error in file"};
    } else if (card == "RT_JULIAN") {
      referenceTime = DateTime::fromJulianDay(toDouble(tokenOrEmpty(tokens_, 1)));
    } else if (card == "BEGSCL" || card == "BEGVEC") {
      if (group) throw DatFault{Err_UnknownFormat, "New dataset while previous one is still active!"};
      group = newGroup(location, card == "BEGSCL");
      group->referenceTime = referenceTime;
      timeUnit = TimeUnit::Hours;
    } else if (card == "ND") {
      checkNodeCount(tokenOrEmpty(tokens_, 1), "IDs in mesh and nodes in file are not equal");
    } else if (card == "NC") {
      const auto elements = static_cast<int64_t>(mesh_.faceCount() + mesh_.edgeCount());
      if (toInt64(tokenOrEmpty(tokens_, 1)) != elements)
        throw DatFault{Err_UnknownFormat, "Elements in mesh and elements in file are not equal"};
    } else if (card == "NAME") {
      if (!group) throw DatFault{Err_UnknownFormat, "NAME card for no active dataset!"};
      if (auto name = quotedName(line)) group->setName(*name);
    } else if (card == "TIMEUNITS") {
      if (!group) throw DatFault{Err_UnknownFormat, "TIMEUNITS card for no active dataset!"};
      const std::string_view word = tokenOrEmpty(tokens_, 1);
      group->metadata.set("TIMEUNITS", std::string(word));
      timeUnit = durationUnitFromWord(word);
    } else if (card == "TS") {
      if (!group) throw DatFault{Err_UnknownFormat, "TS card for no active dataset!"};
      if (tokens_.size() < 3) throw DatFault{Err_UnknownFormat, "TS card without a time"};
      const bool withActiveFlags = toInt(tokens_[1]) != 0;
      const int64_t timeMs = toMilliseconds(toDouble(tokens_[2]), timeUnit);
      if (location == DataOnVertices)
        readVertexTimeStep(*group, timeMs, withActiveFlags);
      else
        readElementTimeStep(*group, timeMs);
    } else if (card == "ENDDS") {
      if (!group) throw DatFault{Err_UnknownFormat, "ENDDS card for no active dataset!"};
      addFinishedGroup(std::move(group));
    } else {
      logDebug("Unknown card: " + std::string(line));
    }
  }
  if (group) throw DatFault{Err_UnknownFormat, "The file ends before the ENDDS card of its last dataset"};
}

void AsciiDatReader::readOldFormat(std::string_view firstLine) {
  const bool isScalar = firstLine.find("VECTOR") == std::string_view::npos;
  std::unique_ptr<DatasetGroup> group = newGroup(DataOnVertices, isScalar);
  TimeUnit timeUnit = TimeUnit::Hours;

  // The first line told the kind of data; it is also a card (a file may begin with TIMEUNITS or TS).
  std::string firstCard(firstLine);
  for (char &c : firstCard)
    if (c == '\t') c = ' ';
  std::string_view line = firstCard;
  splitTokens(line, tokens_, " ");
  bool haveCard = !tokens_.empty();
  while (haveCard || lines_.nextCard(line, tokens_)) {
    haveCard = false;
    const std::string_view card = tokens_[0];
    if (card == "ND") {
      checkNodeCount(tokenOrEmpty(tokens_, 1), "Loading old format failed");
    } else if (card == "SCALAR" || card == "VECTOR") {
      // the first line already told which
    } else if (card == "TIMEUNITS") {
      timeUnit = durationUnitFromWord(tokenOrEmpty(tokens_, 1));
    } else if (card == "TS") {
      if (tokens_.size() < 2) throw DatFault{Err_UnknownFormat, "TS card without a time"};
      readVertexTimeStep(*group, toMilliseconds(toDouble(tokens_[1]), timeUnit), false);
    } else {
      logDebug("Unknown card: " + std::string(line));
    }
  }
  addFinishedGroup(std::move(group));
}

void AsciiDatReader::checkNodeCount(std::string_view count, const char *message) const {
  if (toInt64(count) != static_cast<int64_t>(numbering_.nodeCount())) throw DatFault{Err_IncompatibleMesh, message};
}

std::unique_ptr<DatasetGroup> AsciiDatReader::newGroup(MDAL_DataLocation location, bool isScalar) const {
  return std::make_unique<DatasetGroup>(&mesh_, kDriverName, file_, datGroupNameFromPath(file_), location, isScalar);
}

void AsciiDatReader::addFinishedGroup(std::unique_ptr<DatasetGroup> group) {
  if (group->datasets.empty())
    throw DatFault{Err_UnknownFormat, "Dataset group is not valid (null) or has zero datasets"};
  group->computeStatistics();
  mesh_.addGroup(std::move(group));
}

// Takes the next `count` value lines, across the team; a fault when the file or the time step (a
// card line where a value should be) ends first.
template <typename TakerAt>
void AsciiDatReader::readValueLines(size_t count, TakerAt &&takerAt) {
  const size_t found = forEachDatValueLineThreaded(reader_, count, team_, takerAt, nextStepRoom_);
  nextStepRoom_.clear();
  if (found != count) throw DatFault{Err_UnknownFormat, "A time step holds fewer values than the mesh needs"};
}

// Scalars take the line's first number, vectors its first two; a vector line with a single
// number is no-data.
inline void readValue(const char *p, const char *last, double *target, bool isScalar) {
  const double x = takeDatNumber(p, last);
  if (isScalar) {
    target[0] = x;
  } else if (p != last) {
    target[0] = x;
    target[1] = takeDatNumber(p, last);
  } else {
    target[0] = target[1] = kNoData;
  }
}

// Puts each value line of a time step at the values of its place: `Places` gives the index of
// the next line's place, or -1 for a line that has none (a node id the mesh lacks).
template <typename Places>
class ValueTaker {
 public:
  ValueTaker(Places places, double *values, bool isScalar)
      : places_(std::move(places)), values_(values), components_(isScalar ? 1 : 2) {}

  void operator()(const char *first, const char *last) {
    if (double *target = next()) readValue(first, last, target, components_ == 1);
  }
  size_t components() const { return components_; }
  void takeParsed(const double *numbers) {
    if (double *target = next()) {
      target[0] = numbers[0];
      if (components_ == 2) target[1] = numbers[1];
    }
  }

 private:
  double *next() {
    const int64_t place = places_.next();
    return place >= 0 ? values_ + static_cast<size_t>(place) * components_ : nullptr;
  }

  Places places_;
  double *values_;
  size_t components_;
};

// Elements take the lines in order, from the `first` on.
class ElementPlaces {
 public:
  explicit ElementPlaces(size_t first) : next_(static_cast<int64_t>(first)) {}
  int64_t next() { return next_++; }

 private:
  int64_t next_;
};

void AsciiDatReader::planNextStepRoom(size_t bytes) {
  const size_t at = reader_.consumed();
  lastStepText_ = stepStart_ > 0 && at > stepStart_ ? at - stepStart_ : 0;
  stepStart_ = at;
  const size_t left = reader_.fileSize() - std::min(reader_.fileSize(), at);
  if (team_.size() == 1 || lastStepText_ == 0 || left < lastStepText_ + lastStepText_ / 2) return;
  const char *next = arena_->nextFree();
  const char *from = faultedUpTo_ != nullptr && faultedUpTo_ > next ? faultedUpTo_ : next;
  const char *to = next + std::min(bytes, arena_->freeBytes());
  if (to <= from) return;
  nextStepRoom_.add(const_cast<char *>(from), static_cast<size_t>(to - from));
  faultedUpTo_ = to;
}

std::pair<Dataset *, double *> AsciiDatReader::addDataset(DatasetGroup &group, int64_t timeMs, size_t count) {
  Dataset *dataset;
  double *values;
  if (void *memory = arena_ ? arena_->take(count * sizeof(double)) : nullptr) {
    values = static_cast<double *>(memory);
    planNextStepRoom(count * sizeof(double));
    dataset = group.addDataset(std::make_unique<ArenaDataset>(&group, arena_, values, count));
  } else {
    dataset = group.addDataset();
    dataset->values.resize(count);
    values = dataset->values.data();
  }
  dataset->timeMs = timeMs;
  return {dataset, values};
}

void AsciiDatReader::readVertexTimeStep(DatasetGroup &group, int64_t timeMs, bool withActiveFlags) {
  const size_t components = group.isScalar ? 1 : 2;
  // (no structured binding: lambdas below capture these, which older compilers refuse)
  const std::pair<Dataset *, double *> created = addDataset(group, timeMs, mesh_.vertexCount() * components);
  Dataset *dataset = created.first;
  double *values = created.second;
  if (withActiveFlags) {
    dataset->supportsActiveFlag = true;
    dataset->active.resize(mesh_.faceCount());
    int *flags = dataset->active.data();
    readValueLines(dataset->active.size(), [flags](size_t from) {
      return [flag = flags + from](const char *first, const char *last) mutable {
        *flag++ = toInt(std::string_view(first, static_cast<size_t>(last - first))) != 0 ? 1 : 0;
      };
    });
  }
  const bool isScalar = group.isScalar;
  readValueLines(numbering_.nodeCount(), [this, values, isScalar](size_t from) {
    return ValueTaker<DatNodeNumbering::Cursor>(DatNodeNumbering::Cursor(numbering_, from), values, isScalar);
  });
  dataset->computeStatistics();
}

void AsciiDatReader::readElementTimeStep(DatasetGroup &group, int64_t timeMs) {
  const bool isScalar = group.isScalar;
  const size_t components = isScalar ? 1 : 2;
  const size_t count = mesh_.elementCount(group.location);
  const std::pair<Dataset *, double *> created = addDataset(group, timeMs, count * components);
  Dataset *dataset = created.first;
  double *const target = created.second;
  readValueLines(count, [target, isScalar](size_t from) {
    return ValueTaker<ElementPlaces>(ElementPlaces(from), target, isScalar);
  });
  dataset->computeStatistics();
}

}  // namespace

bool looksLikeAsciiDat(std::string_view firstLine) {
  if (firstLine == "DATASET") return true;
  for (std::string_view word : {"SCALAR", "VECTOR", "TS", "TIMEUNITS"})
    if (firstLine.find(word) != std::string_view::npos) return true;
  return false;
}

void readAsciiDat(const std::string &file, Mesh &mesh) {
  resetStatus();
  ChunkedLineReader reader(file, kLineWindow, kLongestLine);
  if (!reader.isOpen()) {
    recordError(Err_FileNotFound, kDriverName, "Could not open file " + file);
    return;
  }
  recordDatFaults(kDriverName, file, [&] {
    const DatFault tooLong{Err_UnknownFormat, "a line is longer than " + std::to_string(kLongestLine) + " bytes"};
    try {
      AsciiDatReader(file, mesh, reader).read();
    } catch (const DatFault &) {
      // The fault of a cut-off time step or group is the long line's doing.
      if (reader.lineTooLong()) throw tooLong;
      throw;
    }
    if (reader.lineTooLong()) throw tooLong;
    if (reader.failed()) recordError(Err_UnknownFormat, kDriverName, "Could not read file " + file);
  });
}

}  // namespace mdal
