// The cheap refusals the netCDF drivers' probes make before opening a file: never a refusal of a
// file the netCDF library would show the dimensions or variables asked for (netCDF-4 layouts
// included), and a refusal of HDF5 files of other formats.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "hdf5_test_files.hpp"
#include "io/netcdf_file.hpp"
#include "test_support.hpp"

namespace {

using mdal::NetcdfFile;
using zorvane_test::Hdf5Writer;
using zorvane_test::TempDir;

// What the library itself shows: every dimension of `names` / some variable with `attribute`.
bool opensWithDimensions(const std::string &path, const std::vector<std::string> &names) {
  std::string error;
  auto file = NetcdfFile::open(path, error);
  if (!file) return false;
  for (const std::string &name : names)
    if (file->dimensionId(name) < 0) return false;
  return true;
}

bool opensWithVariableAttribute(const std::string &path, const char *attribute) {
  std::string error;
  auto file = NetcdfFile::open(path, error);
  if (!file) return false;
  for (int variable = 0; variable < file->variableCount(); ++variable)
    if (file->hasAttribute(variable, attribute)) return true;
  return false;
}

// A netCDF file in `format` (NC_NETCDF4 or classic) with dimensions "number_of_points" and "time"
// and a variable "mesh" with a cf_role. `pointsVariableElsewhere` adds a variable named
// "number_of_points" laid out on "time", which netCDF-4 keeps under another name than the
// dimension's.
void writeNetcdf(const std::string &path, int format, bool pointsVariableElsewhere) {
  int id = -1, points = -1, time = -1, mesh = -1, other = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | format, &id), NC_NOERR);
  ASSERT_EQ(nc_def_dim(id, "number_of_points", 3, &points), NC_NOERR);
  ASSERT_EQ(nc_def_dim(id, "time", 2, &time), NC_NOERR);
  ASSERT_EQ(nc_def_var(id, "mesh", NC_INT, 0, nullptr, &mesh), NC_NOERR);
  ASSERT_EQ(nc_put_att_text(id, mesh, "cf_role", 13, "mesh_topology"), NC_NOERR);
  if (pointsVariableElsewhere) {
    ASSERT_EQ(nc_def_var(id, "number_of_points", NC_DOUBLE, 1, &time, &other), NC_NOERR);
  }
  ASSERT_EQ(nc_close(id), NC_NOERR);
}

struct ProbeCase {
  const char *name;
  std::vector<std::string> dimensions;
  bool expected;  // the library's own answer, checked too
};

TEST(NetcdfProbe, NeverRefusesWhatTheLibraryShows) {
  TempDir dir;
  const std::vector<ProbeCase> cases = {
      {"points", {"number_of_points"}, true},
      {"points_and_time", {"number_of_points", "time"}, true},
      {"missing", {"nMesh2D_nodes", "time"}, false},
  };
  for (int format : {NC_NETCDF4, 0})
    for (bool elsewhere : {false, true}) {
      const std::string path = dir.file("file" + std::to_string(format) + std::to_string(elsewhere) + ".nc");
      writeNetcdf(path, format, elsewhere);
      for (const ProbeCase &probe : cases) {
        SCOPED_TRACE(path + " " + probe.name);
        ASSERT_EQ(opensWithDimensions(path, probe.dimensions), probe.expected);
        // Classic files are never inspected; netCDF-4 ones are, and refused when they lack one.
        const bool inspected = format == NC_NETCDF4;
        EXPECT_EQ(NetcdfFile::mayHaveDimensions(path, probe.dimensions), probe.expected || !inspected);
      }
      ASSERT_TRUE(opensWithVariableAttribute(path, "cf_role"));
      EXPECT_TRUE(NetcdfFile::mayHaveVariableAttribute(path, "cf_role"));
      EXPECT_EQ(NetcdfFile::mayHaveVariableAttribute(path, "standard_name"), format != NC_NETCDF4);
    }
}

TEST(NetcdfProbe, RefusesHdf5FilesOfOtherFormatsAndLetsOthersThrough) {
  TempDir dir;
  const std::string xmdf = dir.file("results.h5");
  {
    Hdf5Writer file(xmdf);
    file.strings("File Type", {"Xmdf"});
    file.dataset<double>("mesh/Nodes/NodeLocs", {1, 3}, {0, 0, 0});
    file.attribute("mesh/Nodes/NodeLocs", "units", "m");
    // A dataset of a dimension's name in a subgroup is no root dimension.
    file.dataset<double>("mesh/time", {1}, {0});
  }
  EXPECT_FALSE(NetcdfFile::mayHaveDimensions(xmdf, {"time"}));
  EXPECT_FALSE(NetcdfFile::mayHaveVariableAttribute(xmdf, "cf_role"));
  EXPECT_FALSE(opensWithDimensions(xmdf, {"time"}));

  // Files that are no HDF5 (or none at all) are left to the library.
  const std::string text = dir.write("mesh.nc", "not netCDF at all");
  EXPECT_TRUE(NetcdfFile::mayHaveDimensions(text, {"time"}));
  EXPECT_TRUE(NetcdfFile::mayHaveVariableAttribute(dir.file("absent.nc"), "cf_role"));
}

}  // namespace
