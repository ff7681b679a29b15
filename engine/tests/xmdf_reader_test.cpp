// XMDF files written in the test: meshes at any depth and their names, and results loaded onto a
// mesh of another format (suffixes, time units, reference times, active flags, stored ranges).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hdf5_test_files.hpp"
#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::groupMetadata;
using zorvane_test::groupNamed;
using zorvane_test::groupNames;
using zorvane_test::Hdf5Writer;
using zorvane_test::loadDatasetsInto;
using zorvane_test::LoadedMesh;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// The loader recognises a file by this "File Type" entry: the tests below expect Err_UnknownFormat
// when it is absent or holds another text, so every file meant to be read as XMDF has to start
// with it.
void writeHeader(Hdf5Writer &file) { file.strings("File Type", {"Xmdf"}); }

// The quad and triangle of quadAndTriangle(), as XMDF stores a mesh.
void writeMesh(Hdf5Writer &file, const std::string &path, std::vector<int> nodeIds = {1, 2, 4, 5, 2, 3, 4, 0}) {
  // Five rows of x, y and z. The z column runs 1 to 5 in node order, so a test can tell from the
  // values alone which node each one came from.
  file.dataset<double>(path + "/Nodes/NodeLocs", {5, 3}, {0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4, 0, 1, 5});
  // Node ids count from 1 and each row has room for four. A row with fewer corners is padded: 1 2
  // 4 5 is a quad, while 2 3 4 0 is a triangle because 0 names no node.
  file.dataset<int>(path + "/Elements/Nodeids", {2, 4}, nodeIds);
}

TEST(XmdfMesh, MeshesAtAnyDepthAreNamedByTheirPathAndLoadByName) {
  TempDir dir;
  const std::string path = dir.file("meshes.h5");
  {
    // The inner scope ends the writer before MDAL opens the same file for reading.
    Hdf5Writer file(path);
    writeHeader(file);
    writeMesh(file, "/Module/first");
    // Two triangles, one padded with 0 and one with -1, so both paddings are covered. It also
    // makes the two meshes distinguishable by their face sizes: {3, 3} here against {4, 3} for the
    // other.
    writeMesh(file, "/Deeper/Module/second", {1, 2, 3, 0, 3, 4, 5, -1});
  }
  const std::string quoted = "XMDF:\"" + path + "\"";
  // Names come back sorted by path, not in the order written: /Deeper was written second but is
  // listed first. Entries are joined with ";;", and each one is a complete URI that can be passed
  // back to load that mesh.
  EXPECT_EQ(std::string(MDAL_MeshNames(path.c_str())), quoted + ":/Deeper/Module/second;;" + quoted + ":/Module/first");

  LoadedMesh first(path);  // the first in name order
  ASSERT_NE(first.handle, nullptr);
  EXPECT_EQ(MDAL_M_faceCount(first.handle), 2);
  // Sizes {3, 3} prove that the bare path picked /Deeper/Module/second; /Module/first would give
  // {4, 3}.
  EXPECT_EQ(zorvane_test::readGeometry(first.handle).faceSizes, (std::vector<int>{3, 3}));

  LoadedMesh named(quoted + ":/Module/first");
  ASSERT_NE(named.handle, nullptr);
  auto geometry = zorvane_test::readGeometry(named.handle);
  EXPECT_EQ(geometry.faceSizes, (std::vector<int>{4, 3}));
  // Ids from 1 become indices from 0, and the padding is dropped: 1 2 4 5 gives 0 1 3 4, and 2 3 4
  // 0 gives 1 2 3, seven indices in total.
  EXPECT_EQ(geometry.faceIndices, (std::vector<int>{0, 1, 3, 4, 1, 2, 3}));
  // The mesh file holds no results, so this one group is built from the z column of the node
  // coordinates.
  EXPECT_EQ(groupNames(named.handle), (std::vector<std::string>{"Z-Values"}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(named.handle, 0), 0)), (std::vector<double>{1, 2, 3, 4, 5}));

  LoadedMesh unknown(quoted + ":/Module/none");
  EXPECT_EQ(unknown.handle, nullptr);
  // The file itself is recognised, so a mesh path that it does not hold is reported as an
  // incompatible mesh and not as an unknown format.
  EXPECT_EQ(unknown.status, Err_IncompatibleMesh);
}

