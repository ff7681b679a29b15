/*
 * Loads one mesh of a UGRID netCDF file: vertices, then faces or edges, the projection, the bed
 * elevation and the groups on the time dimension. readUgridMesh runs these steps in that order
 * because connectivity is checked against the vertex count that the coordinates set. Stored
 * indices pass through SlotRule, which makes them zero-based and rejects those out of range. The
 * reading helpers return false with an error text, which readUgridMesh turns into a recorded
 * status. canReadUgrid and ugridMeshUris inspect a file without building a mesh.
 */
#include "drivers/ugrid/ugrid_reader.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <type_traits>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/cf_groups.hpp"
#include "drivers/ugrid/ugrid_topology.hpp"
#include "io/netcdf_file.hpp"
#include "util/text.hpp"
#include "util/uri.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "Ugrid";
// Coordinates and connectivity are read this many items at a time, so reading a large mesh
// needs little memory beyond the mesh itself.
constexpr size_t kChunk = size_t{1} << 16;

// Returns shared ownership because the same handle is later passed to addCfGroups. On failure the
// status is already recorded and the caller just checks for null.
std::shared_ptr<NetcdfFile> openFile(const std::string &path) {
  std::string error;
  std::unique_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  if (!file) recordError(Err_UnknownFormat, kDriver, "Could not open file " + path);
  return file;
}

// The nullptr_t result converts to an empty unique_ptr, so a loader can record and return in one
// statement.
std::nullptr_t fail(MDAL_Status status, const std::string &message) {
  recordError(status, kDriver, message);
  return nullptr;
}

std::string textOf(const NetcdfFile &file, int variable, const char *name) {
  return file.textAttribute(variable, name).value_or("");
}

// The node z variable: standard_name "altitude" on this mesh's nodes, else <mesh>_node_z.
int findNodeZ(const NetcdfFile &file, const UgridTopology &topology) {
  const int count = file.variableCount();
  for (int variable = 0; variable < count; ++variable) {
    if (textOf(file, variable, "standard_name") == "altitude" && textOf(file, variable, "mesh") == topology.name &&
        textOf(file, variable, "location") == "node")
      return variable;
  }
  return file.variableId(topology.name + "_node_z");
}

// Reads doubles of a variable on the node dimension into every third slot of `out`.
bool readInterleaved(const NetcdfFile &file, int variable, size_t count, double *out, std::string &error) {
  // The shape is checked before reading because the strided writes below are sized by `count`; a
  // longer variable would run past the coordinates.
  if (file.variableDimensions(variable).size() != 1 || file.elementCount(variable) != count) {
    error = "variable " + file.variableName(variable) + " does not have one value per node";
    return false;
  }
  std::vector<double> chunk(std::min(count, kChunk));
  for (size_t first = 0; first < count; first += kChunk) {
    const size_t n = std::min(kChunk, count - first);
    if (!file.readDoubles(variable, {first}, {n}, chunk.data(), error)) return false;
    // With `out` pointing at y (xyz + 1), node 2 lands in slot 7 of the coordinate array.
    for (size_t i = 0; i < n; ++i) out[3 * (first + i)] = chunk[i];
  }
  return true;
}

bool readVertices(const NetcdfFile &file, const UgridTopology &topology, int zVariable, Mesh &mesh,
                  std::string &error) {
  const size_t count = file.dimensionLength(topology.nodeDimension);
  // The zero fill gives the vertices z = 0 when there is no z variable.
  mesh.coordinates.assign(3 * count, 0.0);
  double *xyz = mesh.coordinates.data();
  if (!readInterleaved(file, file.variableId(topology.nodeX), count, xyz, error) ||
      !readInterleaved(file, file.variableId(topology.nodeY), count, xyz + 1, error))
    return false;
  if (zVariable >= 0 && !readInterleaved(file, zVariable, count, xyz + 2, error)) return false;
  return true;
}

