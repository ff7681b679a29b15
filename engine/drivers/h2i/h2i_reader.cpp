/*
 * Loads a project in two stages: the JSON description is checked and parsed, then a loader turns
 * it into a mesh with one dataset group per face result. The loader reads the mesh layer first,
 * because each result file is checked against the mesh's face count, then the default time steps,
 * then the results. A project, mesh layer or time series that cannot be had ends the load with
 * null and a recorded status, while a result file that does not open only costs its own group and
 * a log line.
 */
#include "drivers/h2i/h2i_reader.hpp"

#include <filesystem>
#include <map>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "core/value_source.hpp"
#include "drivers/h2i/h2i_mesh_layer.hpp"
#include "drivers/h2i/h2i_results.hpp"
#include "util/file_contents.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "H2I";
// Project descriptions are a few kilobytes; a file far larger is something else, and is not read
// whole just to find that out.
constexpr size_t kMaximumProjectBytes = 16u << 20;
constexpr const char *kFaceTopology = "2d_nodes";

// Paths in the project are relative to its own folder: "runs/a.json" with "mesh.gpkg" gives
// "runs/mesh.gpkg". An absolute path replaces the folder, as the path operator / does.
std::string besideProject(const std::string &project, const std::string &relative) {
  return (std::filesystem::path(project).parent_path() / relative).string();
}

// The nullptr_t result lets one `return fail(...)` serve functions returning a Mesh owner and
// those returning a Timeline pointer.
std::nullptr_t fail(MDAL_Status status, const std::string &message) {
  recordError(status, kDriver, message);
  return nullptr;
}

// One series of time steps, read once however many results use it.
struct Timeline {
  std::vector<double> seconds;
  DateTime reference;
};

class H2iLoader {
 public:
  H2iLoader(std::string file, H2iProject project) : file_(std::move(file)), project_(std::move(project)) {}

  std::unique_ptr<Mesh> load() {
    auto mesh = std::make_unique<Mesh>(kDriver);
    mesh->uri = file_;
    mesh->projection = project_.crs;
    LayerFault fault;
    if (!readH2iMeshLayer(besideProject(file_, project_.meshFile), project_.meshLayer, *mesh, fault))
      return fail(fault.status, fault.message);
    // The default time steps are part of the project: without them it does not load.
    if (!timelineFor("default")) return nullptr;
    for (const H2iResult &result : project_.results) {
      // Skipped before its time steps are looked up, so a result on another topology cannot fail
      // the load through a series the project lacks.
      if (result.topology != kFaceTopology) continue;
      const Timeline *timeline = timelineFor(result.timesteps);
      if (!timeline) return nullptr;
      addResultGroup(result, *timeline, *mesh);
    }
    return mesh;
  }

 private:
  // The series of `key` (or the default one), read on first use; null after recording 3 when the
  // project has no such series or its file cannot be read.
  const Timeline *timelineFor(const std::string &key) {
    const H2iTimesteps *series = project_.timestepsFor(key);
    if (!series) return fail(Err_UnknownFormat, "the project has no time steps \"" + key + "\"");
    const auto known = timelines_.find(series->file);
    if (known != timelines_.end()) return &known->second;
    const std::string path = besideProject(file_, series->file);
    const std::optional<std::string> text = readFileContents(path);
    if (!text) return fail(Err_UnknownFormat, "cannot read the time steps file " + path);
    Timeline timeline{parseH2iTimesteps(*text), DateTime::fromIso8601(series->startDatetime)};
    // The pointer stays valid while later series are added, since a std::map does not move its
    // elements on insertion.
    return &timelines_.emplace(series->file, std::move(timeline)).first->second;
  }

