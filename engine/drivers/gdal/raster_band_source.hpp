// The values of one dataset of a raster group, read from its band (two bands for a vector) only
// when asked, a run of rows at a time through GDALRasterIO.
#pragma once

#include <memory>
#include <string>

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

// One value per vertex (x, y interleaved for a vector). A vector dataset missing one component
// reads NaN for it. Active flags: a face is active when none of its corners is NaN.
class RasterBandSource final : public ValueSource {
 public:
  RasterBandSource(std::shared_ptr<const GridFaces> faces, BandPtr x,
                   BandPtr y, bool vector);

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override;
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const override;

 private:
  // Vertices [first, first + count) of `band` into out[0], out[stride], ...
  bool readBand(const BandPtr &band, size_t first, size_t count, double *out, size_t stride,
                std::string &message) const;
  // Whole vertices [first, first + count) as interleaved components.
  bool readVertices(size_t first, size_t count, double *out, std::string &message) const;

  std::shared_ptr<const GridFaces> faces_;
  BandPtr x_;
  BandPtr y_;
  size_t components_;
};

}  // namespace mdal