// Connectivity values: ints, or doubles when the file stores them as floating point (some writers
// do, with NaN as the fill value). Slots holding the fill value are unused; the others, minus
// start_index, must name a vertex the mesh has: an index outside would reach every consumer of
// the faces, so such files are refused.
template <typename T>
class SlotRule {
 public:
  SlotRule(double fill, double start, size_t vertexCount) : vertexCount_(vertexCount) {
    if constexpr (std::is_floating_point_v<T>) {
      fill_ = fill;
      start_ = start;
    } else {
      // A fill value that is fractional, NaN or outside int range cannot equal a stored int, so
      // matching is switched off instead of casting it, which would be undefined out of range. A
      // fill of -999 matches; 1e20 does not.
      fillMatches_ = fill == std::floor(fill) && fill >= INT_MIN && fill <= INT_MAX;
      fill_ = fillMatches_ ? static_cast<int>(fill) : 0;
      // The clamp keeps the cast defined and leaves room for subtracting start_ from any int
      // without overflowing 64 bits.
      start_ = static_cast<long long>(std::clamp(start, -1e18, 1e18));
    }
  }

  // NaN counts as unused whatever fill value is declared; it needs its own test because NaN equals
  // nothing, itself included.
  bool unused(T value) const {
    if constexpr (std::is_floating_point_v<T>)
      return std::isnan(value) || value == fill_;
    else
      return fillMatches_ && value == fill_;
  }

  // Whether every value names a vertex (no unused slot): the common block, where no face is
  // smaller than its row, is then checked and converted by branch-free loops.
  bool allVertices(const T *values, size_t count) const {
    bool valid = true;
    for (size_t i = 0; i < count; ++i) {
      if constexpr (std::is_floating_point_v<T>) {
        const double index = values[i] - start_;
        valid &= index >= 0 && index < static_cast<double>(vertexCount_) && values[i] != fill_;
      } else {
        const long long index = static_cast<long long>(values[i]) - start_;
        // The unsigned cast checks both ends at once: with start 1, a stored 0 gives index -1,
        // which becomes a huge number and fails the comparison.
        valid &= static_cast<unsigned long long>(index) < vertexCount_;
        // The fill value is refused even where it would also be a valid index, which sends the
        // block to the slot-by-slot path.
        valid &= !(fillMatches_ && values[i] == fill_);
      }
    }
    return valid;
  }
  // The indices of values allVertices accepted; `out` may be `values` itself.
  void toIndices(const T *values, size_t count, int *out) const {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int>(values[i] - start_);
  }

  // Converts one value and leaves `out` untouched on failure. It does not test for the fill value,
  // so callers with optional slots must ask unused() first.
  bool vertex(T value, int &out) const {
    if constexpr (std::is_floating_point_v<T>) {
      const double index = value - start_;
      // Written as a negated range test so that NaN, for which both comparisons are false, is
      // refused too.
      if (!(index >= 0 && index < static_cast<double>(vertexCount_))) return false;
      out = static_cast<int>(index);
    } else {
      const long long index = static_cast<long long>(value) - start_;
      if (index < 0 || index >= static_cast<long long>(vertexCount_)) return false;
      out = static_cast<int>(index);
    }
    return true;
  }

 private:
  size_t vertexCount_;
  T fill_{};
  // Wider than int, so subtracting it from an int value does not overflow.
  std::conditional_t<std::is_floating_point_v<T>, double, long long> start_{};
  // Consulted in the integer case; false means no slot counts as unused.
  bool fillMatches_ = true;
};

bool isFloating(const NetcdfFile &file, int variable) {
  const nc_type type = file.variableType(variable);
  return type == NC_FLOAT || type == NC_DOUBLE;
}

// Reads a two-dimensional block into `out`, resized to fit. `start` and `count` need two entries
// in the variable's own dimension order, which may be (face, slot) or (slot, face).
template <typename T>
bool readBlock(const NetcdfFile &file, int variable, const std::vector<size_t> &start, const std::vector<size_t> &count,
               std::vector<T> &out, std::string &error) {
  out.resize(count[0] * count[1]);
  if constexpr (std::is_floating_point_v<T>)
    return file.readDoubles(variable, start, count, out.data(), error);
  else
    return file.readInts(variable, start, count, out.data(), error);
}

