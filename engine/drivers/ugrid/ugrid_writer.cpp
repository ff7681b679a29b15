/*
 * Writes a mesh as UGRID netCDF in two phases: defineMesh declares the dimensions, variables and
 * attributes, endDefine closes that phase, then writeVertices, writeFaces and writeEdges send the
 * values in chunks. The variable ids travel from the first phase to the second in MeshVariables.
 * All these calls go through one Writer, so writeUgridMesh needs to look for an error only once,
 * at the end. The target comes from NetcdfReplacement, and its commit is called last and only when
 * no step failed.
 */
#include "drivers/ugrid/ugrid_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/ugrid/ugrid_names.hpp"
#include "io/netcdf_replacement.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "Ugrid";
// Bounds the buffers of the write loops: 65536 coordinates, connectivity slots or edges at a time,
// however large the mesh.
constexpr size_t kChunk = size_t{1} << 16;
// Stands for the single vertex of an empty mesh, and for a NaN z, whose variable declares it as
// _FillValue.
constexpr double kEmptyMeshMarker = -999.0;
// Pads the rows of faces with fewer vertices than the widest one; declared as _FillValue of the
// face table.
constexpr int kUnusedSlot = -999;

std::string localTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The text takes 24 characters for a four-digit year, as in 2024-01-02T03:04:05+0100, so it fits
  // with its terminator.
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

// Defines and writes in order, keeping the first library error; every later step is skipped.
class Writer {
 public:
  explicit Writer(NetcdfFile &file) : file_(file) {}

  // The error text is also the failure flag: a step counts as failed once it has left a text here.
  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }

  // Gives -1 once a step has failed. Callers may pass that id on unchecked, since the calls that
  // would use it are skipped too.
  int dimension(const std::string &name, size_t length) {
    return ok() ? file_.defineDimension(name, length, error_) : -1;
  }
  int variable(const std::string &name, nc_type type, const std::vector<int> &dimensions) {
    return ok() ? file_.defineVariable(name, type, dimensions, error_) : -1;
  }
  void text(int variable, const std::string &name, const std::string &value) {
    if (ok()) file_.putText(variable, name, value, error_);
  }
  void integer(int variable, const std::string &name, int value) {
    if (ok()) file_.putInt(variable, name, value, error_);
  }
  void real(int variable, const std::string &name, double value) {
    if (ok()) file_.putDouble(variable, name, value, error_);
  }
  void skipPrefill() {
    if (ok()) file_.skipPrefill(error_);
  }
  void endDefine() {
    if (ok()) file_.endDefine(error_);
  }
  void doubles(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count, const double *values) {
    if (ok()) file_.writeDoubles(variable, start, count, values, error_);
  }
  void ints(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count, const int *values) {
    if (ok()) file_.writeInts(variable, start, count, values, error_);
  }

 private:
  // Not owned: the file must outlive the writer.
  NetcdfFile &file_;
  std::string error_;
};

// Ids handed from defineMesh to the write functions. An id still at -1 means the variable was not
// defined, which is how writeFaces and writeEdges know to do nothing.
struct MeshVariables {
  int nodeX = -1, nodeY = -1, nodeZ = -1, faceNodes = -1, edgeNodes = -1, crs = -1, topology = -1;
};

void defineProjection(Writer &out, int crs, const std::string &projection) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // "EPSG:4326" gives the number 4326 from offset 5 and keeps the whole text as EPSG_code; any
  // other non-empty text is stored as WKT.
  if (projection.rfind("EPSG:", 0) == 0) {
    out.integer(crs, "epsg", std::atoi(projection.c_str() + 5));
    out.text(crs, "EPSG_code", projection);
  } else if (!projection.empty()) {
    out.text(crs, "wkt", projection);
  } else {
    // No CRS: an unknown code, and no code text a reader would take for one.
    out.integer(crs, "epsg", 0);
  }
}

