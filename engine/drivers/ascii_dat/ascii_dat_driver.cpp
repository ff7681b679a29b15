/*
 * Joins the ASCII DAT reader and writer to the driver interface. Probing looks only at the head of
 * a file, while loading and persisting pass straight to the reader and writer. The driver adds no
 * state of its own between these calls.
 */
#include "drivers/ascii_dat/ascii_dat_driver.hpp"

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "drivers/ascii_dat/ascii_dat_reader.hpp"
#include "drivers/ascii_dat/ascii_dat_writer.hpp"
#include "drivers/binary_dat/binary_dat_reader.hpp"
#include "util/file_contents.hpp"
#include "util/text.hpp"

namespace mdal {
namespace {

class AsciiDatDriver final : public Driver {
 public:
  AsciiDatDriver()
      : Driver(DriverInfo{"ASCII_DAT", "DAT", "*.dat",
                          kReadDatasets | kWriteDatasetsOnVertices | kWriteDatasetsOnFaces | kWriteDatasetsOnEdges, -1,
                          "", "dat"}) {}

  bool canReadDatasets(const std::string &file) const override {
    const std::string head = readFileHead(file, kProbeBytes);
    // A binary DAT file can carry "TS" in its first bytes (a dataset named "TSS"); it is never text.
    if (startsWithBinaryDatVersion(head)) return false;
    std::string_view firstLine(head);
    // With no newline in the head, find() gives npos and substr() keeps it all, so an overlong
    // first line is judged by its beginning alone.
    firstLine = firstLine.substr(0, firstLine.find('\n'));
    return looksLikeAsciiDat(trim(firstLine));
  }

  void loadDatasets(const std::string &file, Mesh &mesh) const override { readAsciiDat(file, mesh); }

  bool persist(DatasetGroup &group) const override { return writeAsciiDat(group); }
};

}  // namespace

std::unique_ptr<mdal::Driver> createAsciiDatDriver() { return std::make_unique<AsciiDatDriver>(); }

}  // namespace mdal
