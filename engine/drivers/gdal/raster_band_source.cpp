#include "drivers/gdal/raster_band_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "drivers/gdal/raster_grid.hpp"

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isNodata(const RasterBand &band, double value) {
  if (!band.hasNodata) return false;
  if (std::isnan(band.nodata)) return std::isnan(value);
  if (band.singlePrecision) return static_cast<float>(value) == static_cast<float>(band.nodata);
  return value == band.nodata;
}

}  // namespace

RasterBand describeRasterBand(std::shared_ptr<GdalDataset> raster, int number) {
  RasterBand band;
  GDALRasterBandH handle = GDALGetRasterBand(raster->handle(), number);
  band.raster = std::move(raster);
  band.number = number;
  int found = 0;
  const double nodata = GDALGetRasterNoDataValue(handle, &found);
  band.hasNodata = found != 0;
  band.nodata = nodata;
  band.singlePrecision = GDALGetRasterDataType(handle) == GDT_Float32;
  const double scale = GDALGetRasterScale(handle, &found);
  if (found && std::isfinite(scale)) band.scale = scale;
  const double offset = GDALGetRasterOffset(handle, &found);
  if (found && std::isfinite(offset)) band.offset = offset;
  return band;
}

RasterBandSource::RasterBandSource(std::shared_ptr<const GridFaces> faces, BandPtr x,
                                   BandPtr y, bool vector)
    : faces_(std::move(faces)), x_(std::move(x)), y_(std::move(y)), components_(vector ? 2 : 1) {}

bool RasterBandSource::readBand(const BandPtr &band, size_t first, size_t count, double *out,
                                size_t stride, std::string &message) const {
  if (!band) {
    for (size_t i = 0; i < count; ++i) out[i * stride] = kNaN;
    return true;
  }
  const size_t columns = static_cast<size_t>(faces_->columns());
  const GSpacing pixelSpace = static_cast<GSpacing>(stride * sizeof(double));
  auto lock = gdalLock();
  GdalErrorCapture capture;
  GDALRasterBandH handle = GDALGetRasterBand(band->raster->handle(), band->number);
  // Runs of whole rows in one call; a partial first or last row in a call of its own.
  for (size_t done = 0; done < count;) {
    const size_t vertex = first + done;
    const size_t row = vertex / columns, column = vertex % columns;
    size_t width = std::min(columns - column, count - done);
    size_t height = 1;
    if (column == 0 && count - done >= columns) {
      width = columns;
      height = (count - done) / columns;
    }
    const CPLErr read = GDALRasterIOEx(handle, GF_Read, static_cast<int>(column), static_cast<int>(row),
                                       static_cast<int>(width), static_cast<int>(height), out + done * stride,
                                       static_cast<int>(width), static_cast<int>(height), GDT_Float64, pixelSpace,
                                       pixelSpace * static_cast<GSpacing>(width), nullptr);
    if (read != CE_None) {
      message = capture.lastFailure().empty() ? "GDAL could not read band " + std::to_string(band->number)
                                              : capture.lastFailure();
      return false;
    }
    done += width * height;
  }
  const bool scaled = band->scale != 1 || band->offset != 0;
  if (band->hasNodata || scaled) {
    for (size_t i = 0; i < count; ++i) {
      double &value = out[i * stride];
      value = isNodata(*band, value) ? kNaN : value * band->scale + band->offset;
    }
  }
  return true;
}

bool RasterBandSource::readVertices(size_t first, size_t count, double *out, std::string &message) const {
  if (!readBand(x_, first, count, out, components_, message)) return false;
  return components_ == 1 || readBand(y_, first, count, out + 1, 2, message);
}

bool RasterBandSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  if (first % components_ == 0 && count % components_ == 0)
    return readVertices(first / components_, count / components_, out, message);
  // A range that starts or ends inside a vertex's pair: read the whole pairs, copy the part asked.
  const size_t firstVertex = first / components_;
  const size_t endVertex = (first + count + components_ - 1) / components_;
  std::vector<double> pairs((endVertex - firstVertex) * components_);
  if (!readVertices(firstVertex, endVertex - firstVertex, pairs.data(), message)) return false;
  std::copy_n(pairs.data() + (first - firstVertex * components_), count, out);
  return true;
}

bool RasterBandSource::readActiveFlags(size_t first, size_t count, int *out, std::string &message) const {
  if (count == 0) return true;
  // The faces lie in face rows [top, bottom]; their corners in vertex rows [top, bottom + 1].
  const size_t columns = static_cast<size_t>(faces_->columns());
  const size_t top = faces_->faceRow(first), bottom = faces_->faceRow(first + count - 1);
  const size_t firstVertex = top * columns;
  const size_t vertexCount = (bottom + 2 - top) * columns;
  std::vector<double> values(vertexCount * components_);
  if (!readVertices(firstVertex, vertexCount, values.data(), message)) return false;
  std::vector<unsigned char> missing(vertexCount);
  for (size_t v = 0; v < vertexCount; ++v) {
    bool nan = std::isnan(values[v * components_]);
    if (components_ == 2) nan = nan || std::isnan(values[v * 2 + 1]);
    missing[v] = nan;
  }
  for (size_t i = 0; i < count; ++i) {
    bool active = true;
    for (size_t corner : faces_->corners(first + i)) active = active && !missing[corner - firstVertex];
    out[i] = active ? 1 : 0;
  }
  return true;
}

}  // namespace mdal
