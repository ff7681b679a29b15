/*
 * Loads the results of an XMDF file as vertex groups of a mesh. findCandidates lists the groups
 * that may hold results and addGroup tests each one, passing over those that do not fit the mesh,
 * so one odd group does not stop the rest. Times, minimums and maximums are read at once, while
 * Values and Active stay in the file behind a StepRows object that the sources of all steps share.
 */
#include "drivers/xmdf/xmdf_dataset_reader.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/duration_unit.hpp"
#include "drivers/common/hdf5_step_source.hpp"
#include "drivers/xmdf/xmdf_file.hpp"
#include "util/numbers.hpp"

namespace mdal {

namespace {

// A group of results as XMDF lays it out, found at `path` and to be called `name`.
struct Candidate {
  hdf5::Group group;
  std::string name;
};

// Where MDAL looks for results: each root group; a root group without subgroups is itself a
// candidate, otherwise each of its subgroups is examined: the children of a subgroup are the
// candidates (those under "Maximums" or "Final" get that suffix), and a subgroup without children
// is one itself, named after its full path.
std::vector<Candidate> findCandidates(const hdf5::Group &root) {
  std::vector<Candidate> candidates;
  for (const std::string &rootName : root.groupNames()) {
    auto rootGroup = root.group(rootName);
    if (!rootGroup) continue;
    const std::vector<std::string> subgroups = rootGroup->groupNames();
    if (subgroups.empty()) {
      candidates.push_back({std::move(*rootGroup), rootName});
      continue;
    }
    for (const std::string &subName : subgroups) {
      auto sub = rootGroup->group(subName);
      if (!sub) continue;
      // The suffix keeps a maximum apart from the time series of the same name: child "Depth"
      // under "Maximums" becomes "Depth/Maximums", under other subgroups plain "Depth". It is not
      // used for a subgroup without children, whose full path already tells.
      const std::string suffix = subName == "Maximums" ? "/Maximums" : subName == "Final" ? "/Final" : "";
      const std::vector<std::string> children = sub->groupNames();
      if (children.empty()) {
        candidates.push_back({std::move(*sub), "/" + rootName + "/" + subName});
        continue;
      }
      for (const std::string &childName : children)
        if (auto child = sub->group(childName)) candidates.push_back({std::move(*child), childName + suffix});
    }
  }
  return candidates;
}

// "Reftime" as a number or as text, a Julian day.
DateTime referenceTime(const hdf5::Group &group) {
  double julianDay = 0;
  if (auto number = group.numberAttribute("Reftime")) {
    julianDay = *number;
  } else if (auto text = group.stringAttribute("Reftime")) {
    julianDay = toDouble(*text);
  } else {
    return DateTime();
  }
  // A day that is not finite counts as no reference time, the same as a missing attribute.
  if (!std::isfinite(julianDay)) return DateTime();
  return DateTime::fromJulianDay(julianDay);
}

// The first `count` numbers of a one-dimensional dataset. A longer dataset is accepted and its
// tail ignored; a shorter one gives nullopt, so callers may index up to count - 1 without
// checking.
std::optional<std::vector<double>> readVector(const hdf5::Group &group, const char *name, size_t count) {
  auto dataset = group.dataSet(name);
  if (!dataset) return std::nullopt;
  auto shape = dataset->shape();
  if (!shape || shape->size() != 1 || (*shape)[0] < count) return std::nullopt;
  std::vector<double> values(count);
  // With a count of 0 no read is attempted and the empty vector is a valid result.
  if (count > 0 && !dataset->read({0}, {count}, values.data())) return std::nullopt;
  return values;
}

// Adds the group if it holds results that fit the mesh; false (with a debug message) when not.
bool addGroup(const Candidate &candidate, const std::string &file, Mesh &mesh) {
  const hdf5::Group &group = candidate.group;
  auto skip = [&](const std::string &why) {
    logDebug("XMDF: skipping group " + candidate.name + ": " + why);
    return false;
  };
  auto times = group.dataSet("Times");
  auto values = group.dataSet("Values");
  if (!times || !values || !group.hasDataSet("Mins") || !group.hasDataSet("Maxs"))
    return skip("Times, Values, Mins or Maxs missing");
  auto timeCount = times->elementCount();
  if (!timeCount || times->shape()->size() != 1) return skip("Times is not a list");
  // The length of Times sets the number of steps that the other datasets are measured against.
  const size_t steps = *timeCount;
  // Set by hasStepShape from the shape of Values; it decides the group's type and the size of a
  // step below.
  bool isVector = false;
  if (!hasStepShape(*values, steps, mesh.vertexCount(), isVector))
    return skip("Values does not hold one row per time of one value per vertex");
  auto timeValues = readVector(group, "Times", steps);
  auto minimums = readVector(group, "Mins", steps);
  auto maximums = readVector(group, "Maxs", steps);
  if (!timeValues || !minimums || !maximums) return skip("Times, Mins or Maxs unreadable or too short");

  // Active is optional: without it the pointer stays null and flagCount is 0. One that is present
  // with the wrong shape rejects the whole group instead of being ignored.
  std::shared_ptr<const hdf5::DataSet> activeFlags;
  if (auto active = group.dataSet("Active")) {
    bool activeIsVector = false;
    if (!hasStepShape(*active, steps, mesh.faceCount(), activeIsVector) || activeIsVector)
      return skip("Active does not hold one row per time of one flag per face");
    activeFlags = std::make_shared<const hdf5::DataSet>(std::move(*active));
  }

  const std::string timeUnits = group.stringAttribute("TimeUnits").value_or("");
  const TimeUnit unit = durationUnitFromWord(timeUnits);
  auto result = std::make_unique<DatasetGroup>(&mesh, kXmdfDriver, file, candidate.name, DataOnVertices, !isVector);
  result->metadata.set("TIMEUNITS", timeUnits);
  result->referenceTime = referenceTime(group);
  // Numbers per step: 1000 vertices make 1000 for a scalar and 2000 for a vector.
  const size_t storeSize = mesh.vertexCount() * (isVector ? 2 : 1);
  const size_t flagCount = activeFlags ? mesh.faceCount() : 0;
  // `values` is moved from here and must not be used afterwards. Shared ownership keeps both
  // datasets alive for as long as a step's source needs them.
  auto rows = std::make_shared<const StepRows>(std::make_shared<const hdf5::DataSet>(std::move(*values)), isVector,
                                               StepRows::NoData::None, activeFlags);
  for (size_t step = 0; step < steps; ++step) {
    auto source = std::make_unique<Hdf5StepSource>(rows, step, storeSize, flagCount);
    auto dataset = std::make_unique<SourcedDataset>(result.get(), std::move(source), storeSize, flagCount);
    dataset->timeMs = toMilliseconds((*timeValues)[step], unit);
    // The range comes from the file's Mins and Maxs, so Values need not be scanned for it; it is
    // only as accurate as those two datasets.
    Statistics statistics;
    statistics.include((*minimums)[step]);
    statistics.include((*maximums)[step]);
    dataset->setKnownStatistics(statistics);
    result->addDataset(std::move(dataset));
  }
  // Must follow the loop, since the group's statistics cover the datasets added to it.
  result->computeStatistics();
  mesh.addGroup(std::move(result));
  return true;
}

}  // namespace

void readXmdfDatasets(const std::string &file, Mesh &mesh) {
  resetStatus();
  auto hdf = openXmdfFile(file);
  if (!hdf) {
    recordError(Err_UnknownFormat, kXmdfDriver, file + " is not an XMDF file");
    return;
  }
  // A skipped group is not an error: the result is ignored, and a file in which no group fits adds
  // nothing and records no error here.
  for (const Candidate &candidate : findCandidates(hdf->root())) addGroup(candidate, file, mesh);
}

}  // namespace mdal
