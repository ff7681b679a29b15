/*
 * Reads and writes HDF5 files through RAII ids, with failures returned as null, an empty optional
 * or false. A File is opened or created first, its root Group leads to further groups, data sets
 * and attributes, and each of these keeps a share of the File so that it stays open while they are
 * in use. Attributes and data sets share one class, whose isAttribute_ flag picks between the
 * library's two families of calls. Public operations hold the process-wide recursive lock while in
 * the library, and the helpers that take a raw location rely on their caller's lock.
 */
#include "io/hdf5_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "io/format_library_lock.hpp"
#include "io/probe_session.hpp"

namespace mdal::hdf5 {

namespace {

// Holds the library lock; the first one also switches HDF5's error printing off, so a probe of a
// file in another format prints nothing.
class Lock {
 public:
  // guard_ is built before the body runs, so switching the printing off already happens under the
  // lock.
  Lock() : guard_(libraryMutex()) {
    static const bool silenced = [] {
      H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
      return true;
    }();
    (void)silenced;
  }

 private:
  // The mutex is recursive because locked methods call one another: readStrings() calls
  // valueClass() and elementCount(), which lock again.
  std::lock_guard<std::recursive_mutex> guard_;
};

// The library opens what it is given: a FIFO or a device named as a results file would block it or
// feed it forever, so only regular files go in.
bool isRegularFile(const std::string &path) {
  // stat() follows symbolic links, so a link to a regular file passes; a missing path fails.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Multiplies the extents, returning SIZE_MAX when the result would overflow, which callers treat
// as a marker and not as a count. No dimensions give 1, the single element of a scalar; {3, 4}
// gives 12 and {5, 0} gives 0.
size_t product(const std::vector<hsize_t> &dims) {
  size_t n = 1;
  for (hsize_t d : dims) {
    if (d != 0 && n > SIZE_MAX / d) return SIZE_MAX;
    n *= static_cast<size_t>(d);
  }
  return n;
}

// Stops at the first NUL or at `size`, then drops trailing spaces, so both NUL-padded and
// space-padded text comes out clean. Leading spaces stay.
std::string trimmed(const char *text, size_t size) {
  size_t n = 0;
  while (n < size && text[n] != '\0') ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text, n);
}

// Fixed-length strings of `size` bytes each, or variable-length ones, read into std::strings.
// `readInto` performs the H5Dread / H5Aread with the memory type it is given.
template <typename ReadInto>
std::optional<std::vector<std::string>> readStringElements(hid_t fileType, hid_t space, size_t count,
                                                           ReadInto readInto) {
  std::vector<std::string> strings;
  strings.reserve(count);
  Id memType(H5Tcopy(H5T_C_S1));
  if (!memType.valid()) return std::nullopt;
  // For variable-length strings the library allocates each string and fills in a pointer to it; a
  // null pointer becomes an empty string.
  if (H5Tis_variable_str(fileType) > 0) {
    if (H5Tset_size(memType.get(), H5T_VARIABLE) < 0) return std::nullopt;
    std::vector<char *> pointers(count, nullptr);
    if (count > 0 && !readInto(memType.get(), pointers.data())) return std::nullopt;
    for (char *p : pointers) strings.push_back(p ? trimmed(p, std::strlen(p)) : std::string());
    // The strings belong to the library until this call frees them, so it must come after they are
    // copied and with the same type and space as the read.
    if (count > 0) H5Dvlen_reclaim(memType.get(), space, H5P_DEFAULT, pointers.data());
    return strings;
  }
  const size_t size = H5Tget_size(fileType);
  // An element may take at most 1 MiB (1 << 20 bytes), so a damaged type size does not lead to a
  // huge buffer.
  if (size == 0 || size > (1u << 20)) return std::nullopt;
  // H5T_C_S1 is NUL-terminated by default, which would cost a full-length string its last
  // character. With NUL padding all `size` bytes can hold text, and trimmed() finds the end.
  if (H5Tset_size(memType.get(), size) < 0 || H5Tset_strpad(memType.get(), H5T_STR_NULLPAD) < 0) return std::nullopt;
  std::vector<char> bytes(size * count);
  if (count > 0 && !readInto(memType.get(), bytes.data())) return std::nullopt;
  for (size_t i = 0; i < count; ++i) strings.push_back(trimmed(bytes.data() + i * size, size));
  return strings;
}

}  // namespace

std::recursive_mutex &libraryMutex() { return formatLibraryMutex(); }

// The result of H5Fis_hdf5 is negative on an error, so an unreadable file counts as not HDF5.
bool isHdf5File(const std::string &path) {
  if (!isRegularFile(path)) return false;
  Lock lock;
  return H5Fis_hdf5(path.c_str()) > 0;
}

// ---- Id ----------------------------------------------------------------------------------------

Id &Id::operator=(Id &&other) noexcept {
  // Without this test, assigning an Id to itself would drop the reference it is about to take
  // over.
  if (this != &other) {
    reset();
    id_ = other.release();
  }
  return *this;
}

// Gives up one reference, which closes the object when it was the last, whatever kind of id it is.
// A negative id means empty, so a second call does nothing.
void Id::reset() {
  if (id_ < 0) return;
  Lock lock;
  H5Idec_ref(id_);
  id_ = -1;
}

// ---- File --------------------------------------------------------------------------------------

namespace {

// Returns null for anything that is not a regular HDF5 file or that the library refuses. The
// signature check and the open happen under one Lock, so no other thread enters the library
// between them.
std::shared_ptr<File> openFile(const std::string &path, bool writable) {
  if (!isRegularFile(path)) return nullptr;
  Lock lock;
  if (H5Fis_hdf5(path.c_str()) <= 0) return nullptr;
  Id id(H5Fopen(path.c_str(), writable ? H5F_ACC_RDWR : H5F_ACC_RDONLY, H5P_DEFAULT));
  if (!id.valid()) return nullptr;
  return std::make_shared<File>(std::move(id));
}

// The one read-only open a probe session shares: the last path opened, and what that gave (null
// for a file HDF5 does not open, so the next probe does not try again).
struct ProbeOpen {
  std::string path;
  std::shared_ptr<File> file;
};
// Being per thread, the entry needs no lock of its own. An empty optional means nothing was probed
// yet, which differs from an entry whose file is null.
thread_local std::optional<ProbeOpen> t_probeOpen;

}  // namespace

// Outside a probe session, or for writing, each call opens the file anew. Inside one, a repeated
// path gets the same File and another path replaces the entry: probing a, a, b, a opens three
// times. Paths are compared as text, so two spellings of one file count as different.
std::shared_ptr<File> File::open(const std::string &path, bool writable) {
  if (writable || !ProbeSession::active()) return openFile(path, writable);
  if (!t_probeOpen || t_probeOpen->path != path) t_probeOpen = ProbeOpen{path, openFile(path, false)};
  return t_probeOpen->file;
}

// Drops the calling thread's entry only, so it has to run on the thread that probed. The file
// itself stays open while a Group or DataSet still shares it.
void forgetProbeOpens() { t_probeOpen.reset(); }

// H5F_ACC_TRUNC discards the contents of an existing file at this path.
std::shared_ptr<File> File::create(const std::string &path) {
  Lock lock;
  Id id(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
  if (!id.valid()) return nullptr;
  return std::make_shared<File>(std::move(id));
}

// With an image, opens a writable file on its bytes; with null, starts an empty one.
std::shared_ptr<File> File::openInMemory(const std::string *image) {
  Lock lock;
  Id access(H5Pcreate(H5P_FILE_ACCESS));
  // The core driver keeps the file in memory and grows it in steps of 1 MiB; the final 0 turns off
  // the backing store, so nothing is written to disk on close.
  if (!access.valid() || H5Pset_fapl_core(access.get(), 1 << 20, 0) < 0) return nullptr;
  // The library tells open files apart by name: every in-memory file gets its own.
  static unsigned long counter = 0;
  // The plain static counter is protected by the Lock above; the first name is in-memory-1.h5.
  const std::string name = "in-memory-" + std::to_string(++counter) + ".h5";
  Id id;
  if (image) {
    // The library copies the buffer into the property list, so the caller's string is not modified
    // despite the const_cast.
    if (H5Pset_file_image(access.get(), const_cast<char *>(image->data()), image->size()) < 0) return nullptr;
    id = Id(H5Fopen(name.c_str(), H5F_ACC_RDWR, access.get()));
  } else {
    id = Id(H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()));
  }
  if (!id.valid()) return nullptr;
  return std::make_shared<File>(std::move(id));
}

std::optional<std::string> File::image() const {
  Lock lock;
  // Changes still held in the library's caches must be flushed first, or the image would lack
  // them.
  if (H5Fflush(id_.get(), H5F_SCOPE_GLOBAL) < 0) return std::nullopt;
  // Called with a null buffer, this returns just the size needed; the second call must then
  // deliver exactly that many bytes.
  const ssize_t size = H5Fget_file_image(id_.get(), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (H5Fget_file_image(id_.get(), bytes.data(), bytes.size()) != size) return std::nullopt;
  return bytes;
}

// shared_from_this() needs a File already owned by a shared_ptr, as the factories above return it.
// If the open fails the Group holds an invalid id, which the lookups below answer with nothing
// found.
Group File::root() const {
  Lock lock;
  return Group(shared_from_this(), Id(H5Gopen2(id_.get(), "/", H5P_DEFAULT)));
}

bool File::flush() const {
  Lock lock;
  return H5Fflush(id_.get(), H5F_SCOPE_GLOBAL) >= 0;
}

// ---- DataSet -----------------------------------------------------------------------------------

std::optional<std::vector<hsize_t>> DataSet::shape() const {
  Lock lock;
  Id space(isAttribute_ ? H5Aget_space(id_.get()) : H5Dget_space(id_.get()));
  if (!space.valid()) return std::nullopt;
  const int rank = H5Sget_simple_extent_ndims(space.get());
  // HDF5 allows at most 32 dimensions. Rank 0 is a scalar and returns an empty vector, not an
  // empty optional.
  if (rank < 0 || rank > 32) return std::nullopt;
  std::vector<hsize_t> dims(static_cast<size_t>(rank));
  if (rank > 0 && H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) < 0) return std::nullopt;
  return dims;
}

std::optional<size_t> DataSet::elementCount() const {
  auto dims = shape();
  if (!dims) return std::nullopt;
  // SIZE_MAX is product()'s overflow marker, so it is turned into a failure here.
  const size_t n = product(*dims);
  if (n == SIZE_MAX) return std::nullopt;
  return n;
}

// The length of the first dimension. A scalar and an unreadable shape both give 0, so callers
// cannot tell them apart.
size_t DataSet::rowCount() const {
  auto dims = shape();
  return dims && !dims->empty() ? static_cast<size_t>((*dims)[0]) : 0;
}

// A type that cannot be read is reported as Other, which the read methods refuse like any
// unsupported class.
ValueClass DataSet::valueClass() const {
  Lock lock;
  Id type(isAttribute_ ? H5Aget_type(id_.get()) : H5Dget_type(id_.get()));
  if (!type.valid()) return ValueClass::Other;
  switch (H5Tget_class(type.get())) {
    case H5T_INTEGER: return ValueClass::Integer;
    case H5T_FLOAT: return ValueClass::Float;
    case H5T_STRING: return ValueClass::String;
    case H5T_COMPOUND: return ValueClass::Compound;
    default: return ValueClass::Other;
  }
}

// Reads a block of a numeric data set or attribute into `out`, packed in row-major order. memType
// must describe what is really written there: T may be a plain byte, as in the float32 path of the
// double read, so the compiler does not check the match.
template <typename T>
bool DataSet::readBlock(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, hid_t memType,
                        T *out) const {
  Lock lock;
  const ValueClass kind = valueClass();
  if (kind != ValueClass::Integer && kind != ValueClass::Float) return false;
  auto dims = shape();
  if (!dims || dims->size() != start.size() || start.size() != count.size()) return false;
  // The bound is tested by subtraction because start + count could wrap around. With an extent of
  // 10 and a start of 8, a count of 2 passes and 3 fails.
  for (size_t i = 0; i < dims->size(); ++i)
    if (start[i] > (*dims)[i] || count[i] > (*dims)[i] - start[i]) return false;
  const size_t n = product(count);
  // An empty block succeeds without a read and leaves `out` untouched.
  if (n == 0) return true;
  if (isAttribute_) {
    // Attributes are small and read whole; only the whole extent is asked of them.
    if (n != product(*dims)) return false;
    // H5Aread takes no selection. Within the bounds checked above, a non-empty block as large as
    // the extent must start at zero and cover everything.
    return H5Aread(id_.get(), memType, out) >= 0;
  }
  Id fileSpace(H5Dget_space(id_.get()));
  if (!fileSpace.valid()) return false;
  if (!dims->empty() &&
      H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr) < 0)
    return false;
  // The memory side is one flat run of n elements, whatever the rank of the file side, so no gaps
  // appear in `out`.
  const hsize_t flat = n;
  Id memSpace(H5Screate_simple(1, &flat, nullptr));
  if (!memSpace.valid()) return false;
  return H5Dread(id_.get(), memType, memSpace.get(), fileSpace.get(), H5P_DEFAULT, out) >= 0;
}

