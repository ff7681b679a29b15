/*
 * Reads a GeoPackage polygon layer into a mesh through OGR. Each polygon's corners first pass
 * through a vertex index that merges nearly equal points and adds new ones to the mesh, while the
 * faces wait in local arrays in feature order. Once the face numbers are known to be a
 * permutation, the faces are appended in number order. The GDAL lock is held from the layer lookup
 * to the end.
 */
#include "drivers/h2i/h2i_mesh_layer.hpp"

#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/mesh.hpp"
#include "io/gdal_dataset.hpp"

namespace mdal {

namespace {

// Multiplied by the largest absolute coordinate of the layer: coordinates up to 5,000,000 give a
// tolerance of 0.005.
constexpr double kRelativeTolerance = 1e-9;

struct FeatureDestroyer {
  void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
using FeaturePtr = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;

// Finds the vertex at (x, y) within the tolerance, or adds it. Points are binned on a grid of the
// tolerance's size and the neighbouring bins are searched too, so two points that agree within
// the tolerance meet whichever side of a bin edge they fall.
class VertexIndex {
 public:
  // The scale counts as at least 1, so the tolerance cannot be zero when bin() divides by it.
  VertexIndex(Mesh &mesh, double scale) : mesh_(mesh), tolerance_(std::max(scale, 1.0) * kRelativeTolerance) {}

  int find(double x, double y) {
    // With a tolerance of 0.005, x = 10.0049 falls in bin 2000 and x = 10.0051 in bin 2001. They
    // are only 0.0002 apart, and the search of the neighbouring bins finds the match.
    const int64_t bx = bin(x), by = bin(y);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const auto range = bins_.equal_range(key(bx + dx, by + dy));
        for (auto it = range.first; it != range.second; ++it) {
          const double *xyz = mesh_.coordinates.data() + 3 * static_cast<size_t>(it->second);
          // The coordinates decide, not the key, so different bins that share a hash key cannot
          // merge distant points.
          if (std::fabs(xyz[0] - x) <= tolerance_ && std::fabs(xyz[1] - y) <= tolerance_) return it->second;
        }
      }
    // Taken before the vertex is added, the count is the new vertex's index. Vertices added to the
    // mesh by other means are not in the bins and would not be found.
    const int index = static_cast<int>(mesh_.vertexCount());
    mesh_.addVertex(x, y, 0);
    bins_.emplace(key(bx, by), index);
    return index;
  }

 private:
  int64_t bin(double value) const {
    const double scaled = std::floor(value / tolerance_);
    // Casting a non-finite or too large double to int64_t is undefined, so such values share bin
    // 0. The limit also leaves room for the neighbour offsets of one.
    return std::isfinite(scaled) && std::fabs(scaled) < 4e18 ? static_cast<int64_t>(scaled) : 0;
  }
  static uint64_t key(int64_t bx, int64_t by) {
    return static_cast<uint64_t>(bx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(by);
  }

  Mesh &mesh_;
  double tolerance_;
  std::unordered_multimap<uint64_t, int> bins_;
};

// Returns false so that a caller can record the fault and leave in one statement.
bool fail(LayerFault &fault, MDAL_Status status, std::string message) {
  fault.status = status;
  fault.message = std::move(message);
  return false;
}

// The layer of the open GeoPackage, or null; call under gdalLock().
OGRLayerH layerOf(const GdalDataset &geopackage, const std::string &layer) {
  return GDALDatasetGetLayerByName(geopackage.handle(), layer.c_str());
}

}  // namespace

bool h2iMeshLayerOpens(const std::string &geopackage, const std::string &layer) {
  std::string error;
  std::shared_ptr<GdalDataset> opened = GdalDataset::open(geopackage, GDAL_OF_VECTOR, {"GPKG"}, error);
  if (!opened) return false;
  auto lock = gdalLock();
  GdalErrorCapture capture;
  return layerOf(*opened, layer) != nullptr;
}

// Vertices are added while features are read, so a failure part way can leave vertices in the
// mesh. Faces are appended only after every check has passed.
bool readH2iMeshLayer(const std::string &geopackage, const std::string &layerName, Mesh &mesh, LayerFault &fault) {
  std::string error;
  std::shared_ptr<GdalDataset> opened = GdalDataset::open(geopackage, GDAL_OF_VECTOR, {"GPKG"}, error);
  if (!opened) return fail(fault, Err_UnknownFormat, error);
  auto lock = gdalLock();
  GdalErrorCapture capture;
  OGRLayerH layer = layerOf(*opened, layerName);
  if (!layer) return fail(fault, Err_UnknownFormat, geopackage + " has no layer " + layerName);

  OGREnvelope extent;
  // TRUE lets OGR scan the features when the extent is not at hand. A scale that is not finite is
  // replaced by 1 below.
  OGR_L_GetExtent(layer, &extent, TRUE);
  const double scale =
      std::max({std::fabs(extent.MinX), std::fabs(extent.MaxX), std::fabs(extent.MinY), std::fabs(extent.MaxY)});
  VertexIndex vertices(mesh, std::isfinite(scale) ? scale : 1.0);
  // Negative when the layer has no such field; the faces are then numbered from 1 in feature
  // order.
  const int numberField = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "number");

