#include "drivers/ugrid/ugrid_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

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

std::shared_ptr<NetcdfFile> openFile(const std::string &path) {
  std::string error;
  std::unique_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  if (!file) recordError(Err_UnknownFormat, kDriver, "Could not open file " + path);
  return file;
}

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
  if (file.variableDimensions(variable).size() != 1 || file.elementCount(variable) != count) {
    error = "variable " + file.variableName(variable) + " does not have one value per node";
    return false;
  }
  std::vector<double> chunk(std::min(count, kChunk));
  for (size_t first = 0; first < count; first += kChunk) {
    const size_t n = std::min(kChunk, count - first);
    if (!file.readDoubles(variable, {first}, {n}, chunk.data(), error)) return false;
    for (size_t i = 0; i < n; ++i) out[3 * (first + i)] = chunk[i];
  }
  return true;
}

bool readVertices(const NetcdfFile &file, const UgridTopology &topology, int zVariable, Mesh &mesh,
                  std::string &error) {
  const size_t count = file.dimensionLength(topology.nodeDimension);
  mesh.coordinates.assign(3 * count, 0.0);
  double *xyz = mesh.coordinates.data();
  if (!readInterleaved(file, file.variableId(topology.nodeX), count, xyz, error) ||
      !readInterleaved(file, file.variableId(topology.nodeY), count, xyz + 1, error))
    return false;
  if (zVariable >= 0 && !readInterleaved(file, zVariable, count, xyz + 2, error)) return false;
  return true;
}

// Connectivity is read as doubles when stored as floating point (some writers do, with NaN as the
// fill value), as ints otherwise.
class ConnectivityReader {
 public:
  ConnectivityReader(const NetcdfFile &file, int variable)
      : file_(file), variable_(variable),
        floating_(file.variableType(variable) == NC_FLOAT || file.variableType(variable) == NC_DOUBLE) {}

  // Values [start, start + count) of the 2D variable, as doubles.
  bool read(const std::vector<size_t> &start, const std::vector<size_t> &count, std::vector<double> &out,
            std::string &error) {
    const size_t n = count[0] * count[1];
    out.resize(n);
    if (floating_) return file_.readDoubles(variable_, start, count, out.data(), error);
    ints_.resize(n);
    if (!file_.readInts(variable_, start, count, ints_.data(), error)) return false;
    std::copy(ints_.begin(), ints_.end(), out.begin());
    return true;
  }

 private:
  const NetcdfFile &file_;
  int variable_;
  bool floating_;
  std::vector<int> ints_;
};

struct IndexRule {
  double fill;
  double start;
  size_t vertexCount;
};

std::optional<IndexRule> indexRule(const NetcdfFile &file, int variable, size_t vertexCount, double defaultFill,
                                   std::string &error) {
  const std::optional<double> start = file.numberAttribute(variable, "start_index");
  if (!start) {
    error = "connectivity " + file.variableName(variable) + " has no start_index";
    return std::nullopt;
  }
  return IndexRule{file.numberAttribute(variable, "_FillValue").value_or(defaultFill), *start, vertexCount};
}

// The vertex index a connectivity value stands for; false when it points outside the vertices
// (refused: an index the mesh does not have would reach every consumer of the faces).
bool toVertex(double value, const IndexRule &rule, int &vertex) {
  const double index = value - rule.start;
  if (!(index >= 0 && index < static_cast<double>(rule.vertexCount))) return false;
  vertex = static_cast<int>(index);
  return true;
}

bool readFaces(const NetcdfFile &file, const UgridTopology &topology, Mesh &mesh, std::string &error) {
  const int variable = file.variableId(topology.connectivity);
  const std::optional<IndexRule> rule = indexRule(file, variable, mesh.vertexCount(), -1, error);
  if (!rule) return false;
  const size_t faceCount = file.dimensionLength(topology.faceDimension);
  const size_t slots = file.dimensionLength(topology.maxFaceNodesDimension);
  if (slots > static_cast<size_t>(std::numeric_limits<int>::max()) || faceCount >= static_cast<size_t>(INT32_MAX)) {
    error = "face connectivity too large";
    return false;
  }
  mesh.faceOffsets.reserve(faceCount + 1);
  mesh.faceIndices.reserve(std::min(faceCount * slots, size_t{1} << 28));
  ConnectivityReader reader(file, variable);
  std::vector<double> block;
  const size_t facesPerChunk = std::max<size_t>(1, kChunk / std::max<size_t>(slots, 1));
  for (size_t first = 0; first < faceCount; first += facesPerChunk) {
    const size_t n = std::min(facesPerChunk, faceCount - first);
    const bool read = topology.facesFirst ? reader.read({first, 0}, {n, slots}, block, error)
                                          : reader.read({0, first}, {slots, n}, block, error);
    if (!read) return false;
    for (size_t face = 0; face < n; ++face) {
      for (size_t slot = 0; slot < slots; ++slot) {
        const double value = topology.facesFirst ? block[face * slots + slot] : block[slot * n + face];
        if (std::isnan(value) || value == rule->fill) continue;
        int vertex = 0;
        if (!toVertex(value, *rule, vertex)) {
          error = "face " + std::to_string(first + face) + " refers to a vertex the mesh does not have";
          return false;
        }
        mesh.faceIndices.push_back(vertex);
      }
      mesh.faceOffsets.push_back(static_cast<int>(mesh.faceIndices.size()));
    }
  }
  if (mesh.faceCount() == 1 && mesh.faceSize(0) == 0) mesh.faceOffsets.resize(1);
  mesh.faceVerticesMaximumCount = static_cast<int>(slots);
  return true;
}

