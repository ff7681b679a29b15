/*
 * Wraps an open netCDF handle in methods that take the shared lock around the library calls.
 * Opening, defining, reading and writing values pass the library's code through succeeded(), which
 * fills the caller's error text; inquiries turn a failure into -1, 0, NC_NAT, nullopt or something
 * empty. A reader goes from name to id, then to dimensions and lengths, and from those to
 * start/count blocks. A writer creates the file, defines dimensions before the variables that use
 * them, calls endDefine, writes values and closes. Two static probes look into the HDF5 root group
 * instead of opening through netCDF.
 */
#include "io/netcdf_file.hpp"

#include <sys/stat.h>

#include <mutex>

#include "io/format_library_lock.hpp"
#include "io/hdf5_file.hpp"
#include "util/file_contents.hpp"

namespace mdal {

namespace {

// Shared with the HDF5 wrapper because netCDF-4 files are handled by the HDF5 library underneath;
// a separate mutex would let two threads into it at once.
std::recursive_mutex &libraryLock() { return formatLibraryMutex(); }

using Guard = std::lock_guard<std::recursive_mutex>;

// Leaves `error` untouched on success, so its text means something only after a false return.
bool succeeded(int code, std::string &error) {
  if (code == NC_NOERR) return true;
  error = nc_strerror(code);
  return false;
}

// The root group of the file when it is an HDF5 file (its signature first, as netCDF-4 writes
// them) that the HDF5 library opens; nullopt otherwise.
std::optional<hdf5::Group> hdf5Root(const std::string &path) {
  // The hex escape ends at H, which is no hex digit, so the literal is 1 + 3 + 4 = 8 bytes.
  // Comparing them first spares classic files an HDF5 open.
  static const std::string kSignature("\x89HDF\r\n\x1a\n", 8);
  if (readFileHead(path, kSignature.size()) != kSignature) return std::nullopt;
  auto file = hdf5::File::open(path);
  if (!file) return std::nullopt;
  // The group shares ownership of the file, so it stays usable after the local pointer is gone.
  hdf5::Group root = file->root();
  if (root.id() < 0) return std::nullopt;
  return root;
}

}  // namespace

// True also means "cannot tell"; only a readable root group lacking one of the names gives false.
bool NetcdfFile::mayHaveDimensions(const std::string &path, const std::vector<std::string> &names) {
  auto root = hdf5Root(path);
  if (!root) return true;
  // Each dimension is a dataset of its name, or, when a variable of that name is laid out on
  // other dimensions, of its name after this prefix.
  for (const std::string &name : names)
    if (!root->hasDataSet(name) && !root->hasDataSet("_nc4_non_coord_" + name)) return false;
  return true;
}

bool NetcdfFile::mayHaveVariableAttribute(const std::string &path, const char *attribute) {
  auto root = hdf5Root(path);
  if (!root) return true;
  // A library failure proves nothing about the file, so it counts as "may have".
  return root->anyDataSetHasAttribute(attribute).value_or(true);
}

std::unique_ptr<NetcdfFile> NetcdfFile::open(const std::string &path, std::string &error, bool writable) {
  // A FIFO or a device named as a mesh must not block the library's open.
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file passes; a missing path gets the same
  // message as a device.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file: " + path;
    return nullptr;
  }
  Guard guard(libraryLock());
  int id = -1;
  if (!succeeded(nc_open(path.c_str(), writable ? NC_WRITE : NC_NOWRITE, &id), error)) return nullptr;
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<NetcdfFile>(new NetcdfFile(id, path));
}

std::unique_ptr<NetcdfFile> NetcdfFile::create(const std::string &path, std::string &error) {
  Guard guard(libraryLock());
  int id = -1;
  if (!succeeded(nc_create(path.c_str(), NC_CLOBBER, &id), error)) return nullptr;
  return std::unique_ptr<NetcdfFile>(new NetcdfFile(id, path));
}

// After close() the id must not be closed again: the library may have given it to another file.
NetcdfFile::~NetcdfFile() {
  if (!open_) return;
  Guard guard(libraryLock());
  nc_close(id_);
}

bool NetcdfFile::close(std::string &error) {
  if (!open_) return true;
  Guard guard(libraryLock());
  // Cleared before the result is known, so a failed close is not retried by the destructor. A
  // second call returns true, so only the first result tells whether the data got out.
  open_ = false;
  return succeeded(nc_close(id_), error);
}

int NetcdfFile::dimensionId(const std::string &name) const {
  Guard guard(libraryLock());
  int dimension = -1;
  return nc_inq_dimid(id_, name.c_str(), &dimension) == NC_NOERR ? dimension : -1;
}

