/*
 * Reads one mesh of an XMDF file and lists the addresses of all of them. readXmdfMesh picks a
 * group path, then fills a new Mesh with vertices and afterwards faces, both using one thread
 * team. The helpers return false with a message in `error`, and the caller adds the path and
 * records it, so a half-read mesh is discarded and never returned.
 */
#include "drivers/xmdf/xmdf_mesh_reader.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/common/hdf5_mesh_rows.hpp"
#include "drivers/xmdf/xmdf_file.hpp"
#include "util/huge_pages.hpp"
#include "util/task_team.hpp"

namespace mdal {

namespace {

std::nullptr_t fail(MDAL_Status status, const std::string &message) {
  recordError(status, kXmdfDriver, message);
  return nullptr;
}

// The first dataset of `group` in name order (XMDF names them NodeLocs and Nodeids).
std::optional<hdf5::DataSet> firstDataSet(const hdf5::Group &group) {
  auto names = group.dataSetNames();
  if (names.empty()) return std::nullopt;
  return group.dataSet(names.front());
}

// The rows of the mesh's node locations (0 when it has none or they are unreadable).
size_t meshRowCount(const hdf5::Group &meshGroup) {
  // Used only to choose the number of threads, so problems count as 0 here and are left for
  // readVertices to report.
  auto nodes = meshGroup.group("Nodes");
  auto locations = nodes ? firstDataSet(*nodes) : std::nullopt;
  return locations ? locations->rowCount() : 0;
}

bool readVertices(const hdf5::Group &meshGroup, Mesh &mesh, TaskTeam &team, std::string &error) {
  auto nodes = meshGroup.group("Nodes");
  if (!nodes) return true;  // a mesh of elements only has no vertices to read
  auto locations = firstDataSet(*nodes);
  if (!locations) return true;
  auto shape = locations->shape();
  // The row limit keeps the vertex count within int, to which readFaces converts it.
  if (!shape || shape->size() != 2 || ((*shape)[1] != 2 && (*shape)[1] != 3) || (*shape)[0] > INT_MAX) {
    error = "node coordinates are not an n x 2 or n x 3 array";
    return false;
  }
  if (!appendVertexRows(*locations, (*shape)[0], (*shape)[1], mesh, team)) {
    error = "node coordinates could not be read";
    return false;
  }
  return true;
}

bool readFaces(const hdf5::Group &meshGroup, Mesh &mesh, TaskTeam &team, std::string &error) {
  auto elements = meshGroup.group("Elements");
  if (!elements) return true;
  auto nodeIds = firstDataSet(*elements);
  if (!nodeIds) return true;
  auto shape = nodeIds->shape();
  if (!shape || shape->size() != 2 || (*shape)[1] > 1024 || nodeIds->valueClass() != hdf5::ValueClass::Integer) {
    error = "element vertices are not an m x k integer array";
    return false;
  }
  const size_t width = (*shape)[1];
  // Face offsets are ints, so rows times width must not exceed INT_MAX. Dividing avoids overflow
  // in the test itself, and width 0 is excluded from the division. For width 4 the most rows
  // allowed are 536870911.
  if ((*shape)[0] > INT_MAX || (width > 0 && (*shape)[0] > INT_MAX / width)) {
    error = "element vertices are too many";
    return false;
  }
  // Upper bounds, as padding and short rows are left out. There is one more offset than faces,
  // because a face ends where the next begins.
  mesh.faceOffsets.reserve((*shape)[0] + 1);
  mesh.faceIndices.reserve((*shape)[0] * width);
  adviseHugePages(mesh.faceOffsets);
  adviseHugePages(mesh.faceIndices);
  // Vertex numbers count from 1; 0 (or less) pads the rows of elements with fewer vertices, and
  // rows of fewer than three are no faces.
  const FaceNumbering numbering{1, static_cast<int>(mesh.vertexCount()), 0, 3};
  // Filled when a row names a vertex the mesh does not have; still empty after a failure, it means
  // the read itself failed.
  std::optional<BadFaceNumber> bad;
  if (!appendFaceRows(*nodeIds, numbering, mesh, bad, team)) {
    error = bad ? "element " + std::to_string(bad->row + 1) + " refers to vertex " + std::to_string(bad->number) +
                      ", the mesh has " + std::to_string(mesh.vertexCount())
                : "element vertices could not be read";
    return false;
  }
  // The width of the array, which may exceed the corner count of the largest face actually
  // present.
  mesh.faceVerticesMaximumCount = static_cast<int>(width);
  return true;
}

}  // namespace

std::unique_ptr<Mesh> readXmdfMesh(const std::string &file, const std::string &meshName) {
  resetStatus();
  auto hdf = openXmdfFile(file);
  if (!hdf) return fail(Err_UnknownFormat, file + " is not an XMDF file");
  // The first mesh is the one loaded unless another is named.
  const std::vector<std::string> paths = xmdfMeshPaths(*hdf, meshName.empty() ? 1 : SIZE_MAX);
  if (paths.empty()) return fail(Err_IncompatibleMesh, "No meshes found in file " + file);
  std::string path = paths.front();
  if (!meshName.empty()) {
    // A name must match a path found by the walk exactly, leading slash included; another group of
    // the file is refused.
    if (std::find(paths.begin(), paths.end(), meshName) == paths.end())
      return fail(Err_IncompatibleMesh, "No meshes with name " + meshName + " found in file " + file);
    path = meshName;
  }
  // Paths from the walk begin with a slash, while the lookup is relative to the root: "/Area/Mesh"
  // is opened as "Area/Mesh".
  auto meshGroup = hdf->root().group(path.substr(1));
  if (!meshGroup) return fail(Err_IncompatibleMesh, "Could not open mesh group " + path);

  auto mesh = std::make_unique<Mesh>(kXmdfDriver);
  mesh->uri = file;
  std::string error;
  // One team for both: its helpers start once.
  TaskTeam team(meshRowThreads(meshRowCount(*meshGroup)));
  // Vertices must come first, since readFaces checks vertex numbers against the mesh's vertex
  // count.
  if (!readVertices(*meshGroup, *mesh, team, error) || !readFaces(*meshGroup, *mesh, team, error))
    return fail(Err_IncompatibleMesh, error + " in " + path);
  mesh->addBedElevationGroup(file)->setName("Z-Values");
  return mesh;
}

// Two meshes in a.h5 give XMDF:"a.h5":/M1;;XMDF:"a.h5":/M2. A file that does not open as XMDF
// yields the plain address, with no error recorded here.
std::string xmdfMeshUris(const std::string &file) {
  const std::string base = std::string(kXmdfDriver) + ":\"" + file + "\"";
  auto hdf = openXmdfFile(file);
  if (!hdf) return base;
  std::string uris;
  for (const std::string &path : xmdfMeshPaths(*hdf)) {
    if (!uris.empty()) uris += ";;";
    uris += base + ":" + path;
  }
  return uris.empty() ? base : uris;
}

}  // namespace mdal
