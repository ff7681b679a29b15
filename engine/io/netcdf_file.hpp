// An open netCDF file, over the netCDF C library.
//
// The handle is closed on every path (the destructor), and every library error is turned into a
// false return with the library's message, once, here. The netCDF library is not thread-safe: every
// call into it goes through the one process-wide lock of the format libraries
// (io/format_library_lock.hpp), so two threads may read two meshes at once.
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mdal {

class NetcdfFile {
 public:
  // Opens an existing file for reading (or for adding variables, with `writable`). Null when the
  // library cannot open it; `error` then holds its message.
  static std::unique_ptr<NetcdfFile> open(const std::string &path, std::string &error, bool writable = false);
  // Creates (or truncates) a netCDF classic file in define mode.
  static std::unique_ptr<NetcdfFile> create(const std::string &path, std::string &error);

  // Cheap refusals for the format probes, made before any open. Opening an HDF5 file through the
  // netCDF library reads the metadata of every object in it (milliseconds for a results file of
  // another HDF5 format), and the netCDF drivers probe before those formats. A netCDF-4 file keeps
  // the dimensions and variables the probes look for in its HDF5 root group, so these look there
  // alone and answer false only when the file surely lacks them; any other file (classic netCDF,
  // an HDF5 file the library will not open here) gets true, and the probe opens it.
  // Whether the file may have every root dimension of `names`.
  static bool mayHaveDimensions(const std::string &path, const std::vector<std::string> &names);
  // Whether the file may have a root variable with attribute `attribute`.
  static bool mayHaveVariableAttribute(const std::string &path, const char *attribute);

  ~NetcdfFile();
  NetcdfFile(const NetcdfFile &) = delete;
  NetcdfFile &operator=(const NetcdfFile &) = delete;

  const std::string &path() const { return path_; }

  // ---- structure ----
  // Id of the dimension or variable, -1 when absent.
  int dimensionId(const std::string &name) const;
  int variableId(const std::string &name) const;
  size_t dimensionLength(int dimension) const;  // 0 for an unknown id
  std::string dimensionName(int dimension) const;
  int variableCount() const;
  std::string variableName(int variable) const;
  std::vector<int> variableDimensions(int variable) const;
  nc_type variableType(int variable) const;

  // ---- attributes (variable NC_GLOBAL for the file's own) ----
  bool hasAttribute(int variable, const std::string &name) const;
  // Text of a char or string attribute; nullopt when absent or of another type.
  std::optional<std::string> textAttribute(int variable, const std::string &name) const;
  // First value of a numeric attribute, converted; nullopt when absent or not numeric.
  std::optional<double> numberAttribute(int variable, const std::string &name) const;

  // ---- values (converted by the library; false with `error` on failure) ----
  bool readDoubles(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count, double *out,
                   std::string &error) const;
  bool readInts(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count, int *out,
                std::string &error) const;
  // The whole variable; its size is the product of its dimensions.
  bool readAllDoubles(int variable, std::vector<double> &out, std::string &error) const;
  bool readAllInts(int variable, std::vector<int> &out, std::string &error) const;
  size_t elementCount(int variable) const;

  // ---- writing ----
  // Leaves variables unfilled until written (the library otherwise writes every value twice);
  // only for writers that write every value of every variable.
  bool skipPrefill(std::string &error);
  bool redefine(std::string &error);
  bool endDefine(std::string &error);
  // Returns the new id, or -1 with `error`.
  int defineDimension(const std::string &name, size_t length, std::string &error);
  int defineVariable(const std::string &name, nc_type type, const std::vector<int> &dimensions, std::string &error);
  bool putText(int variable, const std::string &name, const std::string &value, std::string &error);
  bool putInt(int variable, const std::string &name, int value, std::string &error);
  bool putDouble(int variable, const std::string &name, double value, std::string &error);
  bool writeDoubles(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count,
                    const double *values, std::string &error);
  bool writeInts(int variable, const std::vector<size_t> &start, const std::vector<size_t> &count, const int *values,
                 std::string &error);
  // Flushes and closes; false when the library reports a failure (the destructor closes silently).
  bool close(std::string &error);

 private:
  NetcdfFile(int id, std::string path) : id_(id), path_(std::move(path)) {}

  int id_;
  std::string path_;
  bool open_ = true;
};

}  // namespace mdal
