/*
 * Delivers HEC-RAS cell results as spans of mesh cells, and works out cell vectors from the
 * components stored per side. Scalar rows go through CellRowReader: fill joins the pieces of the
 * flow areas, then turns dry cells into NaN. Vectors go through CellVectorField, which solves a
 * whole step from the side tables of CellSides and copies spans out of it. Both vector classes
 * hold a mutex around their cached state. Failures come back as false with a message.
 */
#include "drivers/hec2d/hec2d_sources.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/mesh.hpp"
#include "util/vector_clones.hpp"

namespace mdal {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The initialisers run in the order the members are declared, so float32 looks through `areas`
// before the reader takes it by move. Declaring `reader` ahead of `float32` would make all_of use
// an emptied pointer.
CellRows::CellRows(std::shared_ptr<const std::vector<AreaRows>> areas, CellNoData noData,
                   std::shared_ptr<const CellElevations> bed)
    : float32(std::all_of(areas->begin(), areas->end(), [](const AreaRows &area) { return area.rows->isFloat32(); })),
      reader(std::make_shared<const CellRowReader>(std::move(areas), noData, std::move(bed))),
      window(std::make_shared<RowWindow>()) {}

namespace {

// The no-data rules, within float precision. (Written as selects, which the compiler vectorises,
// not as conditional stores; the loops are inlined into each entry point below, so that the
// float32 ones, which nearly every file takes, get their AVX2 copy.)
template <typename T>
[[gnu::always_inline]] inline void zeroDepthLoop(T *values, size_t count) {
  // The tolerance is absolute, about 1.2e-7: a depth of 1e-8 becomes NaN and 0.001 stays. A value
  // that is already NaN fails the comparison and is kept.
  for (size_t i = 0; i < count; ++i)
    values[i] = std::fabs(values[i]) < T(FLT_EPSILON) ? std::numeric_limits<T>::quiet_NaN() : values[i];
}

// Compared in `Arithmetic`: float32 results with a float32 bed in floats, which give the same
// verdicts as doubles (where the surface is within a factor of two of the bed their difference is
// exact, and elsewhere it is far above FLT_EPSILON times the surface either way, short of surfaces
// within 1e-31 of zero, where that product falls below what a float holds exactly); every other
// pair in doubles.
template <typename Arithmetic, typename T, typename Bed>
[[gnu::always_inline]] inline void surfaceAtBedLoop(T *values, const Bed *bed, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Arithmetic value = values[i];
    const Arithmetic bedLevel = bed[i];
    // The tolerance grows with the surface level. At 100 it is about 1.2e-5, wider than the 7.6e-6
    // between neighbouring floats there, so a surface one float step off the bed still counts as
    // dry.
    values[i] = std::fabs(value - bedLevel) < Arithmetic(FLT_EPSILON) * std::fabs(value)
                    ? std::numeric_limits<T>::quiet_NaN()
                    : values[i];
  }
}

VECTOR_CLONES void markZeroDepth(float *values, size_t count) { zeroDepthLoop(values, count); }
void markZeroDepth(double *values, size_t count) { zeroDepthLoop(values, count); }

VECTOR_CLONES void markSurfaceAtBed(float *values, const float *bed, size_t count) {
  surfaceAtBedLoop<float>(values, bed, count);
}
void markSurfaceAtBed(float *values, const double *bed, size_t count) { surfaceAtBedLoop<double>(values, bed, count); }
void markSurfaceAtBed(double *values, const float *bed, size_t count) { surfaceAtBedLoop<double>(values, bed, count); }
void markSurfaceAtBed(double *values, const double *bed, size_t count) { surfaceAtBedLoop<double>(values, bed, count); }

}  // namespace

CellRowReader::CellRowReader(std::shared_ptr<const std::vector<AreaRows>> areas, CellNoData noData,
                             std::shared_ptr<const CellElevations> bed)
    : areas_(std::move(areas)), noData_(noData), bed_(std::move(bed)), steps_(SIZE_MAX) {
  // The shortest dataset sets the step count: areas with 10 and 12 rows give 10, so each step
  // offered has a row in every area.
  for (const AreaRows &area : *areas_) steps_ = std::min(steps_, area.rows->rowCount());
  // Without areas the minimum would stay at SIZE_MAX and promise steps that do not exist.
  if (areas_->empty()) steps_ = 0;
}