// Matches 4-byte floats of either byte order, since the later read into the native type swaps
// bytes when needed.
bool DataSet::isFloat32() const {
  Lock lock;
  Id type(isAttribute_ ? H5Aget_type(id_.get()) : H5Dget_type(id_.get()));
  return type.valid() && H5Tget_class(type.get()) == H5T_FLOAT && H5Tget_size(type.get()) == 4;
}

// Returns 1 for unsigned bytes, -1 for signed bytes and 0 for everything else, including a type
// that cannot be read.
int DataSet::byteSign() const {
  Lock lock;
  Id type(isAttribute_ ? H5Aget_type(id_.get()) : H5Dget_type(id_.get()));
  if (!type.valid() || H5Tget_class(type.get()) != H5T_INTEGER || H5Tget_size(type.get()) != 1) return 0;
  return H5Tget_sign(type.get()) == H5T_SGN_NONE ? 1 : -1;
}

bool DataSet::read(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, double *out) const {
  // HDF5's own float-to-double conversion is several times slower than reading the floats and
  // widening them here; results files are mostly float32.
  // The floats go into the first half of `out` and are widened in place from the last, so no
  // second array is needed: double i overlaps floats 2i and 2i + 1, both read by then.
  if (!isFloat32()) return readBlock(start, count, H5T_NATIVE_DOUBLE, out);
  const size_t n = product(count);
  if (n == SIZE_MAX) return false;
  unsigned char *bytes = reinterpret_cast<unsigned char *>(out);
  if (!readBlock(start, count, H5T_NATIVE_FLOAT, bytes)) return false;
  // The loop must run downwards. With n = 4, float 3 sits in bytes 12 to 15 and becomes double 3
  // in bytes 24 to 31; going upwards, double 0 would overwrite float 1 before it was read.
  for (size_t i = n; i-- > 0;) {
    float value;
    // The copy into `value` avoids reading double storage through a float pointer, and at i = 0 it
    // takes the source out before the overlapping write.
    std::memcpy(&value, bytes + i * sizeof(float), sizeof(float));
    out[i] = value;
  }
  return true;
}

