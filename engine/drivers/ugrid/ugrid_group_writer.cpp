// Adding a dataset group to a UGRID file (the close of an Ugrid group's edit mode).
#include <cmath>
#include <limits>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "drivers/common/cf_groups.hpp"
#include "drivers/ugrid/ugrid_names.hpp"
#include "drivers/ugrid/ugrid_writer.hpp"
#include "io/netcdf_replacement.hpp"
#include "util/file_contents.hpp"
#include "util/uri.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "Ugrid";
// Elements handled per read and write: 150000 elements go out as blocks of 65536, 65536 and 18928.
constexpr size_t kChunk = size_t{1} << 16;

// Returns false so that a bool function can record the status and leave in one statement.
bool failWith(MDAL_Status status, const std::string &message) {
  recordError(status, kDriver, message);
  return false;
}

std::string spacesToUnderscores(std::string text) {
  for (char &c : text)
    if (c == ' ') c = '_';
  return text;
}

// The absolute time of each dataset, in milliseconds (relative ones when there is no reference).
std::vector<int64_t> absoluteTimes(const std::vector<int64_t> &relative, const DateTime &reference) {
  std::vector<int64_t> times;
  for (int64_t ms : relative) times.push_back(reference.isValid() ? reference.milliseconds() + ms : ms);
  return times;
}

// The file's time axis, created from the group's times when the file has none. False with a
// status when the file's axis and the group's times differ.
bool prepareTime(NetcdfFile &file, const std::string &target, const DatasetGroup &group, int &timeDimension,
                 std::string &error) {
  std::vector<int64_t> groupTimes;
  for (const auto &dataset : group.datasets) groupTimes.push_back(dataset->timeMs);
  timeDimension = file.dimensionId("time");
  if (timeDimension >= 0) {
    // A single dataset is accepted whatever times the axis holds; writeValues then stores it at
    // time index 0.
    if (group.datasets.size() == 1) return true;
    const CfTimeAxis axis = readCfTimeAxis(file, timeDimension, "time");
    // Comparing absolute times lets differing references agree: 1 h after 00:00 equals 0 h after
    // 01:00 on the same day.
    if (absoluteTimes(axis.milliseconds, axis.referenceTime) != absoluteTimes(groupTimes, group.referenceTime))
      return failWith(Err_UnknownFormat, "the group's times differ from the times of " + target);
    return true;
  }
  // NetCDF takes new dimensions and variables in define mode and values in data mode, so the axis
  // is defined first and its hours are written after endDefine.
  if (!file.redefine(error)) return failWith(Err_FailToWriteToDisk, error);
  timeDimension = file.defineDimension("time", NC_UNLIMITED, error);
  const int time = timeDimension < 0 ? -1 : file.defineVariable("time", NC_DOUBLE, {timeDimension}, error);
  std::string reference = group.referenceTime.toIso8601();
  // Index 10 is the "T" between date and time in ISO 8601 text, so 2020-01-01T00:00:00 becomes
  // 2020-01-01 00:00:00. An empty text has no such index and is left alone.
  if (!reference.empty()) reference[10] = ' ';
  if (time < 0 || !file.putText(time, "units", "hours since " + reference, error) || !file.endDefine(error))
    return failWith(Err_FailToWriteToDisk, error);
  std::vector<double> hours;
  for (int64_t ms : groupTimes) hours.push_back(toHours(ms));
  if (!hours.empty() && !file.writeDoubles(time, {0}, {hours.size()}, hours.data(), error))
    return failWith(Err_FailToWriteToDisk, error);
  return true;
}

// Defines one result variable with its attributes and returns its id, or -1. The file must already
// be in define mode. The chain of conditions stops at the first call that fails, so the error text
// is that of the failing call.
int defineValues(NetcdfFile &file, const UgridNames &names, const std::string &variable,
                 const std::string &standardName, const DatasetGroup &group, int timeDimension, int elementDimension,
                 std::string &error) {
  // Time comes before element, which is the index order writeValues uses.
  const int id = file.defineVariable(variable, NC_DOUBLE, {timeDimension, elementDimension}, error);
  const std::string *units = group.metadata.find("units");
  const bool onVertices = group.location == DataOnVertices;
  if (id < 0 || !file.putText(id, "standard_name", standardName, error) ||
      !file.putText(id, "units", units ? *units : "", error) ||
      !file.putText(id, "location", onVertices ? "node" : "face", error) ||
      !file.putText(id, "mesh", names.mesh, error) ||
      (onVertices && !file.putText(id, "coordinates", names.nodeX + " " + names.nodeY, error)) ||
      !file.putDouble(id, "_FillValue", NC_FILL_DOUBLE, error))
    return -1;
  return id;
}