MeshVariables defineMesh(Writer &out, const UgridNames &names, const Mesh &mesh) {
  // Lengths are raised to at least 1 because netCDF takes a dimension of length 0 as the unlimited
  // one. The write functions fill the extra vertex or face row of an empty mesh with markers.
  const size_t vertices = std::max<size_t>(1, mesh.vertexCount());
  // Only a mesh with edges and no faces is 1D; one with neither is written as an empty 2D mesh.
  const bool oneDimensional = mesh.faceCount() == 0 && mesh.edgeCount() > 0;
  const int node = out.dimension(names.nodeDimension, vertices);
  int face = -1, maxFaceNodes = -1;
  if (!oneDimensional) {
    face = out.dimension(names.faceDimension, std::max<size_t>(1, mesh.faceCount()));
    maxFaceNodes =
        out.dimension(names.maxFaceNodesDimension, static_cast<size_t>(std::max(1, mesh.faceVerticesMaximumCount)));
  }
  // Defined even without edges, because the edge_dimension attribute below names it in either
  // case. The variable and the "Two" dimension exist only when there are edges.
  const int edge = out.dimension(names.edgeDimension, std::max<size_t>(1, mesh.edgeCount()));
  const int two = mesh.edgeCount() > 0 ? out.dimension("Two", 2) : -1;

  MeshVariables v;
  v.topology = out.variable(names.mesh, NC_INT, {});
  out.text(v.topology, "cf_role", "mesh_topology");
  out.text(v.topology, "long_name", oneDimensional ? "Topology data of 1D network" : "Topology data of 2D network");
  out.integer(v.topology, "topology_dimension", oneDimensional ? 1 : 2);
  out.text(v.topology, "node_coordinates", names.nodeX + " " + names.nodeY);
  out.text(v.topology, "node_dimension", names.nodeDimension);
  out.text(v.topology, "edge_dimension", names.edgeDimension);
  if (!oneDimensional) {
    out.text(v.topology, "max_face_nodes_dimension", names.maxFaceNodesDimension);
    out.text(v.topology, "face_node_connectivity", names.faceNodes);
    out.text(v.topology, "face_dimension", names.faceDimension);
  }
  if (mesh.edgeCount() > 0) out.text(v.topology, "edge_node_connectivity", names.edgeNodes);

  const char *axes[] = {"x", "y"};
  // Pointers into v, so that one loop can define both coordinate variables and store their ids.
  int *coordinateIds[] = {&v.nodeX, &v.nodeY};
  const std::string *coordinateNames[] = {&names.nodeX, &names.nodeY};
  for (int axis = 0; axis < 2; ++axis) {
    const int id = *coordinateIds[axis] = out.variable(*coordinateNames[axis], NC_DOUBLE, {node});
    out.text(id, "standard_name", std::string("projection_") + axes[axis] + "_coordinate");
    out.text(id, "long_name", std::string(axes[axis]) + "-coordinate of mesh nodes");
    out.text(id, "mesh", names.mesh);
    out.text(id, "location", "node");
  }
  v.nodeZ = out.variable(names.nodeZ, NC_DOUBLE, {node});
  out.text(v.nodeZ, "mesh", names.mesh);
  out.text(v.nodeZ, "location", "node");
  out.text(v.nodeZ, "coordinates", names.nodeX + " " + names.nodeY);
  out.text(v.nodeZ, "standard_name", "altitude");
  out.text(v.nodeZ, "long_name", "z-coordinate of mesh nodes");
  out.text(v.nodeZ, "grid_mapping", "projected_coordinate_system");
  // netCDF wants _FillValue in the type of its variable: a double here, an integer for the face
  // table.
  out.real(v.nodeZ, "_FillValue", kEmptyMeshMarker);

  if (!oneDimensional) {
    v.faceNodes = out.variable(names.faceNodes, NC_INT, {face, maxFaceNodes});
    out.text(v.faceNodes, "cf_role", "face_node_connectivity");
    out.text(v.faceNodes, "mesh", names.mesh);
    out.text(v.faceNodes, "location", "face");
    out.text(v.faceNodes, "long_name", "Mapping from every face to its corner nodes (counterclockwise)");
    out.integer(v.faceNodes, "start_index", 0);
    out.integer(v.faceNodes, "_FillValue", kUnusedSlot);
  }
  if (mesh.edgeCount() > 0) {
    v.edgeNodes = out.variable(names.edgeNodes, NC_INT, {edge, two});
    out.text(v.edgeNodes, "cf_role", "edge_node_connectivity");
    out.text(v.edgeNodes, "mesh", names.mesh);
    out.text(v.edgeNodes, "location", "edge");
    out.text(v.edgeNodes, "long_name", "Mapping from every edge to the two nodes that it connects");
    out.integer(v.edgeNodes, "start_index", 0);
  }
  v.crs = out.variable("projected_coordinate_system", NC_INT, {});
  defineProjection(out, v.crs, mesh.projection);
  out.text(NC_GLOBAL, "source", "MDAL 1.3.1");
  out.text(NC_GLOBAL, "date_created", localTimestamp());
  out.text(NC_GLOBAL, "Conventions", "CF-1.6 UGRID-1.0");
  return v;
}