// A missing start_index is an error rather than a default of 0. readUgridMesh looks for the word
// "start_index" in this message to choose the status, so the two must change together.
std::optional<double> startIndex(const NetcdfFile &file, int variable, std::string &error) {
  const std::optional<double> start = file.numberAttribute(variable, "start_index");
  if (!start) error = "connectivity " + file.variableName(variable) + " has no start_index";
  return start;
}

// Int rows of (face, slot): read straight into the mesh's index array and turned into indices in
// place, unused slots squeezed out (the write position never passes the read position).
bool readIntRowsInPlace(const NetcdfFile &file, int variable, const SlotRule<int> &rule, size_t faceCount, size_t slots,
                        Mesh &mesh, std::string &error) {
  int *indices = mesh.faceIndices.data();
  size_t used = 0;
  // Whole rows per chunk: 4 slots give 16384 faces. The inner max avoids dividing by zero slots,
  // and the outer one keeps the loop advancing when a row is wider than a chunk.
  const size_t facesPerChunk = std::max<size_t>(1, kChunk / std::max<size_t>(slots, 1));
  for (size_t first = 0; first < faceCount; first += facesPerChunk) {
    const size_t n = std::min(facesPerChunk, faceCount - first);
    int *raw = indices + first * slots;
    if (n * slots > 0 && !file.readInts(variable, {first, 0}, {n, slots}, raw, error)) return false;
    // Converting in place needs the output position to equal the read position. One triangle among
    // the quads of the first chunk leaves `used` at 65535 instead of 65536, and later chunks then
    // take the slot-by-slot path, which also closes the gap.
    if (used == first * slots && rule.allVertices(raw, n * slots)) {
      rule.toIndices(raw, n * slots, raw);
      for (size_t face = 0; face < n; ++face) mesh.faceOffsets[first + face + 1] = static_cast<int>(used += slots);
      continue;
    }
    for (size_t face = 0; face < n; ++face) {
      for (size_t slot = 0; slot < slots; ++slot) {
        // The value is copied out first because indices[used] may be the very slot it came from.
        const int value = raw[face * slots + slot];
        // Tested before the range check, since a fill such as -1 would otherwise be reported as a
        // missing vertex.
        if (rule.unused(value)) continue;
        if (!rule.vertex(value, indices[used])) {
          error = "face " + std::to_string(first + face) + " refers to a vertex the mesh does not have";
          return false;
        }
        ++used;
      }
      // The offset marks where the next face begins: a first row of 1, 2, 3, fill with start_index
      // 1 stores 0, 1, 2 and sets offset 1 to 3.
      mesh.faceOffsets[first + face + 1] = static_cast<int>(used);
    }
  }
  mesh.faceIndices.resize(used);
  return true;
}