bool DataSet::read(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, float *out) const {
  return readBlock(start, count, H5T_NATIVE_FLOAT, out);
}

bool DataSet::read(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, int *out) const {
  // Flags are bytes: as with floats, widening them here beats the library's conversion.
  const int sign = byteSign();
  if (sign == 0) return readBlock(start, count, H5T_NATIVE_INT, out);
  const size_t n = product(count);
  if (n == SIZE_MAX) return false;
  // The signedness decides the widened value: the byte 0xFF becomes 255 when unsigned and -1 when
  // signed, so each case needs its own buffer type.
  if (sign > 0) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[n]);
    if (!readBlock(start, count, H5T_NATIVE_UINT8, bytes.get())) return false;
    std::copy(bytes.get(), bytes.get() + n, out);
  } else {
    std::unique_ptr<int8_t[]> bytes(new int8_t[n]);
    if (!readBlock(start, count, H5T_NATIVE_INT8, bytes.get())) return false;
    std::copy(bytes.get(), bytes.get() + n, out);
  }
  return true;
}

bool DataSet::readFlags(const std::vector<hsize_t> &start, const std::vector<hsize_t> &count, uint8_t *out) const {
  // A signed byte keeps its bits (non-zero stays non-zero); anything else is clipped by the library.
  const int sign = byteSign();
  // Clipping keeps large flags set: an int of 256 arrives as 127, where cutting it to its low byte
  // would give 0.
  return readBlock(start, count, sign > 0 ? H5T_NATIVE_UINT8 : H5T_NATIVE_INT8, out);
}

