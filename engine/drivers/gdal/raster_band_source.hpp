// The values of one dataset of a raster group, read from its band (two bands for a vector) only
// when asked, a run of rows at a time through GDALRasterIO.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/value_source.hpp"
#include "io/gdal_dataset.hpp"

namespace mdal {

class GridFaces;

// A band of an open raster, with what turns its numbers into values: no-data becomes NaN, then
// scale and offset apply.
struct RasterBand {
  std::shared_ptr<GdalDataset> raster;
  int number = 0;  // 1-based, as GDAL counts bands
  bool hasNodata = false;
  double nodata = 0;
  bool singlePrecision = false;  // no-data is compared as the float the band stores
  double scale = 1;
  double offset = 0;
};

// Null where a dataset lacks the band (one component of a vector).
using BandPtr = std::shared_ptr<const RasterBand>;

// Reads the band's no-data value, scale and offset; call under gdalLock().
RasterBand describeRasterBand(std::shared_ptr<GdalDataset> raster, int number);

// The last stripe of rows one of a mesh's sources read, shared by all its sources. Callers walk a
// dataset in blocks of a thousand values or so, then its active flags: each row then comes from
// the file once, in reads of many rows, while the memory stays one stripe per mesh however many
// datasets the mesh has.
struct RasterStripe {
  std::mutex mutex;
  const void *owner = nullptr;  // the source whose values these are; null when none
  size_t firstRow = 0;
  size_t rowCount = 0;
  std::vector<double> values;  // whole rows of vertices, components interleaved
};

// One value per vertex (x, y interleaved for a vector). A vector dataset missing one component
// reads NaN for it. Active flags: a face is active when none of its corners is NaN.
class RasterBandSource final : public ValueSource {
 public:
  RasterBandSource(std::shared_ptr<const GridFaces> faces, std::shared_ptr<RasterStripe> stripe, BandPtr x, BandPtr y,
                   bool vector);
  ~RasterBandSource() override;

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override;
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const override;

 private:
  // Vertices [first, first + count) of `band` into out[0], out[stride], ...
  bool readBand(const BandPtr &band, size_t first, size_t count, double *out, size_t stride,
                std::string &message) const;
  // Whole vertices [first, first + count) as interleaved components, straight from the file.
  bool readVertices(size_t first, size_t count, double *out, std::string &message) const;
  // Makes the stripe hold rows [top, bottom] of this source; call with the stripe locked.
  bool holdRows(size_t top, size_t bottom, std::string &message) const;

  // Whether the vertices of each column are NaN in vertex row r or r + 1, for the face row r
  // last asked (used with the stripe locked).
  const std::vector<unsigned char> &columnsMissing(size_t faceRow) const;
  // Whether each vertex of the vertex row (held by the stripe) is NaN.
  void markMissing(size_t vertexRow, std::vector<unsigned char> &missing) const;

  std::shared_ptr<const GridFaces> faces_;
  std::shared_ptr<RasterStripe> stripe_;
  mutable std::vector<unsigned char> columnsMissing_;
  mutable size_t columnsMissingRow_ = SIZE_MAX;
  mutable std::vector<unsigned char> upperMissing_;
  mutable std::vector<unsigned char> lowerMissing_;
  mutable size_t lowerMissingRow_ = SIZE_MAX;
  // Per vertex row, once a stripe has held it: whether it has a NaN. Rows of faces whose rows have
  // none are all active without a read, so the flags asked after the values cost next to nothing.
  enum RowState : unsigned char { kRowUnknown, kRowComplete, kRowWithNan };
  mutable std::vector<unsigned char> rowStates_;
  BandPtr x_;
  BandPtr y_;
  size_t components_;
};

}  // namespace mdal
