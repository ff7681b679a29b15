#include "drivers/flo2d/flo2d_text_results.hpp"

#include <limits>
#include <memory>
#include <optional>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "util/file_contents.hpp"
#include "util/numbers.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double valueOrNoData(double value) { return value == 0.0 ? kNaN : value; }

struct Step {
  double hours = 0;
  std::vector<double> depth, vx, vy;
};

class TextResults {
 public:
  TextResults(const std::string &uri, const std::vector<double> &elevations, Mesh &mesh)
      : uri_(uri), elevations_(elevations), mesh_(mesh), cells_(elevations.size()) {}

  bool readTimdep(const std::string &path) {
    auto text = readFileContents(path);
    if (!text) return true;  // optional
    std::vector<Step> steps;
    LineReader lines(*text);
    std::string_view line;
    size_t number = 0;
    while (lines.next(line)) {
      ++number;
      splitTokens(line, tokens_);
      if (tokens_.empty()) continue;
      if (tokens_.size() == 1) {
        steps.emplace_back();
        steps.back().hours = toDouble(tokens_[0]);
        steps.back().depth.assign(cells_, kNaN);
        steps.back().vx.assign(cells_, kNaN);
        steps.back().vy.assign(cells_, kNaN);
        continue;
      }
      const long long cell = cellOf(tokens_[0]);
      if (steps.empty() || tokens_.size() < 5 || cell < 0)
        return fail("TIMDEP.OUT line " + std::to_string(number) +
                    " is not \"id depth velocity vx vy\" of a known cell");
      Step &step = steps.back();
      step.depth[cell] = valueOrNoData(toDouble(tokens_[1]));
      const double vx = toDouble(tokens_[3]);
      const double vy = toDouble(tokens_[4]);
      if (vx != 0.0 || vy != 0.0) {
        step.vx[cell] = vx;
        step.vy[cell] = vy;
      }
    }
    if (steps.empty()) return true;
    for (const Step &step : steps)
      if (!isStorableTime(step.hours, TimeUnit::Hours))
        return fail("TIMDEP.OUT holds a time that is no number of hours");
    auto depth = newGroup("Depth", true);
    auto velocity = newGroup("Velocity", false);
    auto level = newGroup("Water Level", true);
    for (const Step &step : steps) {
      std::vector<double> vectors(2 * cells_), levels(cells_);
      for (size_t c = 0; c < cells_; ++c) {
        vectors[2 * c] = step.vx[c];
        vectors[2 * c + 1] = step.vy[c];
        levels[c] = step.depth[c] + elevations_[c];
      }
      addDataset(*depth, step.hours, step.depth);
      addDataset(*velocity, step.hours, std::move(vectors));
      addDataset(*level, step.hours, std::move(levels));
    }
    finish(std::move(depth));
    finish(std::move(velocity));
    finish(std::move(level));
    return true;
  }

  // DEPTH.OUT: "id x y maximum".
  bool readMaximumDepth(const std::string &path) {
    auto values = readMaximums(path, "DEPTH.OUT");
    if (!values) return false;
    if (values->empty()) return true;
    std::vector<double> levels(cells_);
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
  long long cellOf(std::string_view token) const {
    const int64_t id = toInt64(token);
    return id >= 1 && static_cast<uint64_t>(id) <= cells_ ? id - 1 : -1;
  }

  bool fail(const std::string &message) {
    recordError(Err_UnknownFormat, kFlo2dDriver, message);
    return false;
  }

  // The fourth column per cell ("id x y value"); empty when the file is absent, nullopt on error.
  std::optional<std::vector<double>> readMaximums(const std::string &path, const char *name) {
    std::vector<double> values;
    auto text = readFileContents(path);
    if (!text) return values;
    values.assign(cells_, kNaN);
    LineReader lines(*text);
    std::string_view line;
    size_t number = 0;
    while (lines.next(line)) {
      ++number;
      splitTokens(line, tokens_);
      if (tokens_.empty()) continue;
      const long long cell = cellOf(tokens_[0]);
      if (tokens_.size() < 4 || cell < 0) {
        fail(std::string(name) + " line " + std::to_string(number) + " is not \"id x y value\" of a known cell");
        return std::nullopt;
      }
      values[cell] = valueOrNoData(toDouble(tokens_[3]));
    }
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

  void finish(std::unique_ptr<DatasetGroup> group) {
    group->computeStatistics();
    mesh_.addGroup(std::move(group));
  }

  const std::string &uri_;
  const std::vector<double> &elevations_;
  Mesh &mesh_;
  size_t cells_;
  std::vector<std::string_view> tokens_;
};

}  // namespace

bool readFlo2dTextResults(const Flo2dProject &project, const std::string &uri, const std::vector<double> &elevations,
                          Mesh &mesh) {
  TextResults results(uri, elevations, mesh);
  return results.readTimdep(project.file("TIMDEP.OUT")) && results.readMaximumDepth(project.file("DEPTH.OUT")) &&
         results.readMaximumVelocity(project.file("VELFP.OUT"), project.file("VELOC.OUT"));
}

}  // namespace mdal