// `first` and `count` are cells of the mesh, and each area reads just its overlap with that span.
// With areas of 100 and 50 cells, a request for 20 cells from 90 reads cells 90 to 99 of the first
// area into out[0..9] and cells 0 to 9 of the second into out[10..19].
template <typename T>
bool CellRowReader::fill(size_t step, size_t first, size_t count, T *out, std::string &message) const {
  const size_t last = first + count;
  for (const AreaRows &area : *areas_) {
    const size_t areaFirst = area.area.firstCell;
    const size_t areaLast = areaFirst + area.area.cellCount;
    const size_t from = std::max(first, areaFirst);
    const size_t to = std::min(last, areaLast);
    if (from >= to) continue;
    if (!area.rows->read({step, from - areaFirst}, {1, to - from}, out + (from - first))) {
      message = "HDF5 could not read time step " + std::to_string(step) + " of flow area " + area.area.name;
      return false;
    }
  }
  // The no-data rule runs once over the joined span. The bed is indexed by mesh cell, hence `bed +
  // first`; it is dereferenced only under WaterSurfaceAtBed, so that rule needs a non-null bed.
  if (noData_ == CellNoData::ZeroDepth) {
    markZeroDepth(out, count);
  } else if (noData_ == CellNoData::WaterSurfaceAtBed) {
    if (bed_->storedAsFloat32()) {
      const float *bed = bed_->floats(message);
      if (!bed) return false;
      markSurfaceAtBed(out, bed + first, count);
    } else {
      const double *bed = bed_->doubles(message);
      if (!bed) return false;
      markSurfaceAtBed(out, bed + first, count);
    }
  }
  return true;
}

bool CellRowReader::fillFloats(size_t step, size_t first, size_t count, float *out, std::string &message) const {
  return fill(step, first, count, out, message);
}

bool CellRowReader::fillDoubles(size_t step, size_t first, size_t count, double *out, std::string &message) const {
  return fill(step, first, count, out, message);
}

// ---- cell sides ----------------------------------------------------------------------------------

bool CellSides::ensureRead(std::string &message) {
  // The lock makes concurrent first callers wait for a single reading. After that reading sides_
  // stays unchanged, which is why areas() can hand it out without locking.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!read_) {
    // Set before the outcome is known, so that a failure is kept too: later calls return the same
    // message instead of reading the tables again.
    read_ = true;
    sides_.resize(areas_.size());
    for (size_t i = 0; i < areas_.size() && !failed_; ++i) failed_ = !readArea(areas_[i], sides_[i], failure_);
    if (failed_) sides_.clear();
  }
  if (failed_) message = failure_;
  return !failed_;
}

bool CellSides::readArea(const FlowArea &area, Area &sides, std::string &message) const {
  const hdf5::Group root = file_->root();
  const std::string path = areaGeometryPath(area);
  auto info = root.dataSet(path + "Cells Face and Orientation Info");
  auto values = root.dataSet(path + "Cells Face and Orientation Values");
  auto facePoints = root.dataSet(path + "Faces FacePoint Indexes");
  auto infoRows = info ? info->readInts() : std::nullopt;
  auto valueRows = values ? values->readInts() : std::nullopt;
  auto faceRows = facePoints ? facePoints->readInts() : std::nullopt;
  // The optionals are tested before they are dereferenced. Info must hold two numbers per cell
  // (start and count), and the other two tables must consist of whole pairs.
  if (!infoRows || !valueRows || !faceRows || infoRows->size() != 2 * area.cellCount || valueRows->size() % 2 != 0 ||
      faceRows->size() % 2 != 0) {
    message = "flow area " + area.name + " lacks readable cell side tables";
    return false;
  }
  const size_t faceCount = faceRows->size() / 2;
  const size_t pointCount = area.vertexCount;
  sides.normals.resize(2 * faceCount);
  // The normal is the direction from the side's first point to its second, turned clockwise and
  // scaled to length 1: from (0, 0) to (3, 4) it is (0.8, -0.6). A side with a bad point index or
  // zero length keeps NaN, which makes solveStep pass over its pairs rather than fail the area.
  for (size_t f = 0; f < faceCount; ++f) {
    const int a = (*faceRows)[2 * f];
    const int b = (*faceRows)[2 * f + 1];
    double nx = kNaN, ny = kNaN;
    if (a >= 0 && b >= 0 && static_cast<size_t>(a) < pointCount && static_cast<size_t>(b) < pointCount) {
      // Point indices count within the area, so firstVertex shifts them to the mesh; coordinates
      // hold three doubles per vertex.
      const double *pa = mesh_.coordinates.data() + 3 * (area.firstVertex + a);
      const double *pb = mesh_.coordinates.data() + 3 * (area.firstVertex + b);
      const double dx = pb[0] - pa[0];
      const double dy = pb[1] - pa[1];
      const double length = std::hypot(dx, dy);
      if (length > 0) {
        nx = dy / length;
        ny = -dx / length;
      }
    }
    sides.normals[2 * f] = nx;
    sides.normals[2 * f + 1] = ny;
  }
  const size_t entries = valueRows->size() / 2;
  // The leading 0 lets cell c own the range from offset c up to offset c + 1: cells with 4 and 3
  // sides give 0, 4, 7.
  sides.cellSideOffsets.assign(1, 0);
  sides.cellSideOffsets.reserve(area.cellCount + 1);
  for (size_t c = 0; c < area.cellCount; ++c) {
    const int start = (*infoRows)[2 * c];
    const int count = (*infoRows)[2 * c + 1];
    // Both numbers are widened before the addition, so that two large ints cannot overflow and
    // slip past the bound.
    if (start < 0 || count < 0 || static_cast<size_t>(start) + static_cast<size_t>(count) > entries) {
      message = "flow area " + area.name + ": the sides of cell " + std::to_string(c) + " lie outside the side table";
      return false;
    }
    for (int k = 0; k < count; ++k) {
      const int face = (*valueRows)[2 * (static_cast<size_t>(start) + k)];
      // solveStep uses these indices on the normals and side values without checking them again,
      // so a bad one has to be refused here.
      if (face < 0 || static_cast<size_t>(face) >= faceCount) {
        message = "flow area " + area.name + ": cell " + std::to_string(c) + " names side " + std::to_string(face) +
                  " of " + std::to_string(faceCount);
        return false;
      }
      sides.cellSides.push_back(face);
    }
    sides.cellSideOffsets.push_back(static_cast<int>(sides.cellSides.size()));
  }
  return true;
}

