/*
 * Turns a NetCDF file with a number_of_points dimension into a triangle mesh with groups of values
 * on its points. readSwwMesh fills a Layout with dimension ids and step times, loads coordinates
 * and triangles, and last lets addGroups walk the variables. onPoints decides whether a variable
 * fits the points and whether it has a time axis, and the helpers shape their reads by that
 * answer. They report failure through an error string, which readSwwMesh records before returning
 * null.
 */
#include "drivers/sww/sww_reader.hpp"

#include <set>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "drivers/common/cf_value_source.hpp"
#include "io/netcdf_file.hpp"
#include "util/text.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "SWW";

std::nullptr_t fail(MDAL_Status status, const std::string &message) {
  recordError(status, kDriver, message);
  return nullptr;
}

struct Layout {
  // An id of -1 means the dimension is absent; timeSteps is also put back to -1 when the file has
  // no usable time variable, which makes onPoints turn down two-dimensional variables.
  int points = -1, timeSteps = -1;
  size_t pointCount = 0;
  std::vector<int64_t> timesMs{0};
};

// How a variable lies on the points: (points) or (time, points); false for anything else.
bool onPoints(const NetcdfFile &file, int variable, const Layout &layout, CfVariable &out) {
  const std::vector<int> dimensions = file.variableDimensions(variable);
  out = CfVariable();
  out.id = variable;
  if (dimensions.size() == 1 && dimensions[0] == layout.points) return true;
  // Set before the shape is checked, so out means something only when the result is true.
  out.hasTime = true;
  return dimensions.size() == 2 && dimensions[0] == layout.timeSteps && dimensions[1] == layout.points &&
         layout.timeSteps >= 0;
}

bool readPoints(const NetcdfFile &file, const Layout &layout, const char *name, double offset, double *out,
                std::string &error) {
  const int variable = file.variableId(name);
  CfVariable shape;
  if (variable < 0 || !onPoints(file, variable, layout, shape) || shape.hasTime) {
    error = std::string("variable ") + name + " is missing or not on number_of_points";
    return false;
  }
  std::vector<double> values;
  if (!file.readAllDoubles(variable, values, error)) return false;
  // out points at the first x or the first y of the interleaved coordinates, hence the stride of
  // 3: for y, point 2 lands in coordinates[7].
  for (size_t i = 0; i < layout.pointCount; ++i) out[3 * i] = values[i] + offset;
  return true;
}

// Vertex z: the `z` variable, else the first time step of `elevation`.
bool readElevation(const NetcdfFile &file, const Layout &layout, Mesh &mesh, std::string &error) {
  int variable = file.variableId("z");
  if (variable < 0) variable = file.variableId("elevation");
  // Having neither variable is no error: z keeps the 0 that readSwwMesh filled in.
  if (variable < 0) return true;
  CfVariable shape;
  if (!onPoints(file, variable, layout, shape)) {
    error = "elevation is not on number_of_points";
    return false;
  }
  std::vector<double> z(layout.pointCount);
  const bool read = shape.hasTime ? file.readDoubles(variable, {0, 0}, {1, layout.pointCount}, z.data(), error)
                                  : file.readDoubles(variable, {0}, {layout.pointCount}, z.data(), error);
  if (!read) return false;
  for (size_t i = 0; i < layout.pointCount; ++i) mesh.coordinates[3 * i + 2] = z[i];
  return true;
}

bool readTriangles(const NetcdfFile &file, Mesh &mesh, std::string &error, MDAL_Status &status) {
  const int variable = file.variableId("volumes");
  const int corners = file.dimensionId("number_of_vertices");
  // status is set ahead of the checks that may fail under it: a wrong shape or a failed read is an
  // unknown format, an index out of range is invalid data.
  status = Err_UnknownFormat;
  if (variable < 0 || corners < 0 || file.dimensionLength(corners) != 3) {
    error = "volumes must be number_of_volumes x number_of_vertices, with 3 vertices";
    return false;
  }
  const std::vector<int> dimensions = file.variableDimensions(variable);
  if (dimensions.size() != 2 || dimensions[1] != corners) {
    error = "volumes must be number_of_volumes x number_of_vertices";
    return false;
  }
  std::vector<int> indices;
  if (!file.readAllInts(variable, indices, error)) return false;
  status = Err_InvalidData;
  const size_t vertices = mesh.vertexCount();
  for (size_t i = 0; i < indices.size(); ++i) {
    // Indices are 0-based, so the vertex count itself is already out of range; a bad entry at
    // position 7 is reported as triangle 7 / 3 = 2.
    if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= vertices) {
      error = "triangle " + std::to_string(i / 3) + " refers to a vertex the mesh does not have";
      return false;
    }
  }
  mesh.faceIndices.assign(indices.begin(), indices.end());
  const size_t triangles = mesh.faceIndices.size() / 3;
  // There is one offset more than there are triangles, so that triangle i spans offsets i to i +
  // 1: two triangles give 0, 3, 6, and none gives a single 0.
  mesh.faceOffsets.resize(triangles + 1);
  for (size_t i = 0; i <= triangles; ++i) mesh.faceOffsets[i] = static_cast<int>(3 * i);
  mesh.faceVerticesMaximumCount = 3;
  return true;
}