template <typename T>
bool readFacesAs(const NetcdfFile &file, const UgridTopology &topology, int variable, double start, Mesh &mesh,
                 std::string &error) {
  // Without a _FillValue attribute, -1 is taken as the mark of an unused slot.
  const SlotRule<T> rule(file.numberAttribute(variable, "_FillValue").value_or(-1), start, mesh.vertexCount());
  const size_t faceCount = file.dimensionLength(topology.faceDimension);
  const size_t slots = file.dimensionLength(topology.maxFaceNodesDimension);
  // Offsets are ints, so the slot total must fit one. Dividing avoids overflowing the product:
  // with 4 slots, up to 536870911 faces pass.
  if (slots > static_cast<size_t>(INT_MAX) || faceCount >= static_cast<size_t>(INT_MAX) ||
      (slots > 0 && faceCount > static_cast<size_t>(INT_MAX) / slots)) {
    error = "face connectivity too large";
    return false;
  }
  // One entry more than there are faces, as face i spans offsets i to i + 1. Entry 0 stays 0 and
  // the loops fill the rest.
  mesh.faceOffsets.resize(faceCount + 1);
  mesh.faceIndices.resize(faceCount * slots);
  // This is the row width in the file, which can exceed the largest face actually found.
  mesh.faceVerticesMaximumCount = static_cast<int>(slots);
  if constexpr (!std::is_floating_point_v<T>) {
    // Int rows match the index array in type and order and can be read straight into it. Doubles
    // and (slot, face) layouts need the separate block used below.
    if (topology.facesFirst) {
      if (!readIntRowsInPlace(file, variable, rule, faceCount, slots, mesh, error)) return false;
      // A lone face with no used slot is dropped: one offset left means zero faces.
      if (mesh.faceCount() == 1 && mesh.faceSize(0) == 0) mesh.faceOffsets.resize(1);
      return true;
    }
  }
  int *indices = mesh.faceIndices.data();
  int used = 0;
  std::vector<T> block;
  const size_t facesPerChunk = std::max<size_t>(1, kChunk / std::max<size_t>(slots, 1));
  for (size_t first = 0; first < faceCount; first += facesPerChunk) {
    const size_t n = std::min(facesPerChunk, faceCount - first);
    // When slots are the first dimension, start and count swap places, so a chunk still covers the
    // same n faces.
    const bool read = topology.facesFirst ? readBlock(file, variable, {first, 0}, {n, slots}, block, error)
                                          : readBlock(file, variable, {0, first}, {slots, n}, block, error);
    if (!read) return false;
    // Limited to face-first blocks because toIndices keeps the input order. Unlike the in-place
    // reader, earlier gaps do not matter here: the input is a separate buffer and the output is
    // appended at `used`.
    if (topology.facesFirst && rule.allVertices(block.data(), n * slots)) {
      rule.toIndices(block.data(), n * slots, indices + used);
      for (size_t face = 0; face < n; ++face) {
        used += static_cast<int>(slots);
        mesh.faceOffsets[first + face + 1] = used;
      }
      continue;
    }
    for (size_t face = 0; face < n; ++face) {
      for (size_t slot = 0; slot < slots; ++slot) {
        // In a slot-first block of 100 faces, slot 2 of face 5 is at 2 * 100 + 5 = 205.
        const T value = topology.facesFirst ? block[face * slots + slot] : block[slot * n + face];
        if (rule.unused(value)) continue;
        if (!rule.vertex(value, indices[used])) {
          error = "face " + std::to_string(first + face) + " refers to a vertex the mesh does not have";
          return false;
        }
        ++used;
      }
      mesh.faceOffsets[first + face + 1] = used;
    }
  }
  mesh.faceIndices.resize(static_cast<size_t>(used));
  if (mesh.faceCount() == 1 && mesh.faceSize(0) == 0) mesh.faceOffsets.resize(1);
  return true;
}

bool readFaces(const NetcdfFile &file, const UgridTopology &topology, Mesh &mesh, std::string &error) {
  const int variable = file.variableId(topology.connectivity);
  const std::optional<double> start = startIndex(file, variable, error);
  if (!start) return false;
  return isFloating(file, variable) ? readFacesAs<double>(file, topology, variable, *start, mesh, error)
                                    : readFacesAs<int>(file, topology, variable, *start, mesh, error);
}

// Reads rows of two vertices, with edge k of a block at 2k and 2k + 1. Both ends are required and
// unused() is not asked, so a fill such as -999 fails the range check under start_index 0 or 1 and
// the file is refused.
template <typename T>
bool readEdgesAs(const NetcdfFile &file, const UgridTopology &topology, int variable, double start, Mesh &mesh,
                 std::string &error) {
  const SlotRule<T> rule(file.numberAttribute(variable, "_FillValue").value_or(-999), start, mesh.vertexCount());
  const size_t edgeCount = file.dimensionLength(topology.edgeDimension);
  mesh.edgeStart.reserve(edgeCount);
  mesh.edgeEnd.reserve(edgeCount);
  std::vector<T> block;
  for (size_t first = 0; first < edgeCount; first += kChunk) {
    const size_t n = std::min(kChunk, edgeCount - first);
    if (!readBlock(file, variable, {first, 0}, {n, 2}, block, error)) return false;
    for (size_t edge = 0; edge < n; ++edge) {
      int from = 0, to = 0;
      if (!rule.vertex(block[2 * edge], from) || !rule.vertex(block[2 * edge + 1], to)) {
        error = "edge " + std::to_string(first + edge) + " refers to a vertex the mesh does not have";
        return false;
      }
      mesh.addEdge(from, to);
    }
  }
  return true;
}