template <typename T>
std::optional<std::vector<T>> DataSet::readEvery(size_t limit) const {
  auto dims = shape();
  if (!dims) return std::nullopt;
  const size_t n = product(*dims);
  // The limit is tested before the allocation, so an oversized extent fails without claiming
  // memory. An overflowed product is SIZE_MAX and exceeds any smaller limit.
  if (n > limit) return std::nullopt;
  std::vector<T> values(n);
  // Zeros as start and the full shape as count select everything; for a scalar both lists are
  // empty and one value is read.
  if (!read(std::vector<hsize_t>(dims->size(), 0), *dims, values.data())) return std::nullopt;
  return values;
}

std::optional<std::vector<double>> DataSet::readDoubles(size_t limit) const { return readEvery<double>(limit); }

std::optional<std::vector<int>> DataSet::readInts(size_t limit) const { return readEvery<int>(limit); }

std::optional<std::vector<std::string>> DataSet::readStrings(size_t limit) const {
  Lock lock;
  // Numbers are not converted to text: any class but String gives an empty optional, while a
  // string data set with no elements gives an empty vector.
  if (valueClass() != ValueClass::String) return std::nullopt;
  auto n = elementCount();
  if (!n || *n > limit) return std::nullopt;
  Id type(isAttribute_ ? H5Aget_type(id_.get()) : H5Dget_type(id_.get()));
  Id space(isAttribute_ ? H5Aget_space(id_.get()) : H5Dget_space(id_.get()));
  if (!type.valid() || !space.valid()) return std::nullopt;
  // The lambda hides the difference between attribute and data set from readStringElements, which
  // chooses the memory type and supplies the buffer.
  return readStringElements(type.get(), space.get(), *n, [&](hid_t memType, void *buffer) {
    return (isAttribute_ ? H5Aread(id_.get(), memType, buffer)
                         : H5Dread(id_.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer)) >= 0;
  });
}