void addGroup(Mesh &mesh, const std::shared_ptr<const NetcdfFile> &file, const Layout &layout, const std::string &path,
              const std::string &name, const CfVariable &first, const CfVariable *second) {
  // The steps share this one layout and differ only in the index given to CfValueSource. It holds
  // a share in the file, which therefore outlives the call to readSwwMesh.
  auto layoutOfValues = std::make_shared<CfSourceLayout>();
  layoutOfValues->file = file;
  layoutOfValues->kind = second ? CfVectorKind::Cartesian : CfVectorKind::Scalar;
  layoutOfValues->first = first;
  if (second) layoutOfValues->second = *second;
  layoutOfValues->elementCount = layout.pointCount;

  auto group = std::make_unique<DatasetGroup>(&mesh, kDriver, path, name, DataOnVertices, second == nullptr);
  const size_t steps = first.hasTime ? layout.timesMs.size() : 1;
  for (size_t step = 0; step < steps; ++step) {
    // A vector holds two values per point, so 100 points make 200 values.
    auto dataset = std::make_unique<SourcedDataset>(group.get(), std::make_unique<CfValueSource>(layoutOfValues, step),
                                                    layout.pointCount * (second ? 2 : 1));
    dataset->timeMs = first.hasTime ? layout.timesMs[step] : 0;
    dataset->computeStatistics();
    group->addDataset(std::move(dataset));
  }
  group->computeStatistics();
  mesh.addGroup(std::move(group));
}

// Every variable on the points, in file order, after Bed Elevation: x.../y... pairs are vectors
// named by the rest, "<name>_range" is "<name>/Maximums".
void addGroups(Mesh &mesh, const std::shared_ptr<const NetcdfFile> &file, const Layout &layout,
               const std::string &path) {
  // Bed Elevation: the elevation quantity (one dataset per step when it changes), else z.
  CfVariable bed;
  const int elevation = file->variableId("elevation");
  if (elevation >= 0 && onPoints(*file, elevation, layout, bed))
    addGroup(mesh, file, layout, path, "Bed Elevation", bed, nullptr);
  else
    mesh.addBedElevationGroup(path);

  static const std::set<std::string> kSkipped{"x", "y", "z", "volumes", "time"};
  // Partners already used in a vector, so that the second half of a pair does not come up again as
  // a group of its own.
  std::set<int> consumed;
  const int count = file->variableCount();
  for (int variable = 0; variable < count; ++variable) {
    if (consumed.count(variable)) continue;
    const std::string name = file->variableName(variable);
    if (kSkipped.count(name) || endsWith(name, "_c")) continue;
    CfVariable first;
    if (!onPoints(*file, variable, layout, first)) continue;
    std::string groupName = name;
    if (name.size() > 1 && (name[0] == 'x' || name[0] == 'y')) {
      // A lone x.../y... quantity keeps the shortened name, as MDAL names it.
      groupName = name.substr(1);
      // For xmomentum the rest is momentum and the partner ymomentum; the pair counts only if the
      // partner also lies on the points.
      const int partner = file->variableId((name[0] == 'x' ? "y" : "x") + groupName);
      CfVariable second;
      if (partner >= 0 && onPoints(*file, partner, layout, second)) {
        consumed.insert(partner);
        // Either half may come first in the file, but addGroup must get the x component first.
        if (name[0] == 'y') std::swap(first, second);
        addGroup(mesh, file, layout, path, groupName, first, &second);
        continue;
      }
    }
    // The ending has 6 characters: stage_range loses them and becomes stage/Maximums.
    if (endsWith(groupName, "_range")) groupName = groupName.substr(0, groupName.size() - 6) + "/Maximums";
    addGroup(mesh, file, layout, path, groupName, first, nullptr);
  }
}

}  // namespace

bool canReadSww(const std::string &path) {
  // A negative answer ends the probe before the file is opened; a positive one is only a maybe, so
  // the dimension is looked up again in the opened file.
  if (!NetcdfFile::mayHaveDimensions(path, {"number_of_points"})) return false;
  std::string error;
  std::unique_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  return file && file->dimensionId("number_of_points") >= 0;
}

std::unique_ptr<Mesh> readSwwMesh(const std::string &path) {
  resetStatus();
  std::string error;
  std::shared_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  if (!file) return fail(Err_UnknownFormat, "Could not open file " + path);
  Layout layout;
  layout.points = file->dimensionId("number_of_points");
  if (layout.points < 0) return fail(Err_UnknownFormat, path + " has no number_of_points dimension");
  layout.pointCount = file->dimensionLength(layout.points);
  layout.timeSteps = file->dimensionId("number_of_timesteps");
  const int time = file->variableId("time");
  // Times count only when the variable runs on number_of_timesteps alone; timesMs then has one
  // entry per step of that dimension, and a step indexes both.
  if (layout.timeSteps >= 0 && time >= 0 && file->variableDimensions(time) == std::vector<int>{layout.timeSteps}) {
    std::vector<double> seconds;
    if (!file->readAllDoubles(time, seconds, error)) return fail(Err_UnknownFormat, error);
    layout.timesMs.clear();
    for (double value : seconds) layout.timesMs.push_back(toMilliseconds(value, TimeUnit::Seconds));
  } else {
    layout.timeSteps = -1;  // without times, quantities over time cannot be placed
  }

  auto mesh = std::make_unique<Mesh>(kDriver);
  mesh->uri = path;
  mesh->coordinates.assign(3 * layout.pointCount, 0.0);
  // Point coordinates are relative to this corner; a missing attribute leaves them as stored.
  const double xll = file->numberAttribute(NC_GLOBAL, "xllcorner").value_or(0.0);
  const double yll = file->numberAttribute(NC_GLOBAL, "yllcorner").value_or(0.0);
  if (!readPoints(*file, layout, "x", xll, mesh->coordinates.data(), error) ||
      !readPoints(*file, layout, "y", yll, mesh->coordinates.data() + 1, error) ||
      !readElevation(*file, layout, *mesh, error))
    return fail(Err_UnknownFormat, error);
  MDAL_Status status = Err_UnknownFormat;
  if (!readTriangles(*file, *mesh, error, status)) return fail(status, error);
  addGroups(*mesh, file, layout, path);
  return mesh;
}

}  // namespace mdal