bool readEdges(const NetcdfFile &file, const UgridTopology &topology, Mesh &mesh, std::string &error) {
  const int variable = file.variableId(topology.connectivity);
  const std::optional<double> start = startIndex(file, variable, error);
  if (!start) return false;
  return isFloating(file, variable) ? readEdgesAs<double>(file, topology, variable, *start, mesh, error)
                                    : readEdgesAs<int>(file, topology, variable, *start, mesh, error);
}

// Finds the coordinate system variable through grid_mapping on the node x variable, then through
// two fixed names. Within it, WKT wins over the EPSG_code text, which wins over the numeric epsg
// attribute; an empty result means nothing usable was found.
std::string readProjection(const NetcdfFile &file, const UgridTopology &topology) {
  int crs = -1;
  const std::optional<std::string> mapping = file.textAttribute(file.variableId(topology.nodeX), "grid_mapping");
  if (mapping) crs = file.variableId(*mapping);
  if (crs < 0) crs = file.variableId("projected_coordinate_system");
  if (crs < 0) crs = file.variableId("wgs84");
  if (crs < 0) return "";
  std::string wkt = textOf(file, crs, "wkt");
  if (!wkt.empty()) {
    wkt.erase(std::remove(wkt.begin(), wkt.end(), '\n'), wkt.end());
    return wkt;
  }
  const std::string code = textOf(file, crs, "EPSG_code");
  if (!code.empty()) return code;
  const std::optional<double> epsg = file.numberAttribute(crs, "epsg");
  // Zero counts as no code. The integer cast keeps decimals out of the text, so 4326.0 gives
  // EPSG:4326.
  if (epsg && *epsg != 0) return "EPSG:" + std::to_string(static_cast<long long>(*epsg));
  return "";
}

// Variables that describe the meshes rather than hold results.
std::set<std::string> structuralVariables(const NetcdfFile &file) {
  std::set<std::string> names{"projected_coordinate_system", "time", "timestep"};
  static const char *const kListingAttributes[] = {
      "node_coordinates",       "edge_coordinates",          "face_coordinates",       "volume_coordinates",
      "face_node_connectivity", "edge_node_connectivity",    "face_edge_connectivity", "face_face_connectivity",
      "edge_face_connectivity", "boundary_node_connectivity"};
  for (const std::string &mesh : ugridMeshNames(file)) {
    names.insert(mesh);
    names.insert(mesh + "_node_z");
    const int topology = file.variableId(mesh);
    for (const char *attribute : kListingAttributes) {
      std::vector<std::string_view> pieces;
      // `listed` must outlive `pieces`, whose views point into its characters.
      const std::string listed = textOf(file, topology, attribute);
      splitTokens(listed, pieces, " ");
      for (std::string_view piece : pieces) {
        const std::string name(piece);
        names.insert(name);
        // A coordinate variable may name a bounds variable holding cell corners; it is excluded as
        // well, or it could be taken for results.
        const std::string bounds = textOf(file, file.variableId(name), "bounds");
        if (!bounds.empty()) names.insert(bounds);
      }
    }
  }
  return names;
}

}  // namespace

// Checks for the cf_role attribute before opening the file in full, then requires a topology that
// parses. Error text and status stay local, so a refusal here records nothing itself.
bool canReadUgrid(const std::string &path) {
  if (!NetcdfFile::mayHaveVariableAttribute(path, "cf_role")) return false;
  std::string error;
  std::unique_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  if (!file) return false;
  const std::string mesh = defaultUgridMesh(ugridMeshNames(*file));
  if (mesh.empty()) return false;
  UgridTopology topology;
  MDAL_Status status = MDAL_Status::None;
  return parseUgridTopology(*file, mesh, topology, status, error);
}

std::string ugridMeshUris(const std::string &path) {
  std::shared_ptr<NetcdfFile> file = openFile(path);
  if (!file) return "";
  std::string uris;
  for (const std::string &name : ugridMeshNames(*file)) {
    // Skips just the exact name "network"; other names containing it are still listed. If no name
    // remains, the result is one URI without a mesh name.
    if (name == "network") continue;
    uris += (uris.empty() ? "" : ";;") + buildMeshUri(kDriver, path, name);
  }
  return uris.empty() ? buildMeshUri(kDriver, path) : uris;
}

