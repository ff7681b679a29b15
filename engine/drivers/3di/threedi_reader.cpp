/*
 * Builds a mesh from the 2D cells of a 3Di NetCDF result and attaches its values as dataset groups
 * on faces. A load picks the cells of the chosen sub-mesh, makes faces from their contours, then
 * adds projection, bed elevation and the remaining variables. The list of chosen cells ties these
 * steps together: face i is file cell cells[i], for geometry and values alike. Faces must
 * therefore be built in list order and before any group, whose size comes from the face count.
 */
#include "drivers/3di/threedi_reader.hpp"

#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/cf_groups.hpp"
#include "drivers/common/cf_value_source.hpp"
#include "io/netcdf_file.hpp"
#include "util/numbers.hpp"
#include "util/uri.hpp"

namespace mdal {

namespace {

constexpr const char *kDriver = "3Di";
// The names threeDiMeshUris offers, in this order, and the only ones readThreeDiMesh accepts.
const char *const kMeshes[] = {"Mesh2D", "Mesh2D_groundwater", "Mesh2D_surface_water"};
// Variables on the cells that place them rather than hold results.
const std::set<std::string> kStructural{"Mesh2DNode_id",   "Mesh2DFace_xcc",  "Mesh2DFace_ycc", "Mesh2DFace_zcc",
                                        "Mesh2DContour_x", "Mesh2DContour_y", "Mesh2DNode_type"};

// Returning nullptr_t lets a caller record the error and return a null mesh in one statement.
std::nullptr_t fail(MDAL_Status status, const std::string &message) {
  recordError(status, kDriver, message);
  return nullptr;
}

// The file cells a sub-mesh takes: those whose Mesh2DNode_type is one of the values the type
// variable's attributes give for it; every cell for Mesh2D.
bool selectCells(const NetcdfFile &file, const std::string &meshName, size_t cellCount, std::vector<size_t> &cells,
                 std::string &error) {
  cells.clear();
  if (meshName == "Mesh2D") {
    for (size_t i = 0; i < cellCount; ++i) cells.push_back(i);
    return true;
  }
  const int typeVariable = file.variableId("Mesh2DNode_type");
  if (typeVariable < 0) {
    error = "Mesh2DNode_type is missing";
    return false;
  }
  const bool groundwater = meshName == "Mesh2D_groundwater";
  // The type codes come from the file, as text or as a number. An attribute found in neither form
  // adds nothing, and with no codes at all no cell is selected.
  std::set<int> wanted;
  for (const char *attribute : groundwater ? std::vector<const char *>{"groundwater_2d", "groundwater_boundary_2d"}
                                           : std::vector<const char *>{"surface_water_2d", "open_water_boundary_2d"}) {
    const std::optional<std::string> text = file.textAttribute(typeVariable, attribute);
    if (text)
      wanted.insert(toInt(*text));
    else if (const std::optional<double> number = file.numberAttribute(typeVariable, attribute))
      wanted.insert(static_cast<int>(*number));
  }
  std::vector<int> types;
  // The length is checked first because types is indexed by cell below. A mismatch leaves error
  // empty, which is why the message is filled in afterwards.
  if (file.elementCount(typeVariable) != cellCount || !file.readAllInts(typeVariable, types, error)) {
    if (error.empty()) error = "Mesh2DNode_type does not have one value per cell";
    return false;
  }
  // Indices stay in increasing file order: types 1, 5, 1 with only 1 wanted give cells 0 and 2,
  // which become faces 0 and 1.
  for (size_t i = 0; i < cellCount; ++i)
    if (wanted.count(types[i])) cells.push_back(i);
  return true;
}

// Faces from the cell contours; corners print alike with 6 decimals are one vertex, numbered in
// the order the faces meet them. A fill value ends a contour.
bool buildFaces(const NetcdfFile &file, const std::vector<size_t> &cells, size_t corners, Mesh &mesh,
                std::string &error) {
  const int xVariable = file.variableId("Mesh2DContour_x"), yVariable = file.variableId("Mesh2DContour_y");
  const int cellDimension = file.dimensionId("nMesh2D_nodes"), cornerDimension = file.dimensionId("nCorner_Nodes");
  const std::vector<int> expected{cellDimension, cornerDimension};
  // Missing variables are ruled out before their dimensions are asked for. The order of the
  // dimensions matters as well as their number, since the values are read below as a flat array,
  // row by row.
  if (xVariable < 0 || yVariable < 0 || file.variableDimensions(xVariable) != expected ||
      file.variableDimensions(yVariable) != expected) {
    error = "Mesh2DContour_x/_y are missing or not cells x corners";
    return false;
  }
  std::vector<double> xs, ys;
  if (!file.readAllDoubles(xVariable, xs, error) || !file.readAllDoubles(yVariable, ys, error)) return false;
  const std::optional<double> fillX = file.numberAttribute(xVariable, "_FillValue");
  const std::optional<double> fillY = file.numberAttribute(yVariable, "_FillValue");
  // A corner counts as absent when it is NaN, the NetCDF default fill value or the variable's own
  // _FillValue.
  auto isFill = [](double value, const std::optional<double> &fill) {
    return std::isnan(value) || value == NC_FILL_DOUBLE || (fill && value == *fill);
  };

  std::unordered_map<std::string, int> vertexOf;
  std::vector<int> face;
  char key[96];
  for (size_t cell : cells) {
    face.clear();
    for (size_t corner = 0; corner < corners; ++corner) {
      // Each cell occupies `corners` consecutive values: with 4 corners, corner 1 of cell 2 is at
      // index 9.
      const double x = xs[cell * corners + corner], y = ys[cell * corners + corner];
      if (isFill(x, fillX) || isFill(y, fillY)) break;
      std::snprintf(key, sizeof key, "%.6f,%.6f", x, y);
      // The candidate index is the vertex count before the insertion, so addVertex has to follow
      // at once for a new key. A known key keeps its first index and the first, unrounded
      // coordinates. Two square cells sharing a side thus give 6 vertices, not 8.
      auto [at, inserted] = vertexOf.emplace(key, static_cast<int>(mesh.vertexCount()));
      if (inserted) mesh.addVertex(x, y, 0.0);
      face.push_back(at->second);
    }
    // Runs once for each selected cell, however many corners were found, to keep faces in step
    // with the cell list.
    mesh.addFace(face.data(), static_cast<int>(face.size()));
  }
  // The length of the corner dimension, an upper bound that no face need reach.
  mesh.faceVerticesMaximumCount = static_cast<int>(corners);
  return true;
}

// The first usable entry wins: wkt, then EPSG_code exactly as stored, then epsg as text or number.
// An epsg of 0 counts as absent, and 28992 becomes "EPSG:28992". With nothing usable the
// projection is empty.
std::string readProjection(const NetcdfFile &file) {
  const int crs = file.variableId("projected_coordinate_system");
  if (crs < 0) return "";
  const std::string wkt = file.textAttribute(crs, "wkt").value_or("");
  if (!wkt.empty()) return wkt;
  const std::string code = file.textAttribute(crs, "EPSG_code").value_or("");
  if (!code.empty()) return code;
  if (const std::optional<std::string> text = file.textAttribute(crs, "epsg"); text && toInt(*text) != 0)
    return "EPSG:" + std::to_string(toInt(*text));
  if (const std::optional<double> number = file.numberAttribute(crs, "epsg"); number && *number != 0)
    return "EPSG:" + std::to_string(static_cast<long long>(*number));
  return "";
}

// Bed elevation on the faces, from the cell centre levels.
void addBedElevation(Mesh &mesh, const std::shared_ptr<const NetcdfFile> &file, int cellDimension,
                     const std::shared_ptr<const std::vector<size_t>> &cells, const std::string &uri) {
  // Bed elevation is optional: a missing variable, or one not laid out as one value per cell,
  // leaves the mesh without this group and is not an error.
  const int z = file->variableId("Mesh2DFace_zcc");
  if (z < 0 || file->variableDimensions(z) != std::vector<int>{cellDimension}) return;
  auto layout = std::make_shared<CfSourceLayout>();
  layout->file = file;
  layout->first.id = z;
  layout->elementCount = mesh.faceCount();
  // Without the selection, face i of a sub-mesh would be given the level of file cell i instead of
  // cells[i].
  layout->selection = cells;
  auto group = std::make_unique<DatasetGroup>(&mesh, kDriver, uri, "Bed Elevation", DataOnFaces, true);
  auto dataset =
      std::make_unique<SourcedDataset>(group.get(), std::make_unique<CfValueSource>(layout, 0), mesh.faceCount());
  // Has to come before the move below, which leaves `dataset` null; the group's own statistics
  // wait until the dataset is in it.
  dataset->computeStatistics();
  group->addDataset(std::move(dataset));
  group->computeStatistics();
  mesh.addGroup(std::move(group));
}

}  // namespace

bool canReadThreeDi(const std::string &path) {
  // A first filter on the path alone; a positive answer is still confirmed by opening the file and
  // looking up each dimension.
  if (!NetcdfFile::mayHaveDimensions(path, {"nMesh2D_nodes", "nCorner_Nodes", "time"})) return false;
  std::string error;
  std::unique_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  return file && file->dimensionId("nMesh2D_nodes") >= 0 && file->dimensionId("nCorner_Nodes") >= 0 &&
         file->dimensionId("time") >= 0;
}

std::string threeDiMeshUris(const std::string &path) {
  std::string uris;
  // The separator goes in front of every URI but the first, so the list has no leading or trailing
  // ";;".
  for (const char *mesh : kMeshes) uris += (uris.empty() ? "" : ";;") + buildMeshUri(kDriver, path, mesh);
  return uris;
}

std::unique_ptr<Mesh> readThreeDiMesh(const std::string &path, const std::string &meshName) {
  resetStatus();
  std::string error;
  // Shared rather than unique, because the value sources are given the file too and not just this
  // function.
  std::shared_ptr<NetcdfFile> file = NetcdfFile::open(path, error);
  if (!file) return fail(Err_UnknownFormat, "Could not open file " + path);
  const std::string chosen = meshName.empty() ? "Mesh2D" : meshName;
  // Must precede selectCells, which treats any name other than the first two as surface water.
  if (std::find(std::begin(kMeshes), std::end(kMeshes), chosen) == std::end(kMeshes))
    return fail(Err_InvalidData, "No such mesh with name: " + chosen);
  const int cellDimension = file->dimensionId("nMesh2D_nodes");
  const int cornerDimension = file->dimensionId("nCorner_Nodes");
  if (cellDimension < 0 || cornerDimension < 0) return fail(Err_UnknownFormat, path + " has no 2D cells");
  const size_t cellCount = file->dimensionLength(cellDimension);
  const size_t corners = file->dimensionLength(cornerDimension);

  // Shared with the bed elevation and the result groups, so it must not change once the faces are
  // built.
  auto cells = std::make_shared<std::vector<size_t>>();
  if (!selectCells(*file, chosen, cellCount, *cells, error)) return fail(Err_UnknownFormat, error);
  auto mesh = std::make_unique<Mesh>(kDriver);
  mesh->uri = path;
  if (!buildFaces(*file, *cells, corners, *mesh, error)) return fail(Err_UnknownFormat, error);
  mesh->projection = readProjection(*file);
  addBedElevation(*mesh, file, cellDimension, cells, buildMeshUri(kDriver, path, meshName));

  CfGroupsRequest request;
  request.driverName = kDriver;
  request.uri = path;
  request.elements.push_back({cellDimension, DataOnFaces, cells});
  request.timeDimension = file->dimensionId("time");
  request.naming = CfNaming::ThreeDi;
  // Keeps coordinates, ids and types from showing up as results; the cell levels are excluded too,
  // being already used for "Bed Elevation".
  request.ignored = [](const std::string &name) { return kStructural.count(name) > 0; };
  if (!addCfGroups(file, request, *mesh, error)) return fail(Err_InvalidData, error);
  return mesh;
}

}  // namespace mdal
