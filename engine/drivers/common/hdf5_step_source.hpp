// Values of one time step that stay in an HDF5 results file: row `step` of a dataset shaped
// (steps x elements) for scalars or (steps x elements x 2) for vectors, as XMDF and FLO-2D store
// them, with active flags from a (steps x faces) dataset where the format has them. Shared by
// those drivers.
#pragma once

#include <memory>

#include "drivers/common/row_window.hpp"
#include "io/hdf5_file.hpp"

namespace mdal {

// Reads rows of one group's datasets into the group's windows.
class Hdf5StepReader final : public RowReader {
 public:
  enum class NoData { None, Zero };  // FLO-2D writes 0 where a cell has no value

  Hdf5StepReader(std::shared_ptr<const hdf5::DataSet> values, bool isVector, NoData noData,
                 std::shared_ptr<const hdf5::DataSet> activeFlags);

  bool fillFloats(size_t step, size_t first, size_t count, float *out, std::string &message) const override;
  bool fillDoubles(size_t step, size_t first, size_t count, double *out, std::string &message) const override;
  // Row `step` of a (steps x faces) integer dataset; any value but 0 is active.
  bool fillFlags(size_t step, size_t first, size_t count, uint8_t *out, std::string &message) const override;
  size_t stepCount() const override { return steps_; }

 private:
  template <typename T>
  bool fill(size_t step, size_t first, size_t count, T *out, std::string &message) const;

  std::shared_ptr<const hdf5::DataSet> values_;
  std::shared_ptr<const hdf5::DataSet> activeFlags_;  // null when the group has none
  bool isVector_;
  NoData noData_;
  size_t steps_;  // rows of the values (and of the flags)
};

// What the sources of every step of one group share.
struct StepRows {
  using NoData = Hdf5StepReader::NoData;

  StepRows(std::shared_ptr<const hdf5::DataSet> values, bool isVector, NoData noData = NoData::None,
           std::shared_ptr<const hdf5::DataSet> activeFlags = nullptr)
      : float32(values->isFloat32()),
        reader(std::make_shared<const Hdf5StepReader>(std::move(values), isVector, noData, std::move(activeFlags))),
        window(std::make_shared<RowWindow>()) {}

  bool float32;  // values kept as float32 in the window
  std::shared_ptr<const Hdf5StepReader> reader;
  std::shared_ptr<RowWindow> window;  // one window for all steps
};

class Hdf5StepSource final : public WindowedRowSource {
 public:
  // `valueCount` doubles (elements, twice that for vectors) and `flagCount` flags (0: none).
  Hdf5StepSource(const std::shared_ptr<const StepRows> &rows, hsize_t step, size_t valueCount, size_t flagCount = 0)
      : WindowedRowSource(rows->window, rows->reader, step, rows->float32, valueCount, flagCount) {}
};

// Whether `dataset` is shaped (at least `steps` x `elements`), with a last dimension of 2 for
// vectors; `isVector` tells which it is.
bool hasStepShape(const hdf5::DataSet &dataset, size_t steps, size_t elements, bool &isVector);

}  // namespace mdal
