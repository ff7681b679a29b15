#include "drivers/gdal/raster_grid.hpp"

#include <cmath>

#include "core/mesh.hpp"

namespace mdal {

namespace {

constexpr const char *kWgs84 = "+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs";

double centreX(const RasterGrid &grid, double column, double row) {
  return grid.transform[0] + (column + 0.5) * grid.transform[1] + (row + 0.5) * grid.transform[2];
}

double centreY(const RasterGrid &grid, double column, double row) {
  return grid.transform[3] + (column + 0.5) * grid.transform[4] + (row + 0.5) * grid.transform[5];
}

// A north-up longitude grid whose columns cover the whole circle, starting at 0 and running past
// 180: the form the 0..360 global models write.
bool spansGlobeFromZero(const RasterGrid &grid) {
  if (grid.projection.empty() ? false : !grid.geographic) return false;
  const double step = grid.transform[1];
  if (grid.columns < 2 || !(step > 0) || grid.transform[2] != 0 || grid.transform[4] != 0) return false;
  const double first = centreX(grid, 0, 0);
  const double last = centreX(grid, grid.columns - 1, 0);
  const double width = step * grid.columns;
  return first >= -step / 2 && first < step && last > 180 && std::fabs(width - 360) <= step / 2;
}

}  // namespace

GridFaces::GridFaces(const RasterGrid &grid) : columns_(grid.columns), rows_(grid.rows) {
  shifted_ = spansGlobeFromZero(grid);
  for (int column = 0; column + 1 < columns_; ++column) {
    if (shifted_ && centreX(grid, column, 0) <= 180 && centreX(grid, column + 1, 0) > 180) continue;
    columnPairs_.emplace_back(column, column + 1);
  }
  if (shifted_) columnPairs_.emplace_back(columns_ - 1, 0);
}

std::array<size_t, 4> GridFaces::corners(size_t face) const {
  const size_t row = face / columnPairs_.size();
  const auto [left, right] = columnPairs_[face % columnPairs_.size()];
  const size_t top = row * columns_, bottom = top + columns_;
  return {bottom + right, bottom + left, top + left, top + right};
}

void buildRasterMesh(const RasterGrid &grid, const GridFaces &faces, Mesh &mesh) {
  // Reserved and appended rather than resized and overwritten: the arrays are hundreds of
  // megabytes for a large raster, and each pass over them costs as much as the load itself.
  const size_t vertexCount = static_cast<size_t>(grid.columns) * grid.rows;
  mesh.coordinates.reserve(3 * vertexCount);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      double x = centreX(grid, column, row);
      if (faces.longitudesShifted() && x > 180) x -= 360;
      mesh.addVertex(x, centreY(grid, column, row), 0);
    }
  }

  const size_t faceCount = faces.faceCount();
  mesh.faceOffsets.reserve(faceCount + 1);
  mesh.faceIndices.reserve(4 * faceCount);
  // Row by row, in the corner order of GridFaces::corners.
  const int columns = grid.columns;
  for (int row = 0; row + 1 < grid.rows; ++row) {
    const int top = row * columns, bottom = top + columns;
    for (size_t k = 0; k < faces.facesPerRow(); ++k) {
      const auto [left, right] = faces.columnPair(k);
      for (int corner : {bottom + right, bottom + left, top + left, top + right}) mesh.faceIndices.push_back(corner);
      mesh.faceOffsets.push_back(static_cast<int>(mesh.faceIndices.size()));
    }
  }
  mesh.faceVerticesMaximumCount = 4;
  mesh.projection = grid.projection.empty() && faces.longitudesShifted() ? kWgs84 : grid.projection;
}

}  // namespace mdal