// The -1 for an absent variable equals NC_GLOBAL: passed on unchecked to an attribute method, it
// would address the file's own attributes.
int NetcdfFile::variableId(const std::string &name) const {
  Guard guard(libraryLock());
  int variable = -1;
  return nc_inq_varid(id_, name.c_str(), &variable) == NC_NOERR ? variable : -1;
}

// 0 is also the true length of an unlimited dimension without records.
size_t NetcdfFile::dimensionLength(int dimension) const {
  Guard guard(libraryLock());
  size_t length = 0;
  return nc_inq_dimlen(id_, dimension, &length) == NC_NOERR ? length : 0;
}

std::string NetcdfFile::dimensionName(int dimension) const {
  Guard guard(libraryLock());
  // NC_MAX_NAME does not count the terminating NUL.
  char name[NC_MAX_NAME + 1] = {0};
  return nc_inq_dimname(id_, dimension, name) == NC_NOERR ? std::string(name) : std::string();
}

int NetcdfFile::variableCount() const {
  Guard guard(libraryLock());
  int count = 0;
  return nc_inq_nvars(id_, &count) == NC_NOERR ? count : 0;
}

std::string NetcdfFile::variableName(int variable) const {
  Guard guard(libraryLock());
  char name[NC_MAX_NAME + 1] = {0};
  return nc_inq_varname(id_, variable, name) == NC_NOERR ? std::string(name) : std::string();
}

std::vector<int> NetcdfFile::variableDimensions(int variable) const {
  Guard guard(libraryLock());
  int count = 0;
  // A scalar variable and a failed inquiry both give an empty list.
  if (nc_inq_varndims(id_, variable, &count) != NC_NOERR || count <= 0) return {};
  std::vector<int> dimensions(static_cast<size_t>(count));
  if (nc_inq_vardimid(id_, variable, dimensions.data()) != NC_NOERR) return {};
  return dimensions;
}

nc_type NetcdfFile::variableType(int variable) const {
  Guard guard(libraryLock());
  nc_type type = NC_NAT;
  return nc_inq_vartype(id_, variable, &type) == NC_NOERR ? type : NC_NAT;
}

// Dimensions of 10 and 3 give 30, and a zero length gives 0. A scalar gives 1, as does an unknown
// id, which the library then refuses when read.
size_t NetcdfFile::elementCount(int variable) const {
  size_t count = 1;
  for (int dimension : variableDimensions(variable)) count *= dimensionLength(dimension);
  return count;
}

bool NetcdfFile::hasAttribute(int variable, const std::string &name) const {
  Guard guard(libraryLock());
  int attribute = -1;
  return nc_inq_attid(id_, variable, name.c_str(), &attribute) == NC_NOERR;
}

std::optional<std::string> NetcdfFile::textAttribute(int variable, const std::string &name) const {
  Guard guard(libraryLock());
  nc_type type = NC_NAT;
  size_t length = 0;
  if (nc_inq_att(id_, variable, name.c_str(), &type, &length) != NC_NOERR) return std::nullopt;
  if (type == NC_CHAR) {
    std::string text(length, '\0');
    if (length > 0 && nc_get_att_text(id_, variable, name.c_str(), text.data()) != NC_NOERR) return std::nullopt;
    // Some writers count the terminating NUL in the length.
    const size_t end = text.find('\0');
    // A length of 3 holding "m", NUL, NUL becomes "m".
    if (end != std::string::npos) text.resize(end);
    return text;
  }
  if (type == NC_STRING && length >= 1) {
    // The library fills every entry, so there must be room for all, though only the first is
    // returned. It allocates the strings, hence the copy before they are freed.
    std::vector<char *> strings(length, nullptr);
    if (nc_get_att_string(id_, variable, name.c_str(), strings.data()) != NC_NOERR) return std::nullopt;
    std::string text = strings[0] ? strings[0] : "";
    nc_free_string(length, strings.data());
    return text;
  }
  return std::nullopt;
}

std::optional<double> NetcdfFile::numberAttribute(int variable, const std::string &name) const {
  Guard guard(libraryLock());
  nc_type type = NC_NAT;
  size_t length = 0;
  if (nc_inq_att(id_, variable, name.c_str(), &type, &length) != NC_NOERR) return std::nullopt;
  // Type ids above NC_STRING are user-defined types, which have no plain conversion to double.
  if (length == 0 || type == NC_CHAR || type == NC_STRING || type > NC_STRING) return std::nullopt;
  std::vector<double> values(length);
  const int code = nc_get_att_double(id_, variable, name.c_str(), values.data());
  // NC_ERANGE reports a value that did not fit, not a failed read, so the result is still used.
  if (code != NC_NOERR && code != NC_ERANGE) return std::nullopt;
  return values[0];
}

