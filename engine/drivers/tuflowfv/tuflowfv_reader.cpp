/*
 * Turns a NetCDF file that has six fixed dimensions into a mesh of polygon cells with groups on
 * cells, vertices or volumes. readTuflowFvMesh resolves the dimensions, loads vertices and cells,
 * and then calls addGroups, which first sorts the variables into named pending groups, pairing x
 * and y components, and then builds one dataset per time step. Each dataset gets a
 * TuflowFvValueSource that reads values, wet/dry flags and layer levels from the shared file.
 * Failures travel up as an error string, and the partly built mesh is dropped.
 */
#include "drivers/tuflowfv/tuflowfv_reader.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/cf_groups.hpp"
#include "drivers/common/cf_value_source.hpp"
#include "io/netcdf_file.hpp"
#include "util/file_contents.hpp"
#include "util/text.hpp"
#include "util/uri.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "TUFLOWFV";
// Number of cell_node entries read at a time, 65536; with 4 slots per cell this makes blocks of
// 16384 cells.
constexpr size_t kChunk = size_t{1} << 16;
// findDimensions pairs these names with its id pointers by position, so both lists must keep the
// same order.
const char *const kDimensions[] = {"NumCells2D", "MaxNumCellVert",  "NumVert2D",
                                   "NumCells3D", "NumLayerFaces3D", "Time"};
// Variables that describe the mesh and its layers rather than hold results.
const char *const kStructural[] = {"ResTime", "NL",     "cell_Nvert", "cell_node",   "idx2",
                                   "idx3",    "cell_X", "cell_Y",     "cell_Zb",     "cell_A",
                                   "node_X",  "node_Y", "node_Zb",    "layerface_Z", "stat"};

std::nullptr_t fail(MDAL_Status status, const std::string &message) {
  recordError(status, kDriver, message);
  return nullptr;
}

struct Dimensions {
  int cells = -1, maxCellVertices = -1, vertices = -1, volumes = -1, layerFaces = -1, time = -1;
  size_t cellCount = 0, vertexCount = 0, volumeCount = 0, layerFaceCount = 0;
};

bool findDimensions(const NetcdfFile &file, Dimensions &d) {
  int *ids[] = {&d.cells, &d.maxCellVertices, &d.vertices, &d.volumes, &d.layerFaces, &d.time};
  // All six must exist; on false the ids found so far stay set while the counts stay 0, so d must
  // not be used.
  for (size_t i = 0; i < 6; ++i)
    if ((*ids[i] = file.dimensionId(kDimensions[i])) < 0) return false;
  d.cellCount = file.dimensionLength(d.cells);
  d.vertexCount = file.dimensionLength(d.vertices);
  d.volumeCount = file.dimensionLength(d.volumes);
  d.layerFaceCount = file.dimensionLength(d.layerFaces);
  return true;
}

// The whole 1D variable `name` on dimension `dimension`, converted to T; false when it is missing
// or shaped otherwise.
template <typename T>
bool readColumn(const NetcdfFile &file, const char *name, int dimension, std::vector<T> &out, std::string &error) {
  const int variable = file.variableId(name);
  if (variable < 0 || file.variableDimensions(variable) != std::vector<int>{dimension}) {
    error = std::string("variable ") + name + " is missing or not laid out on " + file.dimensionName(dimension);
    return false;
  }
  // T picks the read at compile time: a vector of int cannot be passed where a vector of double is
  // wanted, so a plain if would not compile.
  if constexpr (std::is_same_v<T, int>)
    return file.readAllInts(variable, out, error);
  else
    return file.readAllDoubles(variable, out, error);
}

bool readVertices(const NetcdfFile &file, const Dimensions &d, Mesh &mesh, std::string &error) {
  std::vector<double> x, y, z;
  if (!readColumn(file, "node_X", d.vertices, x, error) || !readColumn(file, "node_Y", d.vertices, y, error) ||
      !readColumn(file, "node_Zb", d.vertices, z, error))
    return false;
  mesh.coordinates.resize(3 * d.vertexCount);
  for (size_t i = 0; i < d.vertexCount; ++i) {
    mesh.coordinates[3 * i] = x[i];
    mesh.coordinates[3 * i + 1] = y[i];
    mesh.coordinates[3 * i + 2] = z[i];
  }
  return true;
}