void writeVertices(Writer &out, const MeshVariables &v, const Mesh &mesh) {
  const size_t count = mesh.vertexCount();
  // The node dimension has length 1 for an empty mesh, so one marker goes into each of x, y and z.
  if (count == 0) {
    const double marker = kEmptyMeshMarker;
    for (int id : {v.nodeX, v.nodeY, v.nodeZ}) out.doubles(id, {0}, {1}, &marker);
    return;
  }
  std::vector<double> chunk(std::min(count, kChunk));
  const int ids[] = {v.nodeX, v.nodeY, v.nodeZ};
  // The mesh interleaves x, y and z while the file has a variable for each, so every axis takes
  // its own pass: y of vertex 2 is coordinates[3 * 2 + 1], element 7. With 100000 vertices a pass
  // writes 65536 values, then 34464.
  for (int axis = 0; axis < 3; ++axis) {
    for (size_t first = 0; first < count && out.ok(); first += kChunk) {
      const size_t n = std::min(kChunk, count - first);
      for (size_t i = 0; i < n; ++i) {
        const double value = mesh.coordinates[3 * (first + i) + axis];
        // Only a missing z becomes the marker; x and y are written as they are.
        chunk[i] = axis == 2 && std::isnan(value) ? kEmptyMeshMarker : value;
      }
      out.doubles(ids[axis], {first}, {n}, chunk.data());
    }
  }
}

void writeFaces(Writer &out, const MeshVariables &v, const Mesh &mesh) {
  if (v.faceNodes < 0) return;
  // Must be the same expression as the length of maxFaceNodes in defineMesh, or the rows would not
  // match the variable's shape.
  const size_t slots = static_cast<size_t>(std::max(1, mesh.faceVerticesMaximumCount));
  const size_t count = mesh.faceCount();
  if (count == 0) {
    std::vector<int> unused(slots, kUnusedSlot);
    out.ints(v.faceNodes, {0, 0}, {1, slots}, unused.data());
    return;
  }
  // Counts whole rows, so no face is split between chunks: 4 slots give 16384 faces. The lower
  // bound of 1 keeps the loop advancing when a single row is longer than kChunk.
  const size_t facesPerChunk = std::max<size_t>(1, kChunk / slots);
  std::vector<int> chunk(std::min(count, facesPerChunk) * slots);
  for (size_t first = 0; first < count && out.ok(); first += facesPerChunk) {
    const size_t n = std::min(facesPerChunk, count - first);
    // Needed for every chunk, since the buffer is reused: a triangle would otherwise keep the
    // fourth vertex of a quad from the chunk before.
    std::fill(chunk.begin(), chunk.end(), kUnusedSlot);
    for (size_t i = 0; i < n; ++i) {
      const size_t size = std::min(static_cast<size_t>(mesh.faceSize(first + i)), slots);
      // Each face starts at a multiple of slots. With 4 slots, a triangle at i = 2 fills elements
      // 8 to 10, and element 11 stays unused.
      std::copy_n(mesh.faceVertices(first + i), size, chunk.begin() + static_cast<std::ptrdiff_t>(i * slots));
    }
    out.ints(v.faceNodes, {first, 0}, {n, slots}, chunk.data());
  }
}

void writeEdges(Writer &out, const MeshVariables &v, const Mesh &mesh) {
  if (v.edgeNodes < 0) return;
  const size_t count = mesh.edgeCount();
  std::vector<int> chunk(2 * std::min(count, kChunk));
  for (size_t first = 0; first < count && out.ok(); first += kChunk) {
    const size_t n = std::min(kChunk, count - first);
    for (size_t i = 0; i < n; ++i) {
      // Start and end are separate arrays in the mesh but neighbours in a row of the file: edge i
      // of the chunk takes elements 2i and 2i + 1.
      chunk[2 * i] = mesh.edgeStart[first + i];
      chunk[2 * i + 1] = mesh.edgeEnd[first + i];
    }
    out.ints(v.edgeNodes, {first, 0}, {n, 2}, chunk.data());
  }
}

}  // namespace

// The sizes are checked before the target is created, so a mesh that is refused never gets as far
// as the output.
bool writeUgridMesh(const std::string &file, const std::string &meshName, const Mesh &mesh) {
  // Faces larger than the recorded maximum would not fit their rows; refuse rather than cut them.
  for (size_t face = 0; face < mesh.faceCount(); ++face) {
    if (mesh.faceSize(face) > mesh.faceVerticesMaximumCount) {
      recordError(Err_IncompatibleMesh, kDriver, "face " + std::to_string(face) + " exceeds the face size maximum");
      return false;
    }
  }
  std::string error;
  std::unique_ptr<NetcdfReplacement> target = NetcdfReplacement::create(file, error);
  if (!target) {
    recordError(Err_FailToWriteToDisk, kDriver, error);
    return false;
  }
  Writer out(target->file());
  out.skipPrefill();  // every value of the mesh's variables is written below
  const MeshVariables variables = defineMesh(out, UgridNames(ugridMeshVariableName(meshName)), mesh);
  out.endDefine();
  writeVertices(out, variables, mesh);
  writeFaces(out, variables, mesh);
  writeEdges(out, variables, mesh);
  // The order matters: after a failed step commit is not reached, and the message is then the
  // writer's. Otherwise it is the one commit left in error.
  if (!out.ok() || !target->commit(error)) {
    recordError(Err_FailToWriteToDisk, kDriver, out.ok() ? error : out.error());
    return false;
  }
  return true;
}

}  // namespace mdal
