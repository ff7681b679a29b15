// A netCDF file written beside its target and renamed over it when complete, so that a failed
// write never destroys the file it was replacing.
#pragma once

#include <memory>
#include <string>

#include "io/netcdf_file.hpp"

namespace mdal {

class NetcdfReplacement {
 public:
  // A new, empty classic file that will replace `target`.
  static std::unique_ptr<NetcdfReplacement> create(const std::string &target, std::string &error);
  // A copy of the existing `target`, open for adding to it.
  static std::unique_ptr<NetcdfReplacement> edit(const std::string &target, std::string &error);

  ~NetcdfReplacement();  // discards the temporary file unless committed
  NetcdfReplacement(const NetcdfReplacement &) = delete;
  NetcdfReplacement &operator=(const NetcdfReplacement &) = delete;

  NetcdfFile &file() { return *file_; }
  // Closes the file and renames it over the target; false (target untouched) on any failure.
  bool commit(std::string &error);

 private:
  NetcdfReplacement(std::string target, std::string temporary) : target_(std::move(target)), temporary_(std::move(temporary)) {}

  std::string target_;
  std::string temporary_;
  std::unique_ptr<NetcdfFile> file_;
  bool committed_ = false;
};

}  // namespace mdal
