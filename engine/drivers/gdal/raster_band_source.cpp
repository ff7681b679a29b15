#include "drivers/gdal/raster_band_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "drivers/gdal/raster_grid.hpp"

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Vertices a stripe holds (whole rows, at least two): 128 KiB of scalars, which stay in the
// cache between GDAL's copy into the stripe and ours out of it.
constexpr size_t kStripeVertices = 1u << 14;

// No-data to NaN, then scale and offset, over out[0], out[Stride], ... One loop per case with the
// stride known, so each is a plain compare and multiply-add the compiler can vectorise.
template <size_t Stride, typename Nodata>
void replaceNodata(double *out, size_t count, Nodata nodata, double scale, double offset) {
  if (scale == 1 && offset == 0) {
    for (size_t i = 0; i < count; ++i) {
      const double value = out[i * Stride];
      out[i * Stride] = static_cast<Nodata>(value) == nodata ? kNaN : value;
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const double value = out[i * Stride];
    out[i * Stride] = static_cast<Nodata>(value) == nodata ? kNaN : value * scale + offset;
  }
}

template <size_t Stride>
void applyNodataAndScale(const RasterBand &band, double *out, size_t count) {
  const double scale = band.scale, offset = band.offset;
  if (!band.hasNodata || std::isnan(band.nodata)) {  // NaN stays NaN through the scaling
    if (scale != 1 || offset != 0)
      for (size_t i = 0; i < count; ++i) out[i * Stride] = out[i * Stride] * scale + offset;
  } else if (band.singlePrecision) {  // the band stores floats: compare as floats
    replaceNodata<Stride, float>(out, count, static_cast<float>(band.nodata), scale, offset);
  } else {
    replaceNodata<Stride, double>(out, count, band.nodata, scale, offset);
  }
}

void applyNodataAndScale(const RasterBand &band, double *out, size_t count, size_t stride) {
  if (stride == 1)
    applyNodataAndScale<1>(band, out, count);
  else
    applyNodataAndScale<2>(band, out, count);
}

// Whether any of the doubles is NaN.
bool holdsNan(const double *values, size_t count) {
  bool nan = false;
  for (size_t i = 0; i < count; ++i) nan |= values[i] != values[i];
  return nan;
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

RasterBandSource::RasterBandSource(std::shared_ptr<const GridFaces> faces, std::shared_ptr<RasterStripe> stripe,
                                   BandPtr x, BandPtr y, bool vector)
    : faces_(std::move(faces)),
      stripe_(std::move(stripe)),
      x_(std::move(x)),
      y_(std::move(y)),
      components_(vector ? 2 : 1) {}

RasterBandSource::~RasterBandSource() {
  // A later source could be made at this one's address: the stripe must not pass for its rows.
  std::lock_guard<std::mutex> lock(stripe_->mutex);
  if (stripe_->owner == this) stripe_->owner = nullptr;
}

bool RasterBandSource::holdRows(size_t top, size_t bottom, std::string &message) const {
  RasterStripe &stripe = *stripe_;
  if (stripe.owner == this && top >= stripe.firstRow && bottom < stripe.firstRow + stripe.rowCount) return true;
  const size_t columns = static_cast<size_t>(faces_->columns());
  const size_t rows = static_cast<size_t>(faces_->rows());
  const size_t rowCount =
      std::min(rows - top, std::max(bottom - top + 1, std::max<size_t>(2, kStripeVertices / columns)));
  stripe.owner = nullptr;
  stripe.values.resize(rowCount * columns * components_);
  if (!readVertices(top * columns, rowCount * columns, stripe.values.data(), message)) return false;
  rowStates_.resize(rows, kRowUnknown);
  const size_t rowDoubles = columns * components_;
  for (size_t r = 0; r < rowCount; ++r) {
    rowStates_[top + r] = holdsNan(stripe.values.data() + r * rowDoubles, rowDoubles) ? kRowWithNan : kRowComplete;
  }
  stripe.owner = this;
  stripe.firstRow = top;
  stripe.rowCount = rowCount;
  return true;
}

bool RasterBandSource::readBand(const BandPtr &band, size_t first, size_t count, double *out, size_t stride,
                                std::string &message) const {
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
    const CPLErr read =
        GDALRasterIOEx(handle, GF_Read, static_cast<int>(column), static_cast<int>(row), static_cast<int>(width),
                       static_cast<int>(height), out + done * stride, static_cast<int>(width), static_cast<int>(height),
                       GDT_Float64, pixelSpace, pixelSpace * static_cast<GSpacing>(width), nullptr);
    if (read != CE_None) {
      message = capture.lastFailure().empty() ? "GDAL could not read band " + std::to_string(band->number)
                                              : capture.lastFailure();
      return false;
    }
    done += width * height;
  }
  // The rows are ours now (the stripe keeps what is read again); GDAL's copies go, so its block
  // cache does not grow by a band's worth of fresh memory for every band read.
  GDALFlushRasterCache(handle);
  applyNodataAndScale(*band, out, count, stride);
  return true;
}

bool RasterBandSource::readVertices(size_t first, size_t count, double *out, std::string &message) const {
  if (!readBand(x_, first, count, out, components_, message)) return false;
  return components_ == 1 || readBand(y_, first, count, out + 1, 2, message);
}

bool RasterBandSource::readValues(size_t first, size_t count, double *out, std::string &message) const {
  // A read of a stripe or more goes to the file directly, the stripe left to smaller readers.
  if (first % components_ == 0 && count % components_ == 0 && count / components_ >= kStripeVertices)
    return readVertices(first / components_, count / components_, out, message);
  const size_t rowDoubles = static_cast<size_t>(faces_->columns()) * components_;
  std::lock_guard<std::mutex> lock(stripe_->mutex);
  for (size_t done = 0; done < count;) {
    const size_t at = first + done;
    const size_t row = at / rowDoubles;
    if (!holdRows(row, row, message)) return false;
    const size_t stripeFirst = stripe_->firstRow * rowDoubles;
    const size_t n = std::min(count - done, stripeFirst + stripe_->values.size() - at);
    std::copy_n(stripe_->values.data() + (at - stripeFirst), n, out + done);
    done += n;
  }
  return true;
}

void RasterBandSource::markMissing(size_t vertexRow, std::vector<unsigned char> &missing) const {
  const size_t columns = static_cast<size_t>(faces_->columns());
  missing.resize(columns);
  const double *values = stripe_->values.data() + (vertexRow - stripe_->firstRow) * columns * components_;
  if (components_ == 1) {
    for (size_t column = 0; column < columns; ++column) missing[column] = std::isnan(values[column]);
    return;
  }
  for (size_t column = 0; column < columns; ++column)
    missing[column] = std::isnan(values[2 * column]) || std::isnan(values[2 * column + 1]);
}

const std::vector<unsigned char> &RasterBandSource::columnsMissing(size_t faceRow) const {
  if (faceRow == columnsMissingRow_) return columnsMissing_;
  // Walking down the rows, the lower row of one face row is the upper row of the next.
  if (faceRow == lowerMissingRow_)
    std::swap(upperMissing_, lowerMissing_);
  else
    markMissing(faceRow, upperMissing_);
  markMissing(faceRow + 1, lowerMissing_);
  lowerMissingRow_ = faceRow + 1;
  columnsMissing_.resize(upperMissing_.size());
  for (size_t column = 0; column < upperMissing_.size(); ++column)
    columnsMissing_[column] = upperMissing_[column] | lowerMissing_[column];
  columnsMissingRow_ = faceRow;
  return columnsMissing_;
}

bool RasterBandSource::readActiveFlags(size_t first, size_t count, int *out, std::string &message) const {
  // A face of face row r has its corners in vertex rows r and r + 1.
  std::lock_guard<std::mutex> lock(stripe_->mutex);
  const size_t perRow = faces_->facesPerRow();
  for (size_t i = 0; i < count;) {
    const size_t row = faces_->faceRow(first + i);
    size_t k = (first + i) % perRow;
    if (row + 1 < rowStates_.size() && rowStates_[row] == kRowComplete && rowStates_[row + 1] == kRowComplete) {
      for (; i < count && k < perRow; ++i, ++k) out[i] = 1;
      continue;
    }
    if (row != columnsMissingRow_ && !holdRows(row, row + 1, message)) return false;
    const std::vector<unsigned char> &missing = columnsMissing(row);
    for (; i < count && k < perRow; ++i, ++k) {
      const auto [left, right] = faces_->columnPair(k);
      out[i] = (missing[left] | missing[right]) ? 0 : 1;
    }
  }
  return true;
}

}  // namespace mdal
