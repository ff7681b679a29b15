/*
 * Reads the text outputs into face groups. TIMDEP.OUT is parsed into sparse steps, which are
 * sorted and reduced to one entry per cell and then shared by the depth, velocity and water level
 * sources that expand them on request. The maximum files are small enough in number to be held as
 * full arrays, one value per cell. Water levels are derived by adding the grid's elevations to
 * depths, so the elevations must be in cell order.
 */
#include "drivers/flo2d/flo2d_text_results.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "core/value_source.hpp"
#include "drivers/flo2d/flo2d_lines.hpp"
#include "util/file_contents.hpp"
#include "util/numbers.hpp"

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Zero stands for a dry or still cell in the groups and becomes NaN, so it counts as no value.
double valueOrNoData(double value) { return value == 0.0 ? kNaN : value; }

// A line of TIMDEP.OUT: a cell's depth and velocity, NaN where the file gives none.
struct CellEntry {
  size_t cell;
  double depth, vx, vy;
};

// A time step of TIMDEP.OUT as its lines give it: the cells it names, in cell order, once each. A
// step may name a few cells or none (a line of just a time), so its values are spread over the
// mesh only when asked for: memory follows the file, not its steps times the mesh's cells.
struct Step {
  double hours = 0;
  std::vector<CellEntry> entries;

  // Cell order, one entry per cell: a cell's last line gives its depth, its last line with a
  // velocity its velocity, as when each line overwrites the values of a full step.
  void collapse() {
    // The sort has to be stable: entries of the same cell must stay in file order for the later
    // line to win.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CellEntry &a, const CellEntry &b) { return a.cell < b.cell; });
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      // Lines for cell 4 with depth 1 and velocity (2, 0), then depth 3 without velocity, end as
      // one entry with depth 3 and velocity (2, 0).
      if (kept > 0 && entries[kept - 1].cell == entries[i].cell) {
        CellEntry &earlier = entries[kept - 1];
        earlier.depth = entries[i].depth;
        if (!std::isnan(entries[i].vx)) {
          earlier.vx = entries[i].vx;
          earlier.vy = entries[i].vy;
        }
      } else {
        // `kept` never passes `i`, so compacting in place overwrites no entry that is still to be
        // read.
        entries[kept++] = entries[i];
      }
    }
    entries.resize(kept);
  }
};

enum class Quantity { Depth, Velocity, Level };

// The values of one quantity of one step over every cell: NaN where the step names no value.
class StepSource final : public ValueSource {
 public:
  StepSource(std::shared_ptr<const Step> step, std::shared_ptr<const std::vector<double>> elevations, Quantity quantity)
      : step_(std::move(step)), elevations_(std::move(elevations)), quantity_(quantity) {}

  // `first` and `count` are in stored numbers, not cells: a velocity takes two places per cell, x
  // then y. The request may therefore begin or end in the middle of a cell.
  bool readValues(size_t first, size_t count, double *out, std::string &) const override {
    std::fill_n(out, count, kNaN);
    const size_t width = quantity_ == Quantity::Velocity ? 2 : 1;
    // The end is rounded up to include a partly covered cell. For velocity with first 3 and count
    // 2, the cells are 1 and 2, which hold places 2 to 5.
    const size_t firstCell = first / width, endCell = (first + count + width - 1) / width;
    const std::vector<CellEntry> &entries = step_->entries;
    // The binary search relies on collapse() having put the entries in cell order.
    auto entry = std::lower_bound(entries.begin(), entries.end(), firstCell,
                                  [](const CellEntry &e, size_t cell) { return e.cell < cell; });
    for (; entry != entries.end() && entry->cell < endCell; ++entry) {
      if (quantity_ == Quantity::Velocity) {
        const double components[2] = {entry->vx, entry->vy};
        for (size_t c = 0; c < 2; ++c) {
          const size_t index = 2 * entry->cell + c;
          // Drops the components outside the request; in the example above only places 3 and 4 are
          // written.
          if (index >= first && index - first < count) out[index - first] = components[c];
        }
      } else {
        // A NaN depth stays NaN after the addition, so a dry cell has no water level either.
        const double elevation = quantity_ == Quantity::Level ? (*elevations_)[entry->cell] : 0.0;
        out[entry->cell - first] = entry->depth + elevation;
      }
    }
    return true;
  }