bool readCells(const NetcdfFile &file, const Dimensions &d, Mesh &mesh, std::string &error) {
  std::vector<int> sizes;
  if (!readColumn(file, "cell_Nvert", d.cells, sizes, error)) return false;
  const int nodes = file.variableId("cell_node");
  const size_t slots = file.dimensionLength(d.maxCellVertices);
  if (nodes < 0 || file.variableDimensions(nodes) != std::vector<int>{d.cells, d.maxCellVertices}) {
    error = "variable cell_node is missing or not cells x MaxNumCellVert";
    return false;
  }
  mesh.faceOffsets.reserve(d.cellCount + 1);
  mesh.faceIndices.reserve(d.cellCount * std::min<size_t>(slots, 4));
  // Whole cells per block. The inner maximum avoids a division by zero for an empty dimension, and
  // the outer one keeps the loop advancing when a single cell has more slots than kChunk.
  const size_t cellsPerChunk = std::max<size_t>(1, kChunk / std::max<size_t>(1, slots));
  std::vector<int> block;
  for (size_t first = 0; first < d.cellCount; first += cellsPerChunk) {
    const size_t n = std::min(cellsPerChunk, d.cellCount - first);
    block.resize(n * slots);
    if (!file.readInts(nodes, {first, 0}, {n, slots}, block.data(), error)) return false;
    for (size_t cell = 0; cell < n; ++cell) {
      const int size = sizes[first + cell];
      // Slots past a cell's own count are not looked at, so they may hold anything; a count above
      // the slots would run into the next cell's row.
      if (size < 0 || static_cast<size_t>(size) > slots) {
        error = "cell " + std::to_string(first + cell) + " has " + std::to_string(size) + " vertices";
        return false;
      }
      for (int slot = 0; slot < size; ++slot) {
        const int number = block[cell * slots + static_cast<size_t>(slot)];  // 1-based
        if (number < 1 || static_cast<size_t>(number) > d.vertexCount) {
          error = "cell " + std::to_string(first + cell) + " refers to a vertex the mesh does not have";
          return false;
        }
        mesh.faceIndices.push_back(number - 1);
      }
      // The end of this cell in faceIndices: cells of 3 and 4 vertices append 3 and then 7.
      mesh.faceOffsets.push_back(static_cast<int>(mesh.faceIndices.size()));
    }
  }
  // The width of the table is taken, which may be more than the largest cell in use.
  mesh.faceVerticesMaximumCount = static_cast<int>(slots);
  return true;
}

std::string projectionBeside(const std::string &path) {
  std::string prj = path;
  // run.nc looks for run.prj; a name without that ending is kept whole, so run.dat looks for
  // run.dat.prj. If no text can be read, the projection is empty.
  if (endsWith(prj, ".nc")) prj.resize(prj.size() - 3);
  const std::optional<std::string> text = readFileContents(prj + ".prj");
  return text ? std::string(trim(*text)) : std::string();
}

// The values of a time step with the cells' wet/dry status at that step and, for data on
// volumes, the layer faces' levels.
class TuflowFvValueSource final : public ValueSource {
 public:
  // layout is copied into values_, not moved, because file_ is taken from it afterwards.
  TuflowFvValueSource(std::shared_ptr<const CfSourceLayout> layout, size_t step, int status, int layerFaces)
      : values_(layout, step), file_(layout->file), step_(step), status_(status), layerFaces_(layerFaces) {}

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override {
    return values_.readValues(first, count, out, message);
  }
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const override {
    // Flags are stored one per cell, whatever the data lies on, and a nonzero status counts as
    // active.
    if (!file_->readInts(status_, {step_, first}, {1, count}, out, message)) return false;
    for (size_t i = 0; i < count; ++i) out[i] = out[i] != 0 ? 1 : 0;
    return true;
  }
  // first and count run over the layer faces of the whole mesh, not over volumes.
  bool readLevelValues(size_t first, size_t count, double *out, std::string &message) const override {
    return file_->readDoubles(layerFaces_, {step_, first}, {1, count}, out, message);
  }

 private:
  CfValueSource values_;
  std::shared_ptr<const NetcdfFile> file_;
  size_t step_;
  int status_;
  int layerFaces_;
};

struct FoundVariable {
  CfVariable layout;
  MDAL_DataLocation location = DataOnFaces;
  std::string units;
};

struct PendingGroup {
  std::optional<FoundVariable> x, y;  // x holds a scalar's variable
  // Set once an x_ or y_ name was seen; the group still becomes a vector only if both halves are
  // there.
  bool vector = false;
};

