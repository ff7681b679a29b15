// A thin RAII layer over the HDF5 C library, for the drivers of HDF5 based formats.
//
// Every identifier the library hands out is owned by an object here and closed on every path.
// The library's own error printing is switched off: failures come back as false / nullopt, and the
// driver turns them into its status. Debian's HDF5 is the serial build, which is not thread-safe,
// so every call into the library, closing included, is made under the one process-wide lock of
// the format libraries (io/format_library_lock.hpp; two threads may read two meshes, or two
// datasets of one mesh, at once).
#pragma once

#include <hdf5.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mdal::hdf5 {

// The lock held around every HDF5 call (recursive: wrapper calls nest).
std::recursive_mutex &libraryMutex();

// Whether `path` is an HDF5 file (false for missing files and other formats, without messages).
bool isHdf5File(const std::string &path);

// One HDF5 identifier, closed when the owner goes.
class Id {
 public:
  Id() = default;
  explicit Id(hid_t id) : id_(id) {}
  ~Id() { reset(); }
  Id(Id &&other) noexcept : id_(other.release()) {}
  Id &operator=(Id &&other) noexcept;
  Id(const Id &) = delete;
  Id &operator=(const Id &) = delete;

  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }
  void reset();

 private:
  hid_t release() {
    hid_t id = id_;
    id_ = -1;
    return id;
  }
  hid_t id_ = -1;
};

class Group;

// An open file. Groups and datasets opened from it keep it alive.
class File : public std::enable_shared_from_this<File> {
 public:
  // Read-only (writable = false) or read-write; null when the file is no HDF5 file or cannot be opened.
  // Inside a ProbeSession (io/probe_session.hpp), read-only opens of one path share one open.
  static std::shared_ptr<File> open(const std::string &path, bool writable = false);
  // A new, empty file (replacing one of the same name); null on failure.
  static std::shared_ptr<File> create(const std::string &path);

  // A file held in memory only: a copy of `image` (an HDF5 file's bytes) opened read-write, or a
  // new empty file when `image` is null. Writers fill it and take its image() to write it out.
  static std::shared_ptr<File> openInMemory(const std::string *image);

  explicit File(Id id) : id_(std::move(id)) {}
  // The bytes of the file as it stands; nullopt on failure.
  std::optional<std::string> image() const;
  Group root() const;
  hid_t id() const { return id_.get(); }
  // Writes what is buffered; false when the library reports an error.
  bool flush() const;

 private:
  Id id_;
};

// Drops the opens this thread's probe session shared (ProbeSession::end calls it).
void forgetProbeOpens();

enum class ValueClass { Integer, Float, String, Compound, Other };

// A dataset or an attribute: both have a type and a shape and read the same way.
class DataSet {
 public:
  DataSet(std::shared_ptr<const File> file, Id id, bool isAttribute)
      : file_(std::move(file)), id_(std::move(id)), isAttribute_(isAttribute) {}

  // Extent of each dimension (empty for a scalar); nullopt when the library fails.
  std::optional<std::vector<hsize_t>> shape() const;
  // Number of elements (1 for a scalar).
  std::optional<size_t> elementCount() const;
  // Extent of the first dimension (the time steps of a results dataset, the rows of a table); 0 for
  // a scalar or when the library fails.
  size_t rowCount() const;
  ValueClass valueClass() const;
  // Whether the values are 4-byte floats (which readers keep as floats rather than widen early).
  bool isFloat32() const;

