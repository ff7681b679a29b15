/*
 * Connects the binary DAT reader and writer to the driver interface, each override passing its
 * call straight to a free function.
 */
#include "drivers/binary_dat/binary_dat_driver.hpp"

#include "core/dataset_group.hpp"
#include "drivers/binary_dat/binary_dat_reader.hpp"
#include "drivers/binary_dat/binary_dat_writer.hpp"

namespace mdal {
namespace {

class BinaryDatDriver final : public Driver {
 public:
  BinaryDatDriver()
      : Driver(
            DriverInfo{"BINARY_DAT", "Binary DAT", "*.dat", kReadDatasets | kWriteDatasetsOnVertices, -1, "", "dat"}) {}

  // Looks only at the leading version number, so a file accepted here can still fail in
  // loadDatasets().
  bool canReadDatasets(const std::string &file) const override { return looksLikeBinaryDat(file); }
  void loadDatasets(const std::string &file, Mesh &mesh) const override { readBinaryDat(file, mesh); }
  bool persist(DatasetGroup &group) const override { return writeBinaryDat(group); }
};

}  // namespace

std::unique_ptr<mdal::Driver> createBinaryDatDriver() { return std::make_unique<BinaryDatDriver>(); }

}  // namespace mdal