// "maximum value of x_velocity" → ("velocity/Maximums", x component).
std::string groupName(std::string name, int &component) {
  static const std::pair<const char *, const char *> kStatistics[] = {
      {"time at maximum value of ", "/Time at Maximums"},
      {"time at minimum value of ", "/Time at Minimums"},
      {"maximum value of ", "/Maximums"},
      {"minimum value of ", "/Minimums"}};
  std::string suffix;
  for (const auto &[prefix, ending] : kStatistics) {
    if (startsWith(name, prefix)) {
      name.erase(0, std::char_traits<char>::length(prefix));
      suffix = ending;
      break;
    }
  }
  component = 0;
  // The component shows at the front only after the statistic's words are gone. Names without x_
  // or y_ pass with component 0.
  if (startsWith(name, "x_")) component = 1;
  if (startsWith(name, "y_")) component = 2;
  if (component != 0) name.erase(0, 2);
  return name + suffix;
}

// The vertical structure every volume dataset shares (the levels themselves change per step).
struct Layers {
  // Per cell: the number of layers, and the 0-based index of its first volume once readLayers has
  // converted idx3.
  std::vector<int> levelCounts, faceToVolume;
  std::shared_ptr<const std::vector<int>> sharedLevelCounts, sharedFirstVolumes;
  int maximumLevels = 0;
  int layerFaces = -1;
};

bool readLayers(const NetcdfFile &file, const Dimensions &d, Layers &layers, std::string &error) {
  if (!readColumn(file, "NL", d.cells, layers.levelCounts, error) ||
      !readColumn(file, "idx3", d.cells, layers.faceToVolume, error))
    return false;
  size_t total = 0;
  for (size_t i = 0; i < d.cellCount; ++i) {
    const int levels = layers.levelCounts[i];
    const int firstVolume = layers.faceToVolume[i] - 1;
    // idx3 is 1-based: a cell with idx3 5 and 3 layers owns volumes 4 to 6 and needs a volumeCount
    // of at least 7. The sum is done in size_t so that it cannot overflow int.
    if (levels < 0 || firstVolume < 0 ||
        static_cast<size_t>(firstVolume) + static_cast<size_t>(levels) > d.volumeCount) {
      error = "cell " + std::to_string(i) + " has layers outside the volumes";
      return false;
    }
    layers.faceToVolume[i] = firstVolume;
    layers.maximumLevels = std::max(layers.maximumLevels, levels);
    total += static_cast<size_t>(levels);
  }
  // Copied after the loop, so the shared arrays hold the 0-based volumes; the volume datasets all
  // point to the same two.
  layers.sharedLevelCounts = std::make_shared<const std::vector<int>>(layers.levelCounts);
  layers.sharedFirstVolumes = std::make_shared<const std::vector<int>>(layers.faceToVolume);
  layers.layerFaces = file.variableId("layerface_Z");
  // A cell with n layers has n + 1 faces, so 2 cells with 3 and 2 layers need 2 + 5 = 7 faces in
  // total.
  if (layers.layerFaces < 0 || file.variableDimensions(layers.layerFaces) != std::vector<int>{d.time, d.layerFaces} ||
      d.layerFaceCount != d.cellCount + total) {
    error = "layerface_Z does not give levels + 1 faces per cell";
    return false;
  }
  return true;
}