  // Reads the block [start, start + count) (one entry per dimension), converted to the native
  // type, into `out` (room for the product of `count`). A block outside the extent is refused.
  bool read(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, double *out) const;
  bool read(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, float *out) const;
  bool read(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, int *out) const;
  // Flags: one byte per element, 0 exactly where the stored number is 0 (bytes are read as they
  // are, wider integers clipped to a byte, which keeps them non-zero).
  bool readFlags(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, uint8_t *out) const;
  // A 2-D dataset read in blocks of rows, converted: use(firstRow, rowCount, values) for each block
  // (values row after row); a 1-D one as rows of one value. Readers of large arrays use it so that
  // no second copy of the whole array is ever held, and each block is used while it is in the
  // cache. False when a read fails, the dataset is neither 1-D nor 2-D, or `use` returns false.
  template <typename T, typename Use>
  bool readRowBlocks(size_t rowsPerBlock, Use use) const {
    auto dims = shape();
    if (!dims || dims->empty() || dims->size() > 2 || rowsPerBlock == 0) return false;
    const bool flat = dims->size() == 1;
    const size_t rows = (*dims)[0], width = flat ? 1 : (*dims)[1];
    std::vector<T> block;
    for (size_t first = 0; first < rows; first += rowsPerBlock) {
      const size_t count = std::min(rowsPerBlock, rows - first);
      block.resize(count * width);
      const bool read =
          flat ? this->read({first}, {count}, block.data()) : this->read({first, 0}, {count, width}, block.data());
      if (!read || !use(first, count, block.data())) return false;
    }
    return true;
  }
  // Every element, converted (a dataset of more elements than `limit` is refused).
  std::optional<std::vector<double>> readDoubles(size_t limit = SIZE_MAX) const;
  std::optional<std::vector<int>> readInts(size_t limit = SIZE_MAX) const;
  // Every element of a string dataset (fixed or variable length), without trailing NULs/spaces.
  std::optional<std::vector<std::string>> readStrings(size_t limit = SIZE_MAX) const;
  // The string member `field` of every element of a compound dataset.
  std::optional<std::vector<std::string>> readStringField(const std::string &field, size_t limit = SIZE_MAX) const;

  // An attribute of this dataset (nullopt when absent, or when this is an attribute itself).
  std::optional<DataSet> attribute(const std::string &name) const;

  // Writes every element of the dataset (of the size it was created with).
  bool write(const float *values) const;
  bool write(const double *values) const;

 private:
  template <typename T>
  bool readBlock(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, hid_t memType, T *out) const;
  template <typename T>
  std::optional<std::vector<T>> readEvery(size_t limit) const;
  bool writeAll(hid_t memType, const void *values) const;
  // 1 for an unsigned byte type, -1 for a signed one, 0 for any other type.
  int byteSign() const;

  std::shared_ptr<const File> file_;
  Id id_;
  bool isAttribute_;
};

class Group {
 public:
  Group(std::shared_ptr<const File> file, Id id) : file_(std::move(file)), id_(std::move(id)) {}

  // Names of the member groups / datasets, in name order.
  std::vector<std::string> groupNames() const;
  std::vector<std::string> dataSetNames() const;
  bool hasGroup(const std::string &name) const;
  bool hasDataSet(const std::string &name) const;
  bool hasAttribute(const std::string &name) const;
  // Whether some member dataset carries attribute `attribute`; nullopt when the library fails.
  std::optional<bool> anyDataSetHasAttribute(const std::string &attribute) const;

  // `path` is relative to this group (it may hold several levels: "a/b/c").
  std::optional<Group> group(const std::string &path) const;
  std::optional<DataSet> dataSet(const std::string &path) const;
  std::optional<DataSet> attribute(const std::string &name) const;
  // The first string of a string attribute; nullopt when absent or not a string.
  std::optional<std::string> stringAttribute(const std::string &name) const;
  // The first value of a numeric attribute; nullopt when absent or not a number.
  std::optional<double> numberAttribute(const std::string &name) const;

  // Writing.
  std::optional<Group> createGroup(const std::string &name) const;
  // A dataset of `shape` float32 / float64 values, left for the caller to fill.
  std::optional<DataSet> createFloatDataSet(const std::string &name, const std::vector<hsize_t> &shape) const;
  std::optional<DataSet> createDoubleDataSet(const std::string &name, const std::vector<hsize_t> &shape) const;
  bool writeStringDataSet(const std::string &name, const std::string &value) const;
  bool writeStringAttribute(const std::string &name, const std::string &value) const;
  bool writeIntAttribute(const std::string &name, int value) const;
  bool writeFloatAttribute(const std::string &name, float value) const;

  hid_t id() const { return id_.get(); }

 private:
  std::vector<std::string> memberNames(H5O_type_t type) const;
  std::optional<DataSet> createDataSet(const std::string &name, const std::vector<hsize_t> &shape,
                                       hid_t fileType) const;

  std::shared_ptr<const File> file_;
  Id id_;
};

}  // namespace mdal::hdf5