TEST(XmdfMesh, BadMeshesFailWithAStatus) {
  TempDir dir;
  struct Case {
    const char *what;
    std::vector<int> nodeIds;
  };
  // The mesh has five nodes, so valid ids are 1 to 5. Id 9 is simply out of range; 2147483647 is
  // the largest 32-bit int, where arithmetic done before the range check could overflow.
  for (const Case &c : {Case{"vertex past the end", {1, 2, 4, 9, 2, 3, 4, 0}},
                        Case{"huge vertex", {1, 2, 4, 2147483647, 2, 3, 4, 0}}}) {
    const std::string path = dir.file("bad.h5");
    {
      Hdf5Writer file(path);
      writeHeader(file);
      writeMesh(file, "/Module/mesh", c.nodeIds);
    }
    LoadedMesh mesh("XMDF:\"" + path + "\"");
    EXPECT_EQ(mesh.handle, nullptr) << c.what;
    EXPECT_EQ(mesh.status, Err_IncompatibleMesh) << c.what;
  }
  // Node coordinates of four columns.
  const std::string wide = dir.file("wide.h5");
  {
    Hdf5Writer file(wide);
    writeHeader(file);
    file.dataset<double>("/Module/mesh/Nodes/NodeLocs", {1, 4}, {0, 0, 0, 0});
  }
  LoadedMesh mesh("XMDF:\"" + wide + "\"");
  EXPECT_EQ(mesh.status, Err_IncompatibleMesh);
  // Not XMDF at all: an HDF5 file of another kind, and a text file.
  const std::string other = dir.file("other.h5");
  { Hdf5Writer file(other); }
  // The empty HDF5 file opens but has no "File Type", and the text file is not HDF5 at all. Both
  // are refused at recognition, hence a different status from the damaged meshes above.
  EXPECT_EQ(LoadedMesh("XMDF:\"" + other + "\"").status, Err_UnknownFormat);
  EXPECT_EQ(LoadedMesh("XMDF:\"" + dir.write("text.h5", "not hdf5") + "\"").status, Err_UnknownFormat);
}