// Extracts one fixed-length string member from every record of a compound data set. Attributes,
// unknown fields and variable-length members are refused.
std::optional<std::vector<std::string>> DataSet::readStringField(const std::string &field, size_t limit) const {
  Lock lock;
  if (isAttribute_ || valueClass() != ValueClass::Compound) return std::nullopt;
  auto n = elementCount();
  if (!n || *n > limit) return std::nullopt;
  Id type(H5Dget_type(id_.get()));
  if (!type.valid()) return std::nullopt;
  const int member = H5Tget_member_index(type.get(), field.c_str());
  if (member < 0) return std::nullopt;
  Id memberType(H5Tget_member_type(type.get(), static_cast<unsigned>(member)));
  if (!memberType.valid() || H5Tget_class(memberType.get()) != H5T_STRING || H5Tis_variable_str(memberType.get()) > 0)
    return std::nullopt;
  const size_t size = H5Tget_size(memberType.get());
  if (size == 0 || size > (1u << 20)) return std::nullopt;
  Id stringType(H5Tcopy(H5T_C_S1));
  if (!stringType.valid() || H5Tset_size(stringType.get(), size) < 0) return std::nullopt;
  // HDF5 matches compound members by name, so a memory type holding just this field leaves the
  // others out. The field sits at offset 0 and fills the record, which puts record i at byte i *
  // size.
  Id memType(H5Tcreate(H5T_COMPOUND, size));
  if (!memType.valid() || H5Tinsert(memType.get(), field.c_str(), 0, stringType.get()) < 0) return std::nullopt;
  std::vector<char> bytes(size * *n);
  if (*n > 0 && H5Dread(id_.get(), memType.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()) < 0) return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(*n);
  for (size_t i = 0; i < *n; ++i) strings.push_back(trimmed(bytes.data() + i * size, size));
  return strings;
}