  void addResultGroup(const H2iResult &result, const Timeline &timeline, Mesh &mesh) const {
    const size_t faceCount = mesh.faceCount();
    std::string error;
    // Shared by the sources of all steps, so the file stays open for as long as one of them lives.
    std::shared_ptr<H2iResultFile> values = H2iResultFile::open(besideProject(file_, result.file), faceCount, error);
    if (!values) {
      logInfo("Driver: H2I: result " + result.layer + " left out: " + error);
      return;
    }
    const size_t recordsPerStep = result.vector ? 2 : 1;
    // Whole steps only, and no more than there are times for: a vector file of 15 records against
    // 10 times gives min(10, 15 / 2) = 7 steps, and the odd last record is not used. With 0 steps
    // the group is still added, without datasets.
    const size_t steps = std::min(timeline.seconds.size(), values->recordCount() / recordsPerStep);
    if (steps < timeline.seconds.size())
      logInfo("Driver: H2I: " + result.file + " holds " + std::to_string(steps) + " of " +
              std::to_string(timeline.seconds.size()) + " time steps");

    auto group = std::make_unique<DatasetGroup>(&mesh, kDriver, result.file, result.layer, DataOnFaces, !result.vector);
    group->metadata.set("units", result.units);
    group->metadata.set("type", result.type);
    group->referenceTime = timeline.reference;
    for (size_t step = 0; step < steps; ++step) {
      auto source = std::make_unique<H2iResultSource>(values, step, result.vector);
      // The size counts doubles, not faces: a vector step has an x and a y for each face.
      auto dataset = std::make_unique<SourcedDataset>(group.get(), std::move(source), faceCount * recordsPerStep);
      dataset->timeMs = toMilliseconds(timeline.seconds[step], TimeUnit::Seconds);
      dataset->computeStatistics();
      group->addDataset(std::move(dataset));
    }
    // Comes after the loop, when every step is in the group.
    group->computeStatistics();
    mesh.addGroup(std::move(group));
  }

  std::string file_;
  H2iProject project_;
  // Keyed by the file name as the project writes it. Results use pointers into this map only while
  // load() runs; the groups copy the times they need.
  std::map<std::string, Timeline> timelines_;
};

}  // namespace

// The checks run from cheap to costly: a short look at the start of the file, its size, and only
// then the whole text. A file of another kind is thus turned away after 64 bytes.
std::optional<H2iProject> readH2iProject(const std::string &file, std::string &error) {
  const std::string start = readFileHead(file, 64);
  // A view into `start`, which has to outlive it.
  std::string_view head = start;
  if (startsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);  // a byte-order mark, as some editors write
  head = trim(head);
  // Blank space before the brace is accepted as long as the brace falls within the bytes read; an
  // empty file ends here too.
  if (head.empty() || head.front() != '{') {
    error = file + " is no JSON object";
    return std::nullopt;
  }
  std::error_code ignored;
  // This overload reports failure through the error code and does not throw. A size that cannot be
  // had is refused just like one above the limit of 16 << 20 = 16777216 bytes.
  const auto size = std::filesystem::file_size(file, ignored);
  if (ignored || size > kMaximumProjectBytes) {
    error = file + " is too large for a project description";
    return std::nullopt;
  }
  const std::optional<std::string> text = readFileContents(file);
  if (!text) {
    error = "cannot read " + file;
    return std::nullopt;
  }
  return parseH2iProject(*text, error);
}

bool looksLikeH2iProject(const std::string &file) {
  std::string error;
  const std::optional<H2iProject> project = readH2iProject(file, error);
  // The layer is tried only once the description has parsed, and the reason for a refusal is
  // dropped, as the caller needs just yes or no.
  return project && h2iMeshLayerOpens(besideProject(file, project->meshFile), project->meshLayer);
}

std::unique_ptr<Mesh> readH2iMesh(const std::string &file) {
  // Clears what an earlier call left, so that the status afterwards belongs to this read.
  resetStatus();
  std::string error;
  std::optional<H2iProject> project = readH2iProject(file, error);
  if (!project) return fail(Err_UnknownFormat, error);
  return H2iLoader(file, std::move(*project)).load();
}

}  // namespace mdal
