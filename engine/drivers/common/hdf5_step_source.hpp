// Values of one time step that stay in an HDF5 results file: row `step` of a dataset shaped
// (steps x elements) for scalars or (steps x elements x 2) for vectors, as XMDF, FLO-2D and the
// plan files of HEC-RAS store them. Shared by those drivers.
#pragma once

#include <memory>

#include "core/value_source.hpp"
#include "io/hdf5_file.hpp"

namespace mdal {

class Hdf5StepSource : public ValueSource {
 public:
  enum class NoData { None, Zero };  // FLO-2D writes 0 where a cell has no value

  Hdf5StepSource(std::shared_ptr<const hdf5::DataSet> values, hsize_t step, bool isVector, NoData noData = NoData::None,
                 std::shared_ptr<const hdf5::DataSet> activeFlags = nullptr)
      : values_(std::move(values)),
        activeFlags_(std::move(activeFlags)),
        step_(step),
        isVector_(isVector),
        noData_(noData) {}

  bool readValues(size_t first, size_t count, double *out, std::string &message) const override;
  // Row `step` of a (steps x faces) uint8 dataset; any value but 0 is active.
  bool readActiveFlags(size_t first, size_t count, int *out, std::string &message) const override;

 private:
  std::shared_ptr<const hdf5::DataSet> values_;
  std::shared_ptr<const hdf5::DataSet> activeFlags_;
  hsize_t step_;
  bool isVector_;
  NoData noData_;
};

// Whether `dataset` is shaped (at least `steps` x `elements`), with a last dimension of 2 for
// vectors; `isVector` tells which it is.
bool hasStepShape(const hdf5::DataSet &dataset, size_t steps, size_t elements, bool &isVector);

}  // namespace mdal