  // Faces in feature order first (CSR, like the mesh's), then placed at their numbers.
  std::vector<int> starts{0}, corners;
  std::vector<int64_t> numbers;
  OGR_L_ResetReading(layer);
  for (FeaturePtr feature(OGR_L_GetNextFeature(layer)); feature; feature.reset(OGR_L_GetNextFeature(layer))) {
    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
    // Flattening drops the Z and M flags, so polygons with heights are accepted, while
    // multipolygons are refused.
    if (!geometry || wkbFlatten(OGR_G_GetGeometryType(geometry)) != wkbPolygon)
      return fail(fault, Err_InvalidData, "layer " + layerName + " holds a feature that is no polygon");
    // Ring 0 is the exterior ring; holes are ignored.
    OGRGeometryH ring = OGR_G_GetGeometryRef(geometry, 0);
    int size = ring ? OGR_G_GetPointCount(ring) : 0;
    // A closed ring repeats its first point at the end: a quad stored as 5 points keeps 4 corners.
    if (size > 1 && OGR_G_GetX(ring, 0) == OGR_G_GetX(ring, size - 1) &&
        OGR_G_GetY(ring, 0) == OGR_G_GetY(ring, size - 1))
      --size;
    if (size < 3)
      return fail(fault, Err_InvalidData, "layer " + layerName + " holds a polygon of fewer than 3 corners");
    for (int i = 0; i < size; ++i) corners.push_back(vertices.find(OGR_G_GetX(ring, i), OGR_G_GetY(ring, i)));
    // A quad followed by a triangle gives starts 0, 4, 7; face i owns the corners from starts[i]
    // up to starts[i + 1].
    starts.push_back(static_cast<int>(corners.size()));
    numbers.push_back(numberField >= 0 ? OGR_F_GetFieldAsInteger64(feature.get(), numberField)
                                       : static_cast<int64_t>(numbers.size() + 1));
  }

  const size_t faceCount = numbers.size();
  std::vector<int> order(faceCount, -1);
  for (size_t i = 0; i < faceCount; ++i) {
    const int64_t number = numbers[i];
    // As many numbers as faces, each in range and none taken twice, fill every slot, so no -1 is
    // left to index starts below. Numbers 2, 3, 1 give the order 2, 0, 1.
    if (number < 1 || number > static_cast<int64_t>(faceCount) || order[number - 1] >= 0)
      return fail(
          fault, Err_InvalidData,
          "layer " + layerName + " numbers a face " + std::to_string(number) + " that is out of range or taken");
    order[number - 1] = static_cast<int>(i);
  }
  mesh.faceIndices.reserve(corners.size());
  mesh.faceOffsets.reserve(faceCount + 1);
  for (int i : order) mesh.addFace(corners.data() + starts[i], starts[i + 1] - starts[i]);
  return true;
}

}  // namespace mdal
