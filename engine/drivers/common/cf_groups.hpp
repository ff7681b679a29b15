// The dataset groups of a CF netCDF results file (UGRID, 3Di): every variable on an element
// dimension of the mesh, with or without time, becomes a group whose values stay in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/netcdf_file.hpp"
#include "mdal.h"
#include "util/datetime.hpp"

namespace mdal {

class Mesh;

struct CfElementDimension {
  int dimension = -1;
  MDAL_DataLocation location = DataOnVertices;
  // Mesh element i is file element selection[i]; null: all file elements, in order.
  std::shared_ptr<const std::vector<size_t>> selection;
};

enum class CfNaming { Ugrid, ThreeDi };

struct CfGroupsRequest {
  std::string driverName;
  std::string uri;  // the groups' URI: the data file
  std::vector<CfElementDimension> elements;
  int timeDimension = -1;  // -1: one time step at 0
  std::string timeVariable = "time";
  std::function<bool(const std::string &variableName)> ignored;
  CfNaming naming = CfNaming::Ugrid;
  bool fillValuesAsNoData = true;
};

// The time of each step of the file in milliseconds and the CF reference time; one step at 0 when
// the file has no time dimension.
struct CfTimeAxis {
  std::vector<int64_t> milliseconds{0};
  DateTime referenceTime;
};
CfTimeAxis readCfTimeAxis(const NetcdfFile &file, int timeDimension, const std::string &timeVariable,
                          const DateTime &fallbackReference = DateTime());

// Appends the groups, sorted by name, to the mesh. False (with `error`) when the file cannot
// give what it declares.
bool addCfGroups(const std::shared_ptr<const NetcdfFile> &file, const CfGroupsRequest &request, Mesh &mesh,
                 std::string &error);

}  // namespace mdal
