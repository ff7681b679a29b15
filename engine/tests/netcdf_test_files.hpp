// Small netCDF files written straight through the netCDF C library, so the readers' tests can
// give them exactly the shape (or the fault) a case needs.
#pragma once

#include <netcdf.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zorvane_test {

// Dimensions, variables and attributes are defined at once, while values wait in memory until
// close(), because a classic file takes no data before its definitions end. Failures use EXPECT,
// as ASSERT cannot return from a constructor or a chained call.
class NetcdfBuilder {
 public:
  explicit NetcdfBuilder(const std::string &path) {
    EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER, &id_), NC_NOERR) << path;
  }
  // Leaving scope finishes the file; load it only after that or after close().
  ~NetcdfBuilder() { close(); }
  // A copy would close the same file id a second time.
  NetcdfBuilder(const NetcdfBuilder &) = delete;
  NetcdfBuilder &operator=(const NetcdfBuilder &) = delete;

  NetcdfBuilder &dimension(const std::string &name, size_t length) {
    int dimension = -1;
    EXPECT_EQ(nc_def_dim(id_, name.c_str(), length, &dimension), NC_NOERR) << name;
    dimensions_[name] = dimension;
    return *this;
  }
  // A variable over the named dimensions, written with `values` (converted by the library).
  NetcdfBuilder &variable(const std::string &name, nc_type type, const std::vector<std::string> &dimensions,
                          std::vector<double> values = {}) {
    std::vector<int> ids;
    // at() throws for a dimension not yet declared. An empty list makes a scalar variable.
    for (const std::string &dimension : dimensions) ids.push_back(dimensions_.at(dimension));
    int variable = -1;
    EXPECT_EQ(nc_def_var(id_, name.c_str(), type, static_cast<int>(ids.size()), ids.data(), &variable), NC_NOERR)
        << name;
    variables_[name] = variable;
    // There must be one value per element, the product of the dimension lengths, since the library
    // reads that many from the pointer.
    if (!values.empty()) data_[name] = std::move(values);
    return *this;
  }
  NetcdfBuilder &text(const std::string &variable, const std::string &name, const std::string &value) {
    EXPECT_EQ(nc_put_att_text(id_, varid(variable), name.c_str(), value.size(), value.data()), NC_NOERR);
    return *this;
  }
  NetcdfBuilder &number(const std::string &variable, const std::string &name, double value, nc_type type = NC_INT) {
    EXPECT_EQ(nc_put_att_double(id_, varid(variable), name.c_str(), type, 1, &value), NC_NOERR);
    return *this;
  }
  void close() {
    // Makes a second call, such as the destructor's after an explicit close(), do nothing.
    if (id_ < 0) return;
    EXPECT_EQ(nc_enddef(id_), NC_NOERR);
    for (const auto &[name, values] : data_)
      EXPECT_EQ(nc_put_var_double(id_, variables_.at(name), values.data()), NC_NOERR) << name;
    nc_close(id_);
    id_ = -1;
  }

 private:
  int varid(const std::string &variable) const { return variable.empty() ? NC_GLOBAL : variables_.at(variable); }

  int id_ = -1;
  std::map<std::string, int> dimensions_, variables_;
  std::map<std::string, std::vector<double>> data_;
};

}  // namespace zorvane_test