bool readEdges(const NetcdfFile &file, const UgridTopology &topology, Mesh &mesh, std::string &error) {
  const int variable = file.variableId(topology.connectivity);
  const std::optional<IndexRule> rule = indexRule(file, variable, mesh.vertexCount(), -999, error);
  if (!rule) return false;
  const size_t edgeCount = file.dimensionLength(topology.edgeDimension);
  mesh.edgeStart.reserve(edgeCount);
  mesh.edgeEnd.reserve(edgeCount);
  ConnectivityReader reader(file, variable);
  std::vector<double> block;
  for (size_t first = 0; first < edgeCount; first += kChunk) {
    const size_t n = std::min(kChunk, edgeCount - first);
    if (!reader.read({first, 0}, {n, 2}, block, error)) return false;
    for (size_t edge = 0; edge < n; ++edge) {
      int start = 0, end = 0;
      if (!toVertex(block[2 * edge], *rule, start) || !toVertex(block[2 * edge + 1], *rule, end)) {
        error = "edge " + std::to_string(first + edge) + " refers to a vertex the mesh does not have";
        return false;
      }
      mesh.addEdge(start, end);
    }
  }
  return true;
}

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
  if (epsg && *epsg != 0) return "EPSG:" + std::to_string(static_cast<long long>(*epsg));
  return "";
}

// Variables that describe the meshes rather than hold results.
std::set<std::string> structuralVariables(const NetcdfFile &file) {
  std::set<std::string> names{"projected_coordinate_system", "time", "timestep"};
  static const char *const kListingAttributes[] = {
      "node_coordinates",      "edge_coordinates",       "face_coordinates",       "volume_coordinates",
      "face_node_connectivity", "edge_node_connectivity", "face_edge_connectivity", "face_face_connectivity",
      "edge_face_connectivity", "boundary_node_connectivity"};
  for (const std::string &mesh : ugridMeshNames(file)) {
    names.insert(mesh);
    names.insert(mesh + "_node_z");
    const int topology = file.variableId(mesh);
    for (const char *attribute : kListingAttributes) {
      std::vector<std::string_view> pieces;
      const std::string listed = textOf(file, topology, attribute);
      splitTokens(listed, pieces, " ");
      for (std::string_view piece : pieces) {
        const std::string name(piece);
        names.insert(name);
        const std::string bounds = textOf(file, file.variableId(name), "bounds");
        if (!bounds.empty()) names.insert(bounds);
      }
    }
  }
  return names;
}

}  // namespace

bool canReadUgrid(const std::string &path) {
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
    if (name == "network") continue;
    uris += (uris.empty() ? "" : ";;") + buildMeshUri(kDriver, path, name);
  }
  return uris.empty() ? buildMeshUri(kDriver, path) : uris;
}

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
  if (mesh->vertexCount() == 1 && xyz[0] == -999 && xyz[1] == -999 && xyz[2] == -999) mesh->coordinates.clear();

  const bool built = topology.dimensionality == 2 ? readFaces(*file, topology, *mesh, error)
                                                  : readEdges(*file, topology, *mesh, error);
  if (!built) return fail(error.find("start_index") != std::string::npos ? Err_UnknownFormat : Err_InvalidData, error);
  mesh->projection = readProjection(*file, topology);

  if (zVariable >= 0 && mesh->vertexCount() > 0) mesh->addBedElevationGroup(buildMeshUri(kDriver, path, meshName));

  const int timeDimension = file->dimensionId("time");
  if (timeDimension >= 0 && mesh->vertexCount() > 0) {
    CfGroupsRequest request;
    request.driverName = kDriver;
    request.uri = path;
    request.elements.push_back({topology.nodeDimension, DataOnVertices, nullptr});
    if (topology.dimensionality == 2) request.elements.push_back({topology.faceDimension, DataOnFaces, nullptr});
    else request.elements.push_back({topology.edgeDimension, DataOnEdges, nullptr});
    request.timeDimension = timeDimension;
    const std::set<std::string> structural = structuralVariables(*file);
    const bool network = chosen.find("network") != std::string::npos;
    request.ignored = [&](const std::string &name) {
      return structural.count(name) > 0 || (network && name.find("network") != std::string::npos);
    };
    if (!addCfGroups(file, request, *mesh, error)) return fail(Err_InvalidData, error);
  }

  if (topology.tooManyCoordinates)
    recordWarning(Warn_InvalidElements, kDriver, "mesh " + chosen + " has more than 3 node coordinates");
  if (meshName.empty() && names.size() > 1)
    recordWarning(Warn_MultipleMeshesInFile, kDriver, "Found multiple meshes in file, working with: " + chosen);
  return mesh;
}

}  // namespace mdal
