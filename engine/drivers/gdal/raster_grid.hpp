// The mesh of a raster: one vertex at each pixel centre, in the raster's row order, and a quad
// between each four neighbouring centres.
//
// Global grids in 0..360 longitudes are turned into -180..180: vertices east of 180 move by -360,
// the quads of the last column close the ring onto the first column, and no quad spans the
// meridian where the halves now meet.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace mdal {

class Mesh;

// What GDAL says of a raster's grid.
struct RasterGrid {
  int columns = 0;
  int rows = 0;
  std::array<double, 6> transform{0, 1, 0, 0, 0, 1};  // GDAL's geotransform
  std::string projection;                             // WKT, "" when the raster has none
  bool geographic = false;                            // the projection is longitude/latitude

  bool sameGrid(const RasterGrid &other) const {
    return columns == other.columns && rows == other.rows && transform == other.transform;
  }
};

// Which vertices each face joins; shared by the mesh builder and the active flags of the values.
class GridFaces {
 public:
  explicit GridFaces(const RasterGrid &grid);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  bool longitudesShifted() const { return shifted_; }
  size_t facesPerRow() const { return columnPairs_.size(); }
  size_t faceCount() const { return rows_ > 1 ? (rows_ - 1) * columnPairs_.size() : 0; }
  // The four vertex indices of `face` (clockwise for a north-up raster, from the lower right).
  std::array<size_t, 4> corners(size_t face) const;
  // Left and right column of the k-th face of every row.
  const std::pair<int, int> &columnPair(size_t k) const { return columnPairs_[k]; }
  // The vertex row of the face's upper corners.
  size_t faceRow(size_t face) const { return face / columnPairs_.size(); }

 private:
  int columns_;
  int rows_;
  bool shifted_ = false;
  std::vector<std::pair<int, int>> columnPairs_;  // left and right column of each face of a row
};

// Vertices (z = 0) and faces of the grid, into an empty mesh; the projection is the raster's, or
// WGS 84 longitude/latitude for a shifted grid that has none.
void buildRasterMesh(const RasterGrid &grid, const GridFaces &faces, Mesh &mesh);

}  // namespace mdal