// `start` and `count` need one entry per dimension, since the library gets bare pointers without a
// length. Start {2, 0} with count {1, 3} puts three values of row 2 into `out`.
bool NetcdfFile::readDoubles(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count,
                             double *out, std::string &error) const {
  Guard guard(libraryLock());
  return succeeded(nc_get_vara_double(id_, variable, start.data(), count.data(), out), error);
}

// A stored value outside the range of int makes this return false, unlike the tolerance in
// numberAttribute.
bool NetcdfFile::readInts(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count, int *out,
                          std::string &error) const {
  Guard guard(libraryLock());
  return succeeded(nc_get_vara_int(id_, variable, start.data(), count.data(), out), error);
}

bool NetcdfFile::readAllDoubles(int variable, std::vector<double> &out, std::string &error) const {
  out.resize(elementCount(variable));
  // A variable without records is a success with an empty vector.
  if (out.empty()) return true;
  Guard guard(libraryLock());
  return succeeded(nc_get_var_double(id_, variable, out.data()), error);
}

bool NetcdfFile::readAllInts(int variable, std::vector<int> &out, std::string &error) const {
  out.resize(elementCount(variable));
  if (out.empty()) return true;
  Guard guard(libraryLock());
  return succeeded(nc_get_var_int(id_, variable, out.data()), error);
}

// Belongs before endDefine, where a classic file would fill its fixed-size variables. Values never
// written are then undefined.
bool NetcdfFile::skipPrefill(std::string &error) {
  Guard guard(libraryLock());
  int previous = 0;
  return succeeded(nc_set_fill(id_, NC_NOFILL, &previous), error);
}

// Needed before adding definitions to a classic file that was opened writable or has left define
// mode.
bool NetcdfFile::redefine(std::string &error) {
  Guard guard(libraryLock());
  return succeeded(nc_redef(id_), error);
}

bool NetcdfFile::endDefine(std::string &error) {
  Guard guard(libraryLock());
  return succeeded(nc_enddef(id_), error);
}

// A length of 0 is NC_UNLIMITED and defines a dimension that grows as records are written.
int NetcdfFile::defineDimension(const std::string &name, size_t length, std::string &error) {
  Guard guard(libraryLock());
  int dimension = -1;
  return succeeded(nc_def_dim(id_, name.c_str(), length, &dimension), error) ? dimension : -1;
}

// Dimensions go from slowest to fastest varying, the order `start` and `count` follow later; an
// empty list defines a scalar.
int NetcdfFile::defineVariable(const std::string &name, nc_type type, const std::vector<int> &dimensions,
                               std::string &error) {
  Guard guard(libraryLock());
  int variable = -1;
  const int code = nc_def_var(id_, name.c_str(), type, static_cast<int>(dimensions.size()),
                              dimensions.empty() ? nullptr : dimensions.data(), &variable);
  return succeeded(code, error) ? variable : -1;
}

// Stored without a terminating NUL; NC_GLOBAL as `variable` attaches the text to the file.
bool NetcdfFile::putText(int variable, const std::string &name, const std::string &value, std::string &error) {
  Guard guard(libraryLock());
  return succeeded(nc_put_att_text(id_, variable, name.c_str(), value.size(), value.data()), error);
}

bool NetcdfFile::putInt(int variable, const std::string &name, int value, std::string &error) {
  Guard guard(libraryLock());
  return succeeded(nc_put_att_int(id_, variable, name.c_str(), NC_INT, 1, &value), error);
}

bool NetcdfFile::putDouble(int variable, const std::string &name, double value, std::string &error) {
  Guard guard(libraryLock());
  return succeeded(nc_put_att_double(id_, variable, name.c_str(), NC_DOUBLE, 1, &value), error);
}

// A classic file must have left define mode. Along an unlimited dimension, writing at start 5 with
// count 1 extends a shorter length to 6.
bool NetcdfFile::writeDoubles(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count,
                              const double *values, std::string &error) {
  Guard guard(libraryLock());
  return succeeded(nc_put_vara_double(id_, variable, start.data(), count.data(), values), error);
}

bool NetcdfFile::writeInts(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count,
                           const int *values, std::string &error) {
  Guard guard(libraryLock());
  return succeeded(nc_put_vara_int(id_, variable, start.data(), count.data(), values), error);
}

}  // namespace mdal