// ---- cell vectors --------------------------------------------------------------------------------

bool CellVectorField::read(hsize_t step, size_t first, size_t count, double *out, std::string &message) {
  // Held through the copy as well, so that a request for another step cannot replace vectors_
  // while this one is being copied.
  std::lock_guard<std::mutex> lock(mutex_);
  if ((!cached_ || cachedStep_ != step) && !solveStep(step, message)) return false;
  // `first` and `count` count doubles (x, y interleaved).
  std::copy_n(vectors_.begin() + static_cast<std::ptrdiff_t>(first), count, out);
  return true;
}

// Each side holds the velocity (or shear stress) component along its normal. Two consecutive
// sides of a cell (the last and the first included) give two equations n . v = value, solved for
// v; the cell's vector is the mean of the solutions of its usable pairs (NaN when none is).
bool CellVectorField::solveStep(hsize_t step, std::string &message) {
  // vectors_ is overwritten from here on. If an area fails midway, the cache must not pass for the
  // step it held before.
  cached_ = false;
  if (!sides_->ensureRead(message)) return false;
  vectors_.assign(2 * cellCount_, kNaN);
  std::vector<double> sideValues;
  for (size_t a = 0; a < areas_.size(); ++a) {
    const AreaRows &rows = areas_[a];
    const CellSides::Area &sides = sides_->areas()[a];
    const size_t sideCount = sides.normals.size() / 2;
    auto shape = rows.rows->shape();
    // The side indices were checked against the number of normals, so the row must be exactly that
    // wide for them to fit sideValues too.
    if (!shape || shape->size() != 2 || (*shape)[1] != sideCount) {
      message = "face results of flow area " + rows.area.name + " do not have one value per side";
      return false;
    }
    sideValues.resize(sideCount);
    if (!rows.rows->read({step, 0}, {1, sideCount}, sideValues.data())) {
      message = "HDF5 could not read time step " + std::to_string(step) + " of flow area " + rows.area.name;
      return false;
    }
    for (size_t c = 0; c < rows.area.cellCount; ++c) {
      const int begin = sides.cellSideOffsets[c];
      const int size = sides.cellSideOffsets[c + 1] - begin;
      double sumX = 0, sumY = 0;
      int used = 0;
      // A cell with four sides gives the pairs 0-1, 1-2, 2-3 and 3-0. A single side has no
      // partner, and its cell stays NaN.
      for (int k = 0; k < size && size > 1; ++k) {
        const int i = sides.cellSides[begin + k];
        const int j = sides.cellSides[begin + (k + 1) % size];
        const double ax = sides.normals[2 * i], ay = sides.normals[2 * i + 1];
        const double bx = sides.normals[2 * j], by = sides.normals[2 * j + 1];
        const double determinant = ax * by - ay * bx;
        // Written as a negated `>` because each comparison with NaN is false; a plain `<=` would
        // let NaN determinants through.
        if (!(std::fabs(determinant) > 1e-10)) continue;  // parallel sides (or a NaN normal)
        const double u = sideValues[i], w = sideValues[j];
        // Cramer's rule. Normals (0.8, -0.6) and (0, 1) with values -0.2 and 3 have determinant
        // 0.8 and give x = 1.6 / 0.8 = 2 and y = 2.4 / 0.8 = 3.
        const double x = (u * by - ay * w) / determinant;
        const double y = (ax * w - u * bx) / determinant;
        // A missing side value drops only the pairs it belongs to; the cell's other pairs still
        // count.
        if (std::isnan(x) || std::isnan(y)) continue;
        sumX += x;
        sumY += y;
        ++used;
      }
      if (used > 0) {
        vectors_[2 * (rows.area.firstCell + c)] = sumX / used;
        vectors_[2 * (rows.area.firstCell + c) + 1] = sumY / used;
      }
    }
  }
  // Set only once every area is solved, so read never serves a partly filled step.
  cached_ = true;
  cachedStep_ = step;
  return true;
}

}  // namespace mdal