bool addGroups(const std::shared_ptr<const NetcdfFile> &file, const Dimensions &d, const std::string &path, Mesh &mesh,
               std::string &error) {
  DateTime fallback = DateTime::fromGregorian(1990, 1, 1);
  const CfTimeAxis time = readCfTimeAxis(*file, d.time, "ResTime", fallback);
  const int status = file->variableId("stat");
  const bool hasStatus = status >= 0 && file->variableDimensions(status) == std::vector<int>{d.time, d.cells};

  // Keyed by the final name so that x and y halves meet; being a map, it hands groups to the mesh
  // in name order, not file order.
  std::map<std::string, PendingGroup> pending;
  const int count = file->variableCount();
  for (int variable = 0; variable < count; ++variable) {
    const std::string name = file->variableName(variable);
    if (std::find(std::begin(kStructural), std::end(kStructural), name) != std::end(kStructural)) continue;
    const std::vector<int> dimensions = file->variableDimensions(variable);
    FoundVariable found;
    found.layout.id = variable;
    found.layout.hasTime = dimensions.size() == 2 && dimensions[0] == d.time;
    const int element = dimensions.empty() ? -1 : dimensions.back();
    // Keeps variables on one element dimension, with or without time in front; scalars, columns on
    // time alone and higher dimensions are left out.
    if ((dimensions.size() != 1 && !found.layout.hasTime) || element == d.time) continue;
    if (element == d.cells)
      found.location = DataOnFaces;
    else if (element == d.volumes)
      found.location = DataOnVolumes;
    else if (element == d.vertices)
      found.location = DataOnVertices;
    else
      continue;
    found.units = file->textAttribute(variable, "units").value_or("");
    std::string longName = file->textAttribute(variable, "long_name").value_or("");
    if (longName.empty() || longName == "??????") longName = name;
    int component = 0;
    PendingGroup &group = pending[groupName(longName, component)];
    if (component == 2) {
      // The first variable to claim a slot keeps it, here and for x below; a later one with the
      // same name is ignored.
      if (!group.y) group.y = found;
      group.vector = true;
    } else if (!group.x) {
      group.x = found;
      group.vector = group.vector || component == 1;
    }
  }

  Layers layers;
  bool layersRead = false;
  for (auto &[name, group] : pending) {
    // A lone y component moves into x; y is then empty, so y_velocity alone becomes a scalar named
    // velocity.
    if (!group.x) std::swap(group.x, group.y);
    const bool vector = group.vector && group.y.has_value();
    const FoundVariable &first = *group.x;
    const bool onVolumes = first.location == DataOnVolumes;
    // Layers are read once, at the first volume group, so a file with no volume data need not
    // carry NL, idx3 or layerface_Z.
    if (onVolumes && !layersRead) {
      if (!readLayers(*file, d, layers, error)) return false;
      layersRead = true;
    }
    auto layout = std::make_shared<CfSourceLayout>();
    layout->file = file;
    layout->kind = vector ? CfVectorKind::Cartesian : CfVectorKind::Scalar;
    layout->first = first.layout;
    if (vector) layout->second = group.y->layout;
    const size_t elements = onVolumes ? d.volumeCount : mesh.elementCount(first.location);
    layout->elementCount = elements;

    auto datasetGroup = std::make_unique<DatasetGroup>(&mesh, kDriver, path, name, first.location, !vector);
    datasetGroup->metadata.set("units", first.units);
    datasetGroup->referenceTime = time.referenceTime;
    const bool temporal = first.layout.hasTime;
    const size_t steps = temporal ? time.milliseconds.size() : 1;
    for (size_t step = 0; step < steps; ++step) {
      // A static variable gives one dataset at time 0 and carries no flags, as stat has a row per
      // time step.
      const bool flagged = temporal && hasStatus;
      auto dataset = std::make_unique<SourcedDataset>(
          datasetGroup.get(), std::make_unique<TuflowFvValueSource>(layout, step, status, layers.layerFaces),
          elements * (vector ? 2 : 1), flagged ? d.cellCount : 0);
      dataset->timeMs = temporal ? time.milliseconds[step] : 0;
      if (onVolumes) {
        dataset->shareVerticalStructure(layers.sharedLevelCounts, layers.sharedFirstVolumes);
        dataset->setLevelValueCount(d.layerFaceCount);
        dataset->volumeCount = static_cast<int>(d.volumeCount);
        dataset->maximumLevelCount = layers.maximumLevels;
      }
      dataset->computeStatistics();
      datasetGroup->addDataset(std::move(dataset));
    }
    datasetGroup->computeStatistics();
    mesh.addGroup(std::move(datasetGroup));
  }
  return true;
}

}  // namespace

bool canReadTuflowFv(const std::string &path) {
  // The name check can end the probe before the file is opened; findDimensions then confirms all
  // six.
  if (!NetcdfFile::mayHaveDimensions(path, {std::begin(kDimensions), std::end(kDimensions)})) return false;
  std::string error;
  std::unique_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  Dimensions d;
  return file && findDimensions(*file, d);
}

std::unique_ptr<Mesh> readTuflowFvMesh(const std::string &path) {
  resetStatus();
  std::string error;
  std::shared_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  if (!file) return fail(Err_UnknownFormat, "Could not open file " + path);
  Dimensions d;
  if (!findDimensions(*file, d)) return fail(Err_UnknownFormat, path + " lacks the TUFLOW FV dimensions");
  // Offsets and vertex indices are int: with fewer than 268435455 cells, even 8 vertices each keep
  // the offsets under INT32_MAX.
  if (d.cellCount >= static_cast<size_t>(INT32_MAX) / 8 || d.vertexCount >= static_cast<size_t>(INT32_MAX))
    return fail(Err_InvalidData, "mesh too large");

  auto mesh = std::make_unique<Mesh>(kDriver);
  mesh->uri = path;
  if (!readVertices(*file, d, *mesh, error)) return fail(Err_UnknownFormat, error);
  if (!readCells(*file, d, *mesh, error)) return fail(Err_InvalidData, error);
  mesh->projection = projectionBeside(path);
  mesh->addBedElevationGroup(buildMeshUri(kDriver, path));
  // Comes after vertices and cells, since the groups are sized by the mesh's element counts.
  if (!addGroups(file, d, path, *mesh, error)) return fail(Err_InvalidData, error);
  return mesh;
}

}  // namespace mdal
