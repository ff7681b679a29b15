// Where the values of HEC-RAS results come from when MDAL_D_data asks: cell datasets read per flow
// area, and cell vectors solved from the normal components the file stores per cell side.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/value_source.hpp"
#include "drivers/common/row_window.hpp"
#include "drivers/hec2d/hec2d_cell_elevations.hpp"
#include "drivers/hec2d/hec2d_geometry.hpp"

namespace mdal {

// One flow area's dataset of a result (time x cells, or time x faces for face results).
struct AreaRows {
  std::shared_ptr<const hdf5::DataSet> rows;
  FlowArea area;
};

enum class CellNoData {
  None,
  ZeroDepth,          // a depth of 0 is a dry cell
  WaterSurfaceAtBed,  // a water surface at the bed elevation is a dry cell
};

// Reads row `step` of each area's cell dataset into the windows, the areas back to back as in
// the mesh, with the result's no-data rule.
class CellRowReader final : public RowReader {
 public:
  CellRowReader(std::shared_ptr<const std::vector<AreaRows>> areas, CellNoData noData,
                std::shared_ptr<const CellElevations> bed);

  bool fillFloats(size_t step, size_t first, size_t count, float *out, std::string &message) const override;
  bool fillDoubles(size_t step, size_t first, size_t count, double *out, std::string &message) const override;
  size_t stepCount() const override { return steps_; }

 private:
  template <typename T>
  bool fill(size_t step, size_t first, size_t count, T *out, std::string &message) const;

  std::shared_ptr<const std::vector<AreaRows>> areas_;
  CellNoData noData_;
  std::shared_ptr<const CellElevations> bed_;  // per cell of the mesh
  size_t steps_;                               // rows every area's dataset has
};

// What the sources of every step of one cell result share.
struct CellRows {
  CellRows(std::shared_ptr<const std::vector<AreaRows>> areas, CellNoData noData,
           std::shared_ptr<const CellElevations> bed);

  bool float32;  // every area stores float32 (kept so in the window)
  std::shared_ptr<const CellRowReader> reader;
  std::shared_ptr<RowWindow> window;  // one window for all steps
};

// Row `step` of the cell result.
class CellRowSource final : public WindowedRowSource {
 public:
  CellRowSource(const std::shared_ptr<const CellRows> &rows, hsize_t step, size_t cellCount)
      : WindowedRowSource(rows->window, rows->reader, step, rows->float32, cellCount, 0) {}
};

// The side structure of the cells, read from the file on first use (only face vector results
// need it): the sides of each cell in order and the unit normal of every side.
class CellSides {
 public:
  CellSides(std::shared_ptr<const hdf5::File> file, std::vector<FlowArea> areas, const Mesh &mesh)
      : file_(std::move(file)), areas_(std::move(areas)), mesh_(mesh) {}

  // False with `message` when the file lacks the side tables or they do not fit the mesh.
  bool ensureRead(std::string &message);

  struct Area {
    std::vector<int> cellSideOffsets;  // cells + 1
    std::vector<int> cellSides;        // side (face) indices of each cell, in order
    std::vector<double> normals;       // x, y per side
  };
  const std::vector<Area> &areas() const { return sides_; }

 private:
  bool readArea(const FlowArea &area, Area &sides, std::string &message) const;

  std::shared_ptr<const hdf5::File> file_;
  std::vector<FlowArea> areas_;
  const Mesh &mesh_;
  std::mutex mutex_;
  bool read_ = false;
  bool failed_ = false;
  std::string failure_;
  std::vector<Area> sides_;
};

// The cell vectors of one face result (all its time steps), worked out a whole step at a time
// and kept for the step last asked, so a caller reading a step in blocks solves it once.
class CellVectorField {
 public:
  CellVectorField(std::vector<AreaRows> areas, std::shared_ptr<CellSides> sides, size_t cellCount)
      : areas_(std::move(areas)), sides_(std::move(sides)), cellCount_(cellCount) {}

  bool read(hsize_t step, size_t first, size_t count, double *out, std::string &message);

 private:
  bool solveStep(hsize_t step, std::string &message);

  std::vector<AreaRows> areas_;
  std::shared_ptr<CellSides> sides_;
  size_t cellCount_;
  std::mutex mutex_;
  bool cached_ = false;
  hsize_t cachedStep_ = 0;
  std::vector<double> vectors_;  // x, y per cell of the cached step
};

class CellVectorSource final : public ValueSource {
 public:
  CellVectorSource(std::shared_ptr<CellVectorField> field, hsize_t step) : field_(std::move(field)), step_(step) {}
  bool readValues(size_t first, size_t count, double *out, std::string &message) const override {
    return field_->read(step_, first, count, out, message);
  }

 private:
  std::shared_ptr<CellVectorField> field_;
  hsize_t step_;
};

}  // namespace mdal