// Writes component `component` (0 or 1) of every dataset; NaN becomes the fill value.
bool writeValues(NetcdfFile &file, int variable, const DatasetGroup &group, size_t elements, int component,
                 std::string &error) {
  // Vector datasets interleave x and y, so offsets and counts passed to copyValues are scaled by
  // the stride: the second block of a vector group starts at value 131072, not 65536.
  const size_t stride = group.isScalar ? 1 : 2;
  std::vector<double> all(std::min(elements, kChunk) * stride), values(std::min(elements, kChunk));
  for (size_t step = 0; step < group.datasets.size(); ++step) {
    const Dataset &dataset = *group.datasets[step];
    for (size_t first = 0; first < elements; first += kChunk) {
      const size_t n = std::min(kChunk, elements - first);
      if (!dataset.copyValues(first * stride, n * stride, all.data())) {
        error = "could not read the values of " + group.name();
        return false;
      }
      for (size_t i = 0; i < n; ++i) {
        const double value = all[i * stride + static_cast<size_t>(component)];
        values[i] = std::isnan(value) ? NC_FILL_DOUBLE : value;
      }
      // One time step and n elements go out per call. With an unlimited time dimension, writing a
      // new step extends the axis.
      if (!file.writeDoubles(variable, {step, first}, {1, n}, values.data(), error)) return false;
    }
  }
  return true;
}

}  // namespace

// Adds the group to the file named in its URI: the mesh is matched, the time axis settled, the
// variables defined and their values written. commit comes last, so any earlier failure returns
// without it.
bool writeUgridGroup(DatasetGroup &group) {
  if (group.location != DataOnVertices && group.location != DataOnFaces)
    return failWith(Err_IncompatibleDataset, "only groups on vertices or faces can be written");
  const ParsedUri uri = parseMeshUri(group.uri);
  const std::string meshName = ugridMeshVariableName(uri.meshName);
  const Mesh &mesh = *group.mesh();
  // The group's variables need the mesh's dimensions, so a missing file first gets the mesh. The
  // status of a failure there is left to writeUgridMesh.
  if (!fileExists(uri.file) && !writeUgridMesh(uri.file, meshName, mesh)) return false;

  std::string error;
  std::unique_ptr<NetcdfReplacement> target = NetcdfReplacement::edit(uri.file, error);
  if (!target) return failWith(Err_FailToWriteToDisk, error);
  NetcdfFile &file = target->file();
  const UgridNames names(meshName);
  const int elementDimension =
      file.dimensionId(group.location == DataOnVertices ? names.nodeDimension : names.faceDimension);
  const size_t elements = mesh.elementCount(group.location);
  // Lengths are compared just for meshes with elements, because an empty mesh is stored with a
  // placeholder vertex and its node dimension then has length 1, not 0.
  if (elementDimension < 0 || (elements > 0 && file.dimensionLength(elementDimension) != elements))
    return failWith(Err_IncompatibleMesh, uri.file + " holds no mesh " + meshName + " this group fits");

  int timeDimension = -1;
  if (!prepareTime(file, uri.file, group, timeDimension, error)) return false;

  // A group "Max Depth" on mesh2d becomes the variable mesh2d_Max_Depth, while standard_name keeps
  // the space.
  const std::string base = meshName + "_" + spacesToUnderscores(group.name());
  const std::string name = group.name();
  std::vector<int> variables;
  // prepareTime has either left the file as it was or ended define mode, so it is entered again
  // here.
  if (!file.redefine(error)) return failWith(Err_FailToWriteToDisk, error);
  if (group.isScalar) {
    variables.push_back(defineValues(file, names, base, name, group, timeDimension, elementDimension, error));
  } else {
    variables.push_back(
        defineValues(file, names, base + "_x_", name + "_x_", group, timeDimension, elementDimension, error));
    // The y variable is tried only after x succeeded, so checking the last id below catches a
    // failure of either.
    if (variables.back() >= 0)
      variables.push_back(
          defineValues(file, names, base + "_y_", name + "_y_", group, timeDimension, elementDimension, error));
  }
  if (variables.back() < 0 || !file.endDefine(error)) return failWith(Err_FailToWriteToDisk, error);
  // The position in `variables` doubles as the component index: 0 for x or a scalar, 1 for y.
  for (size_t component = 0; component < variables.size(); ++component)
    if (elements > 0 && !writeValues(file, variables[component], group, elements, static_cast<int>(component), error))
      return failWith(Err_FailToWriteToDisk, error);
  if (!target->commit(error)) return failWith(Err_FailToWriteToDisk, error);
  return true;
}

}  // namespace mdal
