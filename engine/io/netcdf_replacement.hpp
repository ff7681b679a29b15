// A netCDF file written beside its target and renamed over it when complete (util/atomic_file's
// AtomicPath, since the netCDF library writes by name), so that a failed write never destroys
// the file it was replacing.
#pragma once

#include <memory>
#include <string>

#include "io/netcdf_file.hpp"
#include "util/atomic_file.hpp"

namespace mdal {

class NetcdfReplacement {
 public:
  // A new, empty classic file that will replace `target`.
  static std::unique_ptr<NetcdfReplacement> create(const std::string &target, std::string &error);
  // A copy of the existing `target`, open for adding to it.
  static std::unique_ptr<NetcdfReplacement> edit(const std::string &target, std::string &error);

  NetcdfReplacement(const NetcdfReplacement &) = delete;
  NetcdfReplacement &operator=(const NetcdfReplacement &) = delete;

  NetcdfFile &file() { return *file_; }
  // Closes the file and renames it over the target; false (target untouched) on any failure.
  bool commit(std::string &error);

 private:
  explicit NetcdfReplacement(const std::string &target) : target_(target), path_(target) {}

  std::string target_;
  AtomicPath path_;                   // removes the temporary file unless committed...
  std::unique_ptr<NetcdfFile> file_;  // ...after the file on it is closed (members die in reverse)
};

}  // namespace mdal
