/*
 * Adds the unsteady flow results to a mesh whose geometry is already read. The times come first,
 * since their number decides how many rows a dataset must have; then each group is built the same
 * way: find its dataset in every flow area, make one source per step over those shared rows,
 * compute statistics and hand the group to the mesh. A dataset that is absent or misshapen in one
 * area leaves out that group alone. Without the output folder or the times nothing is added, and
 * no error is recorded here.
 */
#include "drivers/hec2d/hec2d_results.hpp"

#include <cctype>
#include <cstring>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/duration_unit.hpp"
#include "drivers/hec2d/hec2d_sources.hpp"
#include "util/numbers.hpp"

namespace mdal {

namespace {

constexpr const char *kBaseOutput = "Results/Unsteady/Output/Output Blocks/Base Output";

// One entry per time step; the length of `milliseconds` is the step count of every group that is
// not a maximum. `reference` keeps its default when the file has no date stamps.
struct ResultTimes {
  std::vector<int64_t> milliseconds;
  DateTime reference;
};

// "DDMMMYYYY HH:MM:SS" (01JAN2000 12:00:00); another shape gives year, month and day 0, which is no
// valid reference time.
DateTime parseDateStamp(const std::string &text) {
  static const char *kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // The fields are taken by position: day at 0, month at 2, year at 5, hour at 10, minute at 13
  // and seconds from 16. The least length of 18 leaves two characters for the seconds.
  if (text.size() < 18 || text[9] != ' ' || text[12] != ':' || text[15] != ':') return DateTime();
  std::string month = text.substr(2, 3);
  // Lets "Jan" match as well as "JAN". The cast is needed because toupper is undefined for
  // negative char values.
  for (char &c : month) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int monthNumber = 0;
  for (int m = 0; m < 12; ++m)
    if (month == kMonths[m]) monthNumber = m + 1;
  const int day = static_cast<int>(toInt64(text.substr(0, 2)));
  const int year = static_cast<int>(toInt64(text.substr(5, 4)));
  if (monthNumber == 0 || year <= 0) return DateTime();
  // The seconds run to the end of the text and are read as a double, so a fraction is kept.
  return DateTime::fromGregorian(year, monthNumber, day, static_cast<int>(toInt64(text.substr(10, 2))),
                                 static_cast<int>(toInt64(text.substr(13, 2))), toDouble(text.substr(16)));
}

// The unit of the time axis: its attribute "Time", else "Variables" without the "Time|" prefix;
// hours when neither says.
TimeUnit timeUnit(const hdf5::DataSet &time) {
  for (const char *name : {"Time", "Variables"}) {
    auto attribute = time.attribute(name);
    auto words = attribute ? attribute->readStrings(64) : std::nullopt;
    // An attribute that is missing, unreadable or empty passes the question on to the next name.
    if (!words || words->empty()) continue;
    std::string word = words->front();
    // "Time|Days" becomes "Days"; a word without the prefix is used as it stands.
    if (word.rfind("Time|", 0) == 0) word.erase(0, 5);
    return durationUnitFromWord(word);
  }
  return TimeUnit::Hours;
}

// Only the "Time" dataset is required; date stamps that are missing or unreadable do not stop the
// results.
std::optional<ResultTimes> readTimes(const hdf5::Group &series) {
  auto time = series.dataSet("Time");
  if (!time) return std::nullopt;
  auto values = time->readDoubles();
  if (!values) return std::nullopt;
  ResultTimes times;
  const TimeUnit unit = timeUnit(*time);
  // Converted once here, so the rest works in milliseconds: 1.5 hours become 5400000.
  for (double value : *values) times.milliseconds.push_back(toMilliseconds(value, unit));
  if (auto stamps = series.dataSet("Time Date Stamp")) {
    auto texts = stamps->readStrings();
    if (texts && !texts->empty()) times.reference = parseDateStamp(texts->front());
  }
  return times;
}

// What the group reads in every area: `path` under each area's folder of `base`. Null when an area
// lacks it or its rows do not match the area (the group is then left out).
std::shared_ptr<std::vector<AreaRows>> areaRows(const hdf5::Group &base, const std::vector<FlowArea> &areas,
                                                const std::string &name, size_t steps, bool perCell) {
  auto rows = std::make_shared<std::vector<AreaRows>>();
  for (const FlowArea &area : areas) {
    auto dataset = base.dataSet("2D Flow Areas/" + area.name + "/" + name);
    if (!dataset) return nullptr;
    auto shape = dataset->shape();
    // Rows are steps and columns are cells or the area's own faces. More rows than needed are
    // accepted, fewer are not. The column count is compared only for values per cell, as a cell
    // count says nothing about a dataset with one column per face.
    if (!shape || shape->size() != 2 || (*shape)[0] < steps || (perCell && (*shape)[1] != area.cellCount))
      return nullptr;
    // Kept in the order of `areas`, which is the order of the cells in the mesh.
    rows->push_back({std::make_shared<const hdf5::DataSet>(std::move(*dataset)), area});
  }
  return rows;
}

// Lives only during addHecRasResults: it refers to the caller's uri, areas, mesh and times. What
// the sources need later is handed to them through shared pointers.
class ResultBuilder {
 public:
  ResultBuilder(std::shared_ptr<const hdf5::File> file, const std::string &uri, const std::vector<FlowArea> &areas,
                std::shared_ptr<const CellElevations> bed, Mesh &mesh, const ResultTimes &times)
      : file_(std::move(file)),
        uri_(uri),
        areas_(areas),
        bed_(std::move(bed)),
        mesh_(mesh),
        times_(times),
        sides_(std::make_shared<CellSides>(file_, areas, mesh)) {}