// Results for the quad and triangle: two steps of depth (one group under Maximums too), a vector,
// and a group sized for another mesh.
std::string writeResults(const TempDir &dir) {
  const std::string path = dir.file("results.xmdf");
  // The writer is local, so it is destroyed when the function returns, before the caller loads the
  // path.
  Hdf5Writer file(path);
  writeHeader(file);
  const std::string depth = "/Run/Temporal/Depth";
  // The times are in the unit named by TimeUnits below: 90 minutes is expected back as 1.5 hours.
  file.dataset<double>(depth + "/Times", {2}, {0, 90});
  file.dataset<float>(depth + "/Values", {2, 5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Ranges as the file states them (not those of the values): they are taken, not recomputed.
  file.dataset<float>(depth + "/Mins", {2}, {-1, -2});
  file.dataset<float>(depth + "/Maxs", {2}, {10, 20});
  // One row per step and one flag per face, not per vertex: the mesh has two faces. The 255 checks
  // that a flag other than 1 also counts as active.
  file.dataset<uint8_t>(depth + "/Active", {2, 2}, {255, 0, 1, 1});
  // Reftime is a Julian day, stored here as text. Such days begin at noon, so 2451545.0 is
  // 2000-01-01T12:00:00.
  file.attribute(depth, "TimeUnits", "Minutes").attribute(depth, "Reftime", "2451545.0");

  // The last path part repeats the name of the temporal group, so the loader has to keep the two
  // apart: this one is expected as "Depth/Maximums".
  const std::string maximum = "/Run/Maximums/Depth";
  file.dataset<double>(maximum + "/Times", {1}, {0});
  file.dataset<float>(maximum + "/Values", {1, 5}, {5, 6, 7, 8, 9});
  file.dataset<float>(maximum + "/Mins", {1}, {5});
  file.dataset<float>(maximum + "/Maxs", {1}, {9});
  // The same kind of Julian day as a number instead of text. The extra half day moves it from noon
  // to midnight: 2000-01-02T00:00:00.
  file.attribute(maximum, "Reftime", 2451545.5);

  const std::string velocity = "/Run/Temporal/Velocity";
  file.dataset<double>(velocity + "/Times", {1}, {0});
  // A third dimension of 2 makes this a vector group. The pairs by vertex are (1,0), (0,1), (3,4),
  // (1,1) and (0,0).
  file.dataset<float>(velocity + "/Values", {1, 5, 2}, {1, 0, 0, 1, 3, 4, 1, 1, 0, 0});
  file.dataset<float>(velocity + "/Mins", {1}, {0});
  // The range of a vector group is that of the lengths: (3,4) is the longest pair, with length 5.
  file.dataset<float>(velocity + "/Maxs", {1}, {5});

  const std::string other = "/Run/Temporal/Other mesh";
  file.dataset<double>(other + "/Times", {1}, {0});
  // Seven values per step cannot belong to a mesh of five vertices.
  file.dataset<float>(other + "/Values", {1, 7}, {0, 0, 0, 0, 0, 0, 0});
  file.dataset<float>(other + "/Mins", {1}, {0});
  file.dataset<float>(other + "/Maxs", {1}, {0});
  return path;
}

TEST(XmdfDatasets, GroupsLoadOntoAMeshOfAnotherFormat) {
  TempDir dir;
  const std::string path = writeResults(dir);
  auto mesh = zorvane_test::createMesh("2DM", zorvane_test::quadAndTriangle());
  ASSERT_EQ(loadDatasetsInto(mesh.get(), path), MDAL_Status::None);
  // The group for another vertex count is left out without an error.
  EXPECT_EQ(groupNames(mesh.get()), (std::vector<std::string>{"Depth/Maximums", "Depth", "Velocity"}));

  MDAL_DatasetGroupH depth = groupNamed(mesh.get(), "Depth");
  EXPECT_EQ(std::string(MDAL_G_driverName(depth)), "XMDF");
  EXPECT_EQ(std::string(MDAL_G_uri(depth)), path);
  // TimeUnits shows up under an upper-case key, while Reftime is not listed here and is read
  // through MDAL_G_referenceTime instead.
  EXPECT_EQ(groupMetadata(depth),
            (std::vector<std::pair<std::string, std::string>>{{"name", "Depth"}, {"TIMEUNITS", "Minutes"}}));
  EXPECT_EQ(std::string(MDAL_G_referenceTime(depth)), "2000-01-01T12:00:00");
  EXPECT_EQ(MDAL_G_dataLocation(depth), DataOnVertices);
  ASSERT_EQ(MDAL_G_datasetCount(depth), 2);
  MDAL_DatasetH second = MDAL_G_dataset(depth, 1);
  EXPECT_DOUBLE_EQ(MDAL_D_time(second), 1.5);
  EXPECT_EQ(valuesOf(second), (std::vector<double>{5, 6, 7, 8, 9}));
  EXPECT_TRUE(MDAL_D_hasActiveFlagCapability(second));
  EXPECT_EQ(zorvane_test::activeOf(MDAL_G_dataset(depth, 0)), (std::vector<int>{1, 0}));
  double minimum = 0, maximum = 0;
  MDAL_D_minimumMaximum(second, &minimum, &maximum);
  // The values of this step run from 5 to 9, so -2 and 20 can only come from the stored Mins and
  // Maxs.
  EXPECT_EQ(minimum, -2);
  EXPECT_EQ(maximum, 20);
  // The group range spans the stored ranges of its steps: the lowest of -1 and -2, and the highest
  // of 10 and 20.
  MDAL_G_minimumMaximum(depth, &minimum, &maximum);
  EXPECT_EQ(minimum, -2);
  EXPECT_EQ(maximum, 20);

  MDAL_DatasetGroupH peak = groupNamed(mesh.get(), "Depth/Maximums");
  EXPECT_EQ(std::string(MDAL_G_referenceTime(peak)), "2000-01-02T00:00:00");
  // Without an Active dataset the group reports no flags, rather than flags that are all set.
  EXPECT_FALSE(MDAL_D_hasActiveFlagCapability(MDAL_G_dataset(peak, 0)));

  MDAL_DatasetGroupH velocity = groupNamed(mesh.get(), "Velocity");
  EXPECT_FALSE(MDAL_G_hasScalarData(velocity));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(velocity, 0)), (std::vector<double>{1, 0, 0, 1, 3, 4, 1, 1, 0, 0}));
  // Blocks that start inside a pair still read the right halves.
  std::vector<double> pair(2);
  // Start and count are in vertices, not in single numbers: start 2 skips two pairs, so reading
  // begins at the fifth stored number and yields (3,4). The return value counts pairs too.
  EXPECT_EQ(MDAL_D_data(MDAL_G_dataset(velocity, 0), 2, 1, VECTOR_2D_DOUBLE, pair.data()), 1);
  EXPECT_EQ(pair, (std::vector<double>{3, 4}));
}