 private:
  std::shared_ptr<const Step> step_;
  std::shared_ptr<const std::vector<double>> elevations_;
  Quantity quantity_;
};

class TextResults {
 public:
  TextResults(const std::string &uri, const std::vector<double> &elevations, Mesh &mesh)
      : uri_(uri), elevations_(elevations), mesh_(mesh), cells_(elevations.size()) {}

  bool readTimdep(const std::string &path) {
    auto text = readFileContents(path);
    if (!text) return true;  // optional
    // Filled here and then shared with the sources, which keep each step alive after this method
    // returns.
    std::vector<std::shared_ptr<Step>> steps;
    const bool read = forEachLineOfTokens(*text, [&](const std::vector<std::string_view> &tokens, size_t number) {
      // A line with a single token is a time and opens a new step; the lines after it belong to
      // that step.
      if (tokens.size() == 1) {
        steps.push_back(std::make_shared<Step>());
        steps.back()->hours = toDouble(tokens[0]);
        return true;
      }
      const long long cell = cellIndex(tokens[0], cells_);
      // A cell line before the first time is an error as well, as there is no step to hold it.
      if (steps.empty() || tokens.size() < 5 || cell < 0)
        return fail("TIMDEP.OUT line " + std::to_string(number) +
                    " is not \"id depth velocity vx vy\" of a known cell");
      const double vx = toDouble(tokens[3]);
      const double vy = toDouble(tokens[4]);
      // Only a velocity with both components zero counts as missing. With (0, 1.5) the zero is
      // kept as a real component.
      const bool moving = vx != 0.0 || vy != 0.0;
      steps.back()->entries.push_back(
          {static_cast<size_t>(cell), valueOrNoData(toDouble(tokens[1])), moving ? vx : kNaN, moving ? vy : kNaN});
      return true;
    });
    if (!read) return false;
    if (steps.empty()) return true;
    // All times are checked before a group is created, so a bad one leaves no partial groups on
    // the mesh.
    for (const std::shared_ptr<Step> &step : steps) {
      if (!isStorableTime(step->hours, TimeUnit::Hours))
        return fail("TIMDEP.OUT holds a time that is no number of hours");
      step->collapse();
    }
    // A copy the sources can own: they read after loading, when the caller's vector may be gone.
    auto elevations = std::make_shared<const std::vector<double>>(elevations_);
    auto depth = newGroup("Depth", true);
    auto velocity = newGroup("Velocity", false);
    auto level = newGroup("Water Level", true);
    for (const std::shared_ptr<Step> &step : steps) {
      addSourcedDataset(*depth, *step, std::make_unique<StepSource>(step, elevations, Quantity::Depth), cells_);
      addSourcedDataset(*velocity, *step, std::make_unique<StepSource>(step, elevations, Quantity::Velocity),
                        2 * cells_);
      addSourcedDataset(*level, *step, std::make_unique<StepSource>(step, elevations, Quantity::Level), cells_);
    }
    finish(std::move(depth));
    finish(std::move(velocity));
    finish(std::move(level));
    return true;
  }

  // DEPTH.OUT: "id x y maximum".
  bool readMaximumDepth(const std::string &path) {
    // No value means an error was recorded, while an empty vector means the file is absent, which
    // is fine.
    auto values = readMaximums(path, "DEPTH.OUT");
    if (!values) return false;
    if (values->empty()) return true;
    std::vector<double> levels(cells_);
    // Computed before the depths are moved into their dataset below.
    for (size_t c = 0; c < cells_; ++c) levels[c] = (*values)[c] + elevations_[c];
    auto depth = newGroup("Depth/Maximums", true);
    addDataset(*depth, 0, std::move(*values));
    finish(std::move(depth));
    auto level = newGroup("Water Level/Maximums", true);
    addDataset(*level, 0, std::move(levels));
    finish(std::move(level));
    return true;
  }