  void addCellGroup(const hdf5::Group &base, const std::string &dataset, const std::string &name, CellNoData noData,
                    bool maximums) {
    // A maximum has no time axis: it gives one dataset, taken from row 0.
    const size_t steps = maximums ? 1 : times_.milliseconds.size();
    auto rows = areaRows(base, areas_, dataset, steps, true);
    if (!rows) return;
    auto group = newGroup(name, true);
    // One object for all steps, so the area datasets and the bed elevations are not set up again
    // for each step.
    auto cells = std::make_shared<const CellRows>(rows, noData, bed_);
    for (size_t step = 0; step < steps; ++step)
      addDataset(*group, std::make_unique<CellRowSource>(cells, step, mesh_.faceCount()), step, maximums,
                 mesh_.faceCount());
    finish(std::move(group));
  }

  void addVectorGroup(const hdf5::Group &base, const std::string &dataset, const std::string &name, bool maximums) {
    const size_t steps = maximums ? 1 : times_.milliseconds.size();
    // The values belong to the sides of cells, so the column count is not held against the cell
    // count.
    auto rows = areaRows(base, areas_, dataset, steps, false);
    if (!rows) return;
    // Shared by all steps, like the cell rows above; `sides_` is in turn shared by all the vector
    // groups.
    auto field = std::make_shared<CellVectorField>(*rows, sides_, mesh_.faceCount());
    auto group = newGroup(name, false);
    for (size_t step = 0; step < steps; ++step)
      addDataset(*group, std::make_unique<CellVectorSource>(field, step), step, maximums, 2 * mesh_.faceCount());
    finish(std::move(group));
  }

 private:
  std::unique_ptr<DatasetGroup> newGroup(const std::string &name, bool scalar) {
    auto group = std::make_unique<DatasetGroup>(&mesh_, kHec2dDriver, uri_, name, DataOnFaces, scalar);
    group->referenceTime = times_.reference;
    return group;
  }

  // `size` is the number of doubles in one step: the face count for scalars, twice that for
  // vectors.
  void addDataset(DatasetGroup &group, std::unique_ptr<ValueSource> source, size_t step, bool maximums, size_t size) {
    auto dataset = std::make_unique<SourcedDataset>(&group, std::move(source), size);
    // Maximums belong to no single step and stand at time 0; `step` is then not used as an index
    // into the times, which may be empty.
    dataset->timeMs = maximums ? 0 : times_.milliseconds[step];
    dataset->computeStatistics();
    group.addDataset(std::move(dataset));
  }

  // The last step for a group: its datasets must all be in before the statistics are computed, and
  // the mesh owns it afterwards.
  void finish(std::unique_ptr<DatasetGroup> group) {
    group->computeStatistics();
    mesh_.addGroup(std::move(group));
  }

  std::shared_ptr<const hdf5::File> file_;
  const std::string &uri_;
  const std::vector<FlowArea> &areas_;
  std::shared_ptr<const CellElevations> bed_;
  Mesh &mesh_;
  const ResultTimes &times_;
  // Its initializer uses `file_`, not the constructor's moved-from argument. Members are
  // initialized in the order they are declared, so this one has to stay after `file_`.
  std::shared_ptr<CellSides> sides_;
};

}  // namespace

void addHecRasResults(std::shared_ptr<const hdf5::File> file, const std::string &uri,
                      const std::vector<FlowArea> &areas, std::shared_ptr<const CellElevations> bedElevations,
                      Mesh &mesh) {
  const hdf5::Group root = file->root();
  auto base = root.group(kBaseOutput);
  if (!base) return;
  auto series = base->group("Unsteady Time Series");
  auto summary = base->group("Summary Output");
  // The maximums depend on the series as well: without readable times the summary groups are not
  // added either.
  auto times = series ? readTimes(*series) : std::nullopt;
  if (!times) return;
  ResultBuilder builder(file, uri, areas, std::move(bedElevations), mesh, *times);
  // The first name is the dataset in the file, the second the group in the mesh. The order of
  // these calls is the order in which the groups are added.
  builder.addCellGroup(*series, "Water Surface", "Water Surface", CellNoData::WaterSurfaceAtBed, false);
  builder.addCellGroup(*series, "Depth", "Depth", CellNoData::ZeroDepth, false);
  if (summary)
    builder.addCellGroup(*summary, "Maximum Water Surface", "Water Surface/Maximums", CellNoData::WaterSurfaceAtBed,
                         true);
  builder.addVectorGroup(*series, "Face Shear Stress", "Shear Stress", false);
  builder.addVectorGroup(*series, "Face Velocity", "Velocity", false);
  // The summary is optional; without it only the maximums are missing.
  if (summary) {
    builder.addVectorGroup(*summary, "Maximum Face Shear Stress", "Shear Stress/Maximums", true);
    builder.addVectorGroup(*summary, "Maximum Face Velocity", "Velocity/Maximums", true);
  }
}

}  // namespace mdal