std::optional<DataSet> DataSet::attribute(const std::string &name) const {
  Lock lock;
  // HDF5 attributes have no attributes of their own. Testing existence first lets a missing name
  // return without a failed open.
  if (isAttribute_ || H5Aexists(id_.get(), name.c_str()) <= 0) return std::nullopt;
  Id id(H5Aopen(id_.get(), name.c_str(), H5P_DEFAULT));
  if (!id.valid()) return std::nullopt;
  return DataSet(file_, std::move(id), true);
}

// Writes the full extent, so `values` must hold as many elements as the shape has; the library
// cannot check the length of the buffer. It converts from memType to the stored type where they
// differ.
bool DataSet::writeAll(hid_t memType, const void *values) const {
  Lock lock;
  if (isAttribute_) return H5Awrite(id_.get(), memType, values) >= 0;
  return H5Dwrite(id_.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) >= 0;
}

bool DataSet::write(const float *values) const { return writeAll(H5T_NATIVE_FLOAT, values); }
bool DataSet::write(const double *values) const { return writeAll(H5T_NATIVE_DOUBLE, values); }

// ---- Group -------------------------------------------------------------------------------------

std::vector<std::string> Group::memberNames(H5O_type_t type) const {
  Lock lock;
  std::vector<std::string> names;
  // An invalid id, as root() may leave behind, gives an empty list, the same as a group without
  // members.
  if (!id_.valid()) return names;
  H5G_info_t info;
  if (H5Gget_info(id_.get(), &info) < 0) return names;
  for (hsize_t i = 0; i < info.nlinks; ++i) {
    // The first call returns the length without the terminator. The buffer gets one byte more for
    // the NUL the second call writes, and resize() then removes it.
    const ssize_t size = H5Lget_name_by_idx(id_.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
    if (size < 0) continue;
    std::string name(static_cast<size_t>(size) + 1, '\0');
    if (H5Lget_name_by_idx(id_.get(), ".", H5_INDEX_NAME, H5_ITER_INC, i, name.data(), name.size(), H5P_DEFAULT) < 0)
      continue;
    name.resize(static_cast<size_t>(size));
    H5O_info_t object;
    // The query follows links, so a soft link counts as the type of its target, and one that leads
    // nowhere is skipped.
    if (H5Oget_info_by_name(id_.get(), name.c_str(), &object, H5P_DEFAULT) < 0) continue;
    if (object.type == type) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> Group::groupNames() const { return memberNames(H5O_TYPE_GROUP); }
std::vector<std::string> Group::dataSetNames() const { return memberNames(H5O_TYPE_DATASET); }

namespace {

// Whether `path` (relative to `location`) names an object of `type`; every level is checked, so a
// missing link never makes the library complain.
bool hasObject(hid_t location, const std::string &path, H5O_type_t type) {
  if (location < 0 || path.empty()) return false;
  size_t from = 0;
  while (true) {
    // H5Lexists expects the levels above the last to exist, so the prefixes are tested in turn:
    // "a/b/c" checks "a", then "a/b", then "a/b/c". At the last level `slash` is npos and substr()
    // takes the whole path.
    const size_t slash = path.find('/', from);
    const std::string prefix = path.substr(0, slash);
    if (H5Lexists(location, prefix.c_str(), H5P_DEFAULT) <= 0) return false;
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  H5O_info_t object;
  // A link may exist without its target, so the object itself still has to be queried.
  if (H5Oget_info_by_name(location, path.c_str(), &object, H5P_DEFAULT) < 0) return false;
  return object.type == type;
}

}  // namespace

bool Group::hasGroup(const std::string &name) const {
  Lock lock;
  return hasObject(id_.get(), name, H5O_TYPE_GROUP);
}

bool Group::hasDataSet(const std::string &name) const {
  Lock lock;
  return hasObject(id_.get(), name, H5O_TYPE_DATASET);
}

bool Group::hasAttribute(const std::string &name) const {
  Lock lock;
  return id_.valid() && H5Aexists(id_.get(), name.c_str()) > 0;
}

// Has three outcomes: true at the first data set that carries the attribute, false when none does
// or there are no data sets, and empty when the group is invalid or a query fails before a match.
std::optional<bool> Group::anyDataSetHasAttribute(const std::string &attribute) const {
  Lock lock;
  if (!id_.valid()) return std::nullopt;
  for (const std::string &name : dataSetNames()) {
    const htri_t has = H5Aexists_by_name(id_.get(), name.c_str(), attribute.c_str(), H5P_DEFAULT);
    if (has < 0) return std::nullopt;
    if (has > 0) return true;
  }
  return false;
}

// `path` may span several levels, such as "a/b". hasObject() also rejects an invalid id of this
// group, so H5Gopen2 is reached with an existing target of the right type.
std::optional<Group> Group::group(const std::string &path) const {
  Lock lock;
  if (!hasObject(id_.get(), path, H5O_TYPE_GROUP)) return std::nullopt;
  Id id(H5Gopen2(id_.get(), path.c_str(), H5P_DEFAULT));
  if (!id.valid()) return std::nullopt;
  return Group(file_, std::move(id));
}

std::optional<DataSet> Group::dataSet(const std::string &path) const {
  Lock lock;
  if (!hasObject(id_.get(), path, H5O_TYPE_DATASET)) return std::nullopt;
  Id id(H5Dopen2(id_.get(), path.c_str(), H5P_DEFAULT));
  if (!id.valid()) return std::nullopt;
  // The false marks a data set, so later calls use the H5D functions; attribute() below passes
  // true for the H5A ones.
  return DataSet(file_, std::move(id), false);
}

std::optional<DataSet> Group::attribute(const std::string &name) const {
  Lock lock;
  if (!hasAttribute(name)) return std::nullopt;
  Id id(H5Aopen(id_.get(), name.c_str(), H5P_DEFAULT));
  if (!id.valid()) return std::nullopt;
  return DataSet(file_, std::move(id), true);
}

std::optional<std::string> Group::stringAttribute(const std::string &name) const {
  auto value = attribute(name);
  if (!value) return std::nullopt;
  // Reads at most 1024 strings and returns the first; a larger attribute is treated like a missing
  // one.
  auto strings = value->readStrings(1024);
  if (!strings || strings->empty()) return std::nullopt;
  return strings->front();
}

std::optional<double> Group::numberAttribute(const std::string &name) const {
  auto value = attribute(name);
  if (!value) return std::nullopt;
  // Integer attributes are converted to double on the way, while a string attribute fails in
  // readBlock() and gives an empty optional.
  auto numbers = value->readDoubles(1024);
  if (!numbers || numbers->empty()) return std::nullopt;
  return numbers->front();
}

// Fails when the name is already taken, and with default link properties it does not create
// missing parent groups.
std::optional<Group> Group::createGroup(const std::string &name) const {
  Lock lock;
  Id id(H5Gcreate2(id_.get(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
  if (!id.valid()) return std::nullopt;
  return Group(file_, std::move(id));
}

std::optional<DataSet> Group::createDataSet(const std::string &name, const std::vector<hsize_t> &shape,
                                            hid_t fileType) const {
  Lock lock;
  // A null maximum makes the shape final: the data set cannot be extended later.
  Id space(H5Screate_simple(static_cast<int>(shape.size()), shape.data(), nullptr));
  if (!space.valid()) return std::nullopt;
  Id id(H5Dcreate2(id_.get(), name.c_str(), fileType, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
  if (!id.valid()) return std::nullopt;
  return DataSet(file_, std::move(id), false);
}

// The stored type is little-endian on every machine; write() hands over native floats and the
// library converts them if needed.
std::optional<DataSet> Group::createFloatDataSet(const std::string &name, const std::vector<hsize_t> &shape) const {
  return createDataSet(name, shape, H5T_IEEE_F32LE);
}

std::optional<DataSet> Group::createDoubleDataSet(const std::string &name, const std::vector<hsize_t> &shape) const {
  return createDataSet(name, shape, H5T_IEEE_F64LE);
}

namespace {

// A one-element string of the value's length (NUL terminated), as the formats we write keep them.
bool writeString(hid_t location, const std::string &name, const std::string &value, bool asAttribute) {
  Id type(H5Tcopy(H5T_C_S1));
  // The extra byte holds the terminator that c_str() supplies: "abc" is stored in 4 bytes. It also
  // gives an empty string size 1, as HDF5 does not accept a string type of size 0.
  if (!type.valid() || H5Tset_size(type.get(), value.size() + 1) < 0 || H5Tset_strpad(type.get(), H5T_STR_NULLTERM) < 0)
    return false;
  const hsize_t one = 1;
  Id space(H5Screate_simple(1, &one, nullptr));
  if (!space.valid()) return false;
  if (asAttribute) {
    // Creation fails if the attribute already exists, so a second write under the same name
    // returns false and leaves the first value.
    Id attribute(H5Acreate2(location, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
    return attribute.valid() && H5Awrite(attribute.get(), type.get(), value.c_str()) >= 0;
  }
  Id dataset(H5Dcreate2(location, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
  return dataset.valid() && H5Dwrite(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, value.c_str()) >= 0;
}

// fileType fixes how the number is stored and memType says what `value` points to; the two must
// fit the caller's variable, because the void pointer carries no type.
bool writeNumberAttribute(hid_t location, const std::string &name, hid_t fileType, hid_t memType, const void *value) {
  const hsize_t one = 1;
  Id space(H5Screate_simple(1, &one, nullptr));
  if (!space.valid()) return false;
  Id attribute(H5Acreate2(location, name.c_str(), fileType, space.get(), H5P_DEFAULT, H5P_DEFAULT));
  return attribute.valid() && H5Awrite(attribute.get(), memType, value) >= 0;
}

}  // namespace

bool Group::writeStringDataSet(const std::string &name, const std::string &value) const {
  Lock lock;
  return writeString(id_.get(), name, value, false);
}

bool Group::writeStringAttribute(const std::string &name, const std::string &value) const {
  Lock lock;
  return writeString(id_.get(), name, value, true);
}

// Stored as a 32-bit little-endian integer whatever the machine's own byte order, in an array of
// one element.
bool Group::writeIntAttribute(const std::string &name, int value) const {
  Lock lock;
  return writeNumberAttribute(id_.get(), name, H5T_STD_I32LE, H5T_NATIVE_INT, &value);
}

bool Group::writeFloatAttribute(const std::string &name, float value) const {
  Lock lock;
  return writeNumberAttribute(id_.get(), name, H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, &value);
}

}  // namespace mdal::hdf5
