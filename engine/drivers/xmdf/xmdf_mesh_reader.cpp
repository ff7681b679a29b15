#include "drivers/xmdf/xmdf_mesh_reader.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/mesh.hpp"
#include "core/status.hpp"
#include "drivers/xmdf/xmdf_file.hpp"

namespace mdal {

namespace {

// Large arrays are read this many rows at a time, never whole.
constexpr size_t kRowsPerBlock = 65536;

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

bool readVertices(const hdf5::Group &meshGroup, Mesh &mesh, std::string &error) {
  auto nodes = meshGroup.group("Nodes");
  if (!nodes) return true;  // a mesh of elements only has no vertices to read
  auto locations = firstDataSet(*nodes);
  if (!locations) return true;
  auto shape = locations->shape();
  if (!shape || shape->size() != 2 || ((*shape)[1] != 2 && (*shape)[1] != 3) || (*shape)[0] > INT_MAX) {
    error = "node coordinates are not an n x 2 or n x 3 array";
    return false;
  }
  const size_t count = (*shape)[0];
  const size_t width = (*shape)[1];
  mesh.coordinates.resize(3 * count);
  const bool read = locations->readRowBlocks<double>(kRowsPerBlock, [&](size_t first, size_t rows, const double *xyz) {
    for (size_t i = 0; i < rows; ++i) {
      double *vertex = mesh.coordinates.data() + 3 * (first + i);
      vertex[0] = xyz[width * i];
      vertex[1] = xyz[width * i + 1];
      vertex[2] = width == 3 ? xyz[width * i + 2] : 0.0;
    }
    return true;
  });
  if (!read) {
    error = "node coordinates could not be read";
    return false;
  }
  return true;
}

bool readFaces(const hdf5::Group &meshGroup, Mesh &mesh, std::string &error) {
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
  const long long vertexCount = static_cast<long long>(mesh.vertexCount());
  mesh.faceOffsets.reserve((*shape)[0] + 1);
  mesh.faceIndices.reserve((*shape)[0] * width);
  std::vector<int> face;
  face.reserve(width);
  const bool read = nodeIds->readRowBlocks<int>(kRowsPerBlock, [&](size_t first, size_t rows, const int *numbers) {
    for (size_t row = 0; row < rows; ++row) {
      face.clear();
      for (size_t k = 0; k < width; ++k) {
        const int number = numbers[row * width + k];
        if (number <= 0) continue;  // padding of elements with fewer vertices
        if (number > vertexCount) {
          error = "element " + std::to_string(first + row + 1) + " refers to vertex " + std::to_string(number) +
                  ", the mesh has " + std::to_string(vertexCount);
          return false;
        }
        face.push_back(number - 1);
      }
      if (face.size() >= 3) mesh.addFace(face.data(), static_cast<int>(face.size()));
    }
    return true;
  });
  if (!read) {
    if (error.empty()) error = "element vertices could not be read";
    return false;
  }
  mesh.faceVerticesMaximumCount = static_cast<int>(width);
  return true;
}

}  // namespace

std::unique_ptr<Mesh> readXmdfMesh(const std::string &file, const std::string &meshName) {
  resetStatus();
  auto hdf = openXmdfFile(file);
  if (!hdf) return fail(Err_UnknownFormat, file + " is not an XMDF file");
  const std::vector<std::string> paths = xmdfMeshPaths(*hdf);
  if (paths.empty()) return fail(Err_IncompatibleMesh, "No meshes found in file " + file);
  std::string path = paths.front();
  if (!meshName.empty()) {
    if (std::find(paths.begin(), paths.end(), meshName) == paths.end())
      return fail(Err_IncompatibleMesh, "No meshes with name " + meshName + " found in file " + file);
    path = meshName;
  }
  auto meshGroup = hdf->root().group(path.substr(1));
  if (!meshGroup) return fail(Err_IncompatibleMesh, "Could not open mesh group " + path);

  auto mesh = std::make_unique<Mesh>(kXmdfDriver);
  mesh->uri = file;
  std::string error;
  if (!readVertices(*meshGroup, *mesh, error) || !readFaces(*meshGroup, *mesh, error))
    return fail(Err_IncompatibleMesh, error + " in " + path);
  mesh->addBedElevationGroup(file)->setName("Z-Values");
  return mesh;
}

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
