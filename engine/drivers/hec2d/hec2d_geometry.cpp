/*
 * Joins the 2D flow areas of a file into one mesh, in the order the file names them. Each area's
 * datasets are checked for shape and size before its rows are appended, and its first vertex and
 * cell are the mesh's sizes at that moment. The elevation datasets are collected in the same
 * order, so that read one after another they line up with the mesh's cells. The first area that
 * fails ends the read and may leave the mesh partly filled, so a caller has to discard it.
 */
#include "drivers/hec2d/hec2d_geometry.hpp"

#include <algorithm>
#include <climits>
#include <limits>

#include "core/mesh.hpp"
#include "drivers/common/hdf5_mesh_rows.hpp"
#include "util/huge_pages.hpp"
#include "util/task_team.hpp"

namespace mdal {

namespace {

constexpr const char *kFlowAreas = "Geometry/2D Flow Areas";

// The area names: the "Names" list of older files, the "Name" member of "Attributes" in newer ones.
std::optional<std::vector<std::string>> areaNames(const hdf5::Group &flowAreas) {
  // "Names" wins when both are there; if it exists but cannot be read, "Attributes" is not tried.
  if (auto names = flowAreas.dataSet("Names")) return names->readStrings();
  if (auto attributes = flowAreas.dataSet("Attributes")) return attributes->readStringField("Name");
  return std::nullopt;
}

bool readArea(const hdf5::Group &root, FlowArea &area, Mesh &mesh,
              std::vector<std::shared_ptr<const hdf5::DataSet>> &elevationSets, std::string &error) {
  const std::string path = areaGeometryPath(area);
  auto coordinates = root.dataSet(path + "FacePoints Coordinate");
  auto cells = root.dataSet(path + "Cells FacePoint Indexes");
  auto elevations = root.dataSet(path + "Cells Minimum Elevation");
  if (!coordinates || !cells || !elevations) {
    error = "flow area " + area.name + " lacks its face points, cells or cell elevations";
    return false;
  }
  auto pointShape = coordinates->shape();
  auto cellShape = cells->shape();
  // The shapes are settled before anything is sized from them: two columns for x and y, and 1 to
  // 1024 face points per cell row.
  if (!pointShape || pointShape->size() != 2 || (*pointShape)[1] != 2 || !cellShape || cellShape->size() != 2 ||
      (*cellShape)[1] == 0 || (*cellShape)[1] > 1024 || cells->valueClass() != hdf5::ValueClass::Integer) {
    error = "flow area " + area.name + ": face points are not n x 2 or cells not m x k indices";
    return false;
  }
  const size_t pointCount = (*pointShape)[0];
  const size_t cellCount = (*cellShape)[0];
  // At least 1 after the check above, which the size check below needs, as it divides by it.
  const size_t width = (*cellShape)[1];
  auto elevationCount = elevations->elementCount();
  const hdf5::ValueClass elevationClass = elevations->valueClass();
  // Only the number of elements counts here, not the shape: n x 1 passes as well as n.
  if (!elevationCount || *elevationCount != cellCount ||
      (elevationClass != hdf5::ValueClass::Float && elevationClass != hdf5::ValueClass::Integer)) {
    error = "flow area " + area.name + ": the cell elevations do not give one per cell";
    return false;
  }
  // (Compared so that no sum or product can wrap around, whatever extents the file declares.)
  if (pointCount > INT_MAX - mesh.vertexCount() || cellCount > (INT_MAX - mesh.faceIndices.size()) / width) {
    error = "flow area " + area.name + " is too large";
    return false;
  }
  // Taken before any row is appended. After a first area of 100 points and 80 cells, the second
  // one gets firstVertex 100 and firstCell 80.
  area.firstVertex = mesh.vertexCount();
  area.vertexCount = pointCount;
  area.firstCell = mesh.faceCount();
  area.cellCount = cellCount;
  TaskTeam team(meshRowThreads(std::max(pointCount, cellCount)));
  bool read = appendVertexRows(*coordinates, pointCount, 2, mesh, team);
  mesh.faceOffsets.reserve(mesh.faceOffsets.size() + cellCount);
  // Most cells have four sides or a few more: room for that spares the array's regrowth.
  mesh.faceIndices.reserve(mesh.faceIndices.size() + cellCount * std::min<size_t>(width, 4));
  adviseHugePages(mesh.faceOffsets);
  adviseHugePages(mesh.faceIndices);
  // Face point indices count from 0 within the area; -1 pads the rows of cells with fewer.
  const FaceNumbering numbering{0, static_cast<int>(pointCount) - 1, static_cast<int>(area.firstVertex), 0};
  // Set when a cell refers to a face point its area does not have: with 50 points the valid
  // numbers are 0 to 49.
  std::optional<BadFaceNumber> bad;
  // Cells are not read when the vertices failed; `bad` is then empty and the general message below
  // applies.
  read = read && appendFaceRows(*cells, numbering, mesh, bad, team);
  if (bad)
    error = "flow area " + area.name + ": cell " + std::to_string(bad->row) + " refers to face point " +
            std::to_string(bad->number) + " of " + std::to_string(pointCount);
  if (!read) {
    if (error.empty()) error = "flow area " + area.name + ": geometry could not be read";
    return false;
  }
  // The width of the table, not the largest cell found: a table of 8 columns gives 8 even if no
  // cell has more than 6 points. It is thus an upper bound over all areas.
  mesh.faceVerticesMaximumCount = std::max(mesh.faceVerticesMaximumCount, static_cast<int>(width));
  // Read when values first need them.
  elevationSets.push_back(std::make_shared<const hdf5::DataSet>(std::move(*elevations)));
  return true;
}

}  // namespace

// Used both to probe a file and to load it, so the two agree on what is a HEC-RAS file. A missing
// "File Type" is refused like a wrong one.
std::shared_ptr<hdf5::File> openHecRasFile(const std::string &path) {
  auto file = hdf5::File::open(path);
  if (!file) return nullptr;
  auto type = file->root().stringAttribute("File Type");
  if (!type || (*type != "HEC-RAS Results" && *type != "HEC-RAS Geometry")) return nullptr;
  return file;
}

// Ends in a slash, so a dataset name can be appended directly.
std::string areaGeometryPath(const FlowArea &area) { return std::string(kFlowAreas) + "/" + area.name + "/"; }

bool readHecRasGeometry(const hdf5::File &file, Mesh &mesh, std::vector<FlowArea> &areas,
                        std::vector<std::shared_ptr<const hdf5::DataSet>> &elevationSets, std::string &error) {
  const hdf5::Group root = file.root();
  auto flowAreas = root.group(kFlowAreas);
  // Stays empty when the group is missing or holds neither form of the names; an empty list is
  // refused too, so a mesh that loads has at least one area.
  auto names = flowAreas ? areaNames(*flowAreas) : std::nullopt;
  if (!names || names->empty()) {
    error = "the file has no 2D flow areas";
    return false;
  }
  for (const std::string &name : *names) {
    FlowArea area;
    area.name = name;
    if (!readArea(root, area, mesh, elevationSets, error)) return false;
    // Added only once the area is complete, which keeps `areas` and `elevationSets` equal in
    // length and order.
    areas.push_back(area);
  }
  // A file without a projection is accepted and gives an empty string.
  mesh.projection = root.stringAttribute("Projection").value_or("");
  return true;
}

}  // namespace mdal