  // VELFP.OUT (floodplain) and VELOC.OUT (the same quantity, later): one group, VELOC winning.
  bool readMaximumVelocity(const std::string &floodplain, const std::string &cells) {
    // Both files are read before one is chosen, so a malformed VELFP.OUT fails the load even when
    // VELOC.OUT would win.
    auto first = readMaximums(floodplain, "VELFP.OUT");
    auto second = readMaximums(cells, "VELOC.OUT");
    if (!first || !second) return false;
    std::vector<double> values = !second->empty() ? std::move(*second) : std::move(*first);
    if (values.empty()) return true;
    auto velocity = newGroup("Velocity/Maximums", true);
    addDataset(*velocity, 0, std::move(values));
    finish(std::move(velocity));
    return true;
  }

 private:
  // Returns false so that a line callback can return it directly and end the reading.
  bool fail(const std::string &message) {
    recordError(Err_UnknownFormat, kFlo2dDriver, message);
    return false;
  }

  // The fourth column per cell ("id x y value"); empty when the file is absent, nullopt on error.
  std::optional<std::vector<double>> readMaximums(const std::string &path, const char *name) {
    std::vector<double> values;
    auto text = readFileContents(path);
    if (!text) return values;
    // Cells the file does not name keep NaN, and a cell named twice takes its last value.
    values.assign(cells_, kNaN);
    const bool read = forEachLineOfTokens(*text, [&](const std::vector<std::string_view> &tokens, size_t number) {
      const long long cell = cellIndex(tokens[0], cells_);
      if (tokens.size() < 4 || cell < 0)
        return fail(std::string(name) + " line " + std::to_string(number) + " is not \"id x y value\" of a known cell");
      values[cell] = valueOrNoData(toDouble(tokens[3]));
      return true;
    });
    if (!read) return std::nullopt;
    return values;
  }

  std::unique_ptr<DatasetGroup> newGroup(const std::string &name, bool scalar) {
    return std::make_unique<DatasetGroup>(&mesh_, kFlo2dDriver, uri_, name, DataOnFaces, scalar);
  }

  static void addDataset(DatasetGroup &group, double hours, std::vector<double> values) {
    Dataset *dataset = group.addDataset();
    dataset->timeMs = toMilliseconds(hours, TimeUnit::Hours);
    dataset->values = std::move(values);
    dataset->computeStatistics();
  }

  // Unlike addDataset, this stores no values: the dataset gets them from its source, with `size`
  // telling how many numbers a step holds.
  static void addSourcedDataset(DatasetGroup &group, const Step &step, std::unique_ptr<ValueSource> source,
                                size_t size) {
    auto dataset = std::make_unique<SourcedDataset>(&group, std::move(source), size);
    dataset->timeMs = toMilliseconds(step.hours, TimeUnit::Hours);
    dataset->computeStatistics();
    group.addDataset(std::move(dataset));
  }

  // Statistics of the whole group need all its datasets, so this is called last, and ownership
  // then passes to the mesh.
  void finish(std::unique_ptr<DatasetGroup> group) {
    group->computeStatistics();
    mesh_.addGroup(std::move(group));
  }

  // References to the caller's objects, so a TextResults must not outlive the call that made it.
  const std::string &uri_;
  const std::vector<double> &elevations_;
  Mesh &mesh_;
  size_t cells_;
};

}  // namespace

bool readFlo2dTextResults(const Flo2dProject &project, const std::string &uri, const std::vector<double> &elevations,
                          Mesh &mesh) {
  TextResults results(uri, elevations, mesh);
  // Stops at the first file with an error. Groups from the earlier files are already on the mesh
  // by then, so a false result means the mesh is incomplete; the driver discards it.
  return results.readTimdep(project.file("TIMDEP.OUT")) && results.readMaximumDepth(project.file("DEPTH.OUT")) &&
         results.readMaximumVelocity(project.file("VELFP.OUT"), project.file("VELOC.OUT"));
}

}  // namespace mdal