TEST(XmdfDatasets, GroupsOfWrongTypesOrShapesAreLeftOut) {
  TempDir dir;
  const std::string path = dir.file("odd.xmdf");
  {
    Hdf5Writer file(path);
    writeHeader(file);
    // Values as text, Times of two steps over one row of values, Active for another face count,
    // and a group without Maxs.
    file.strings("/Run/Text/Values", {"a", "b", "c", "d", "e"});
    file.dataset<double>("/Run/Text/Times", {1}, {0});
    file.dataset<float>("/Run/Text/Mins", {1}, {0});
    file.dataset<float>("/Run/Text/Maxs", {1}, {0});
    // Times, Mins and Maxs agree on two steps here, so the single row of Values is what does not
    // fit.
    file.dataset<double>("/Run/Short/Times", {2}, {0, 1});
    file.dataset<float>("/Run/Short/Values", {1, 5}, {1, 2, 3, 4, 5});
    file.dataset<float>("/Run/Short/Mins", {2}, {0, 0});
    file.dataset<float>("/Run/Short/Maxs", {2}, {0, 0});
    file.dataset<double>("/Run/Flags/Times", {1}, {0});
    file.dataset<float>("/Run/Flags/Values", {1, 5}, {1, 2, 3, 4, 5});
    file.dataset<float>("/Run/Flags/Mins", {1}, {0});
    file.dataset<float>("/Run/Flags/Maxs", {1}, {0});
    // Three flags in the row, while the mesh has two faces; the rest of the group is well formed.
    file.dataset<uint8_t>("/Run/Flags/Active", {1, 3}, {1, 1, 1});
    file.dataset<double>("/Run/NoMaxs/Times", {1}, {0});
    file.dataset<float>("/Run/NoMaxs/Values", {1, 5}, {1, 2, 3, 4, 5});
    file.dataset<float>("/Run/NoMaxs/Mins", {1}, {0});
  }
  auto mesh = zorvane_test::createMesh("2DM", zorvane_test::quadAndTriangle());
  // Leaving groups out is not an error, even when none remains: the load reports None and the mesh
  // simply gains no group.
  EXPECT_EQ(loadDatasetsInto(mesh.get(), path), MDAL_Status::None);
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0);
}

// Values of a float64 file keep their precision; flags of a wider integer type are active
// wherever they are not 0 (negative or past a byte included).
TEST(XmdfDatasets, DoubleValuesAndIntegerFlags) {
  TempDir dir;
  const std::string path = dir.file("doubles.xmdf");
  {
    Hdf5Writer file(path);
    writeHeader(file);
    const std::string depth = "/Run/Temporal/Depth";
    file.dataset<double>(depth + "/Times", {2}, {0, 1});
    // Numbers such as 1.1 have no exact binary form, so a detour through float would change them
    // and fail the exact comparison below.
    file.dataset<double>(depth + "/Values", {2, 5}, {0.1, 0.2, 0.3, 0.4, 0.5, 1.1, 1.2, 1.3, 1.4, 1.5});
    file.dataset<float>(depth + "/Mins", {2}, {0, 1});
    file.dataset<float>(depth + "/Maxs", {2}, {1, 2});
    // 256 would become 0 if cut to one byte, and -1 would be lost by a test for greater than 0.
    // Both must read as active, giving {0, 1} and {1, 0}.
    file.dataset<int>(depth + "/Active", {2, 2}, {0, 256, -1, 0});
  }
  auto mesh = zorvane_test::createMesh("2DM", zorvane_test::quadAndTriangle());
  ASSERT_EQ(loadDatasetsInto(mesh.get(), path), MDAL_Status::None);
  MDAL_DatasetGroupH depth = groupNamed(mesh.get(), "Depth");
  ASSERT_EQ(MDAL_G_datasetCount(depth), 2);
  EXPECT_EQ(valuesOf(MDAL_G_dataset(depth, 1)), (std::vector<double>{1.1, 1.2, 1.3, 1.4, 1.5}));
  EXPECT_EQ(zorvane_test::activeOf(MDAL_G_dataset(depth, 0)), (std::vector<int>{0, 1}));
  EXPECT_EQ(zorvane_test::activeOf(MDAL_G_dataset(depth, 1)), (std::vector<int>{1, 0}));
}

TEST(XmdfDatasets, FilesThatAreNoXmdfAreRefused) {
  TempDir dir;
  auto mesh = zorvane_test::createMesh("2DM", zorvane_test::quadAndTriangle());
  const std::string plain = dir.file("plain.h5");
  {
    Hdf5Writer file(plain);
    // The entry exists but holds another text, so its content is checked and not just its
    // presence.
    file.strings("File Type", {"Other"});
  }
  EXPECT_EQ(loadDatasetsInto(mesh.get(), plain), Err_UnknownFormat);
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0);
}

}  // namespace
