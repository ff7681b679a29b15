// The cheap refusals the netCDF drivers' probes make before opening a file: never a refusal of a
// file the netCDF library would show the dimensions or variables asked for (netCDF-4 layouts
// included), and a refusal of HDF5 files of other formats.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <thread>
#include <vector>

#include "hdf5_test_files.hpp"
#include "io/netcdf_file.hpp"
#include "mdal.h"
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

// The probes of several threads at once go through the HDF5 and netCDF libraries, which are
// serialised: an XMDF file (refused by the netCDF probes without an open) and a netCDF-4 file
// (opened by them) probed from four threads give the drivers one thread finds.
TEST(NetcdfProbe, ThreadsProbingAtOnceFindTheDriversOneThreadFinds) {
  TempDir dir;
  const std::string xmdf = dir.file("mesh.h5");
  {
    Hdf5Writer file(xmdf);
    file.strings("File Type", {"Xmdf"});
    file.dataset<double>("mesh/Nodes/NodeLocs", {3, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    file.dataset<int>("mesh/Elements/Nodeids", {1, 3}, {1, 2, 3});
  }
  const std::string threeDi = dir.file("results_3di.nc");
  {
    int id = -1, dimension = -1;
    ASSERT_EQ(nc_create(threeDi.c_str(), NC_CLOBBER | NC_NETCDF4, &id), NC_NOERR);
    for (const char *name : {"nMesh2D_nodes", "nCorner_Nodes", "time"})
      ASSERT_EQ(nc_def_dim(id, name, 2, &dimension), NC_NOERR);
    ASSERT_EQ(nc_close(id), NC_NOERR);
  }
  const std::vector<std::string> files = {xmdf, threeDi};
  std::vector<std::string> alone;
  for (const std::string &file : files) alone.emplace_back(MDAL_MeshNames(file.c_str()));
  ASSERT_EQ(alone[0].rfind("XMDF:", 0), 0u) << alone[0];
  ASSERT_EQ(alone[1].rfind("3Di:", 0), 0u) << alone[1];

  std::vector<int> differing(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < differing.size(); ++t)
    threads.emplace_back([&, t] {
      for (size_t round = 0; round < 10; ++round) {
        const size_t which = (t + round) % files.size();
        differing[t] += std::string(MDAL_MeshNames(files[which].c_str())) != alone[which];
      }
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(differing, std::vector<int>(differing.size(), 0));
}

}  // namespace