// An empty mesh name selects the default mesh, while a given one must exist in the file. Returns
// null with a recorded status on failure.
std::unique_ptr<Mesh> readUgridMesh(const std::string &path, const std::string &meshName) {
  resetStatus();
  std::shared_ptr<NetcdfFile> file = openFile(path);
  if (!file) return nullptr;
  const std::vector<std::string> names = ugridMeshNames(*file);
  if (names.empty()) return fail(Err_UnknownFormat, "no mesh topology in " + path);
  const std::string chosen = meshName.empty() ? defaultUgridMesh(names) : meshName;
  if (std::find(names.begin(), names.end(), chosen) == names.end())
    return fail(Err_InvalidData, "No such mesh with name: " + chosen);

  UgridTopology topology;
  MDAL_Status status = MDAL_Status::None;
  std::string error;
  if (!parseUgridTopology(*file, chosen, topology, status, error)) return fail(status, error);

  auto mesh = std::make_unique<Mesh>(kDriver);
  mesh->uri = path;
  const int zVariable = findNodeZ(*file, topology);
  if (!readVertices(*file, topology, zVariable, *mesh, error)) return fail(Err_UnknownFormat, error);
  // Writers mark an empty mesh with one vertex at (-999, -999, -999).
  const double *xyz = mesh->coordinates.data();
  // Must run before the connectivity is read: with the vertex count at 0, readFaces accepts
  // nothing but unused slots. The count is tested first because xyz may not be dereferenced when
  // there are no vertices.
  if (mesh->vertexCount() == 1 && xyz[0] == -999 && xyz[1] == -999 && xyz[2] == -999) mesh->coordinates.clear();

  const bool built = topology.dimensionality == 2 ? readFaces(*file, topology, *mesh, error)
                                                  : readEdges(*file, topology, *mesh, error);
  // The status is chosen from the message: a missing start_index is a format error, other
  // connectivity failures are invalid data.
  if (!built) return fail(error.find("start_index") != std::string::npos ? Err_UnknownFormat : Err_InvalidData, error);
  mesh->projection = readProjection(*file, topology);

  if (zVariable >= 0 && mesh->vertexCount() > 0) mesh->addBedElevationGroup(buildMeshUri(kDriver, path, meshName));

  const int timeDimension = file->dimensionId("time");
  // Without vertices or a time dimension no groups are looked for, and the mesh still loads.
  if (timeDimension >= 0 && mesh->vertexCount() > 0) {
    CfGroupsRequest request;
    request.driverName = kDriver;
    request.uri = path;
    request.elements.push_back({topology.nodeDimension, DataOnVertices, nullptr});
    // Results on nodes are accepted for both kinds of mesh; the second element kind follows the
    // connectivity that was read.
    if (topology.dimensionality == 2)
      request.elements.push_back({topology.faceDimension, DataOnFaces, nullptr});
    else
      request.elements.push_back({topology.edgeDimension, DataOnEdges, nullptr});
    request.timeDimension = timeDimension;
    const std::set<std::string> structural = structuralVariables(*file);
    const bool network = chosen.find("network") != std::string::npos;
    // Captures locals by reference, so it may be called only while this block is running. For a
    // mesh with "network" in its name, variables containing that word are skipped too.
    request.ignored = [&](const std::string &name) {
      return structural.count(name) > 0 || (network && name.find("network") != std::string::npos);
    };
    if (!addCfGroups(file, request, *mesh, error)) return fail(Err_InvalidData, error);
  }

  // Warnings come after the last step that can fail, so they accompany a mesh that is returned.
  if (topology.tooManyCoordinates)
    recordWarning(Warn_InvalidElements, kDriver, "mesh " + chosen + " has more than 3 node coordinates");
  if (meshName.empty() && names.size() > 1)
    recordWarning(Warn_MultipleMeshesInFile, kDriver, "Found multiple meshes in file, working with: " + chosen);
  return mesh;
}

}  // namespace mdal
