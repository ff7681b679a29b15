// Meshes and groups saved as UGRID come back as they were: 1D and 2D meshes, mixed faces, with a
// CRS or none, vertex and face groups with their times and reference time; failed writes say so
// and leave the file they would have replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using namespace zorvane_test;

// The tests build meshes in memory, write them through the C API, load the file again and compare
// the result with what was put in. Groups go through addGroup, which creates a group, fills it and
// closes it; the close does the writing, so its status tells whether the file took the group. The
// failure tests then check that a refused write left the earlier content in place. The last test
// reads two files from two threads. NaN marks a missing value and is unequal to itself, so values
// that may hold it are compared with expectSameValues and not with ==.
const double kNan = std::numeric_limits<double>::quiet_NaN();

struct MeshCase {
  const char *description;
  Geometry geometry;
  // Set before saving and expected back character for character; an empty string means no CRS.
  const char *projection;
};

class UgridMeshRoundTrip : public ::testing::TestWithParam<MeshCase> {};

TEST_P(UgridMeshRoundTrip, GivesBackTheGeometryAndProjection) {
  const MeshCase &c = GetParam();
  TempDir dir;
  const std::string file = dir.file("mesh.nc");
  MeshPtr mesh = createMesh("Ugrid", c.geometry);
  MDAL_M_setProjection(mesh.get(), c.projection);
  MDAL_SaveMesh(mesh.get(), file.c_str(), "Ugrid");
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);

  LoadedMesh loaded("Ugrid:\"" + file + "\"");
  ASSERT_NE(loaded.handle, nullptr);
  EXPECT_EQ(loaded.status, MDAL_Status::None);
  const Geometry back = readGeometry(loaded.handle);
  // Compared exactly, without a tolerance: the coordinates must pass through the file unchanged.
  EXPECT_EQ(back.xyz, c.geometry.xyz);
  EXPECT_EQ(flatFaces(back), flatFaces(c.geometry));
  EXPECT_EQ(back.edgeStart, c.geometry.edgeStart);
  EXPECT_EQ(back.edgeEnd, c.geometry.edgeEnd);
  EXPECT_STREQ(MDAL_M_projection(loaded.handle), c.projection);
  // With faces the maximum is 4, since those cases all contain a quad. Without faces it is 0 for a
  // mesh with edges and 1 when there are no edges either, as for the vertices only and empty
  // cases.
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(loaded.handle),
            c.geometry.faceSizes.empty() ? (c.geometry.edgeStart.empty() ? 1 : 0) : 4);
  // The empty mesh has no vertices to take an elevation from, so it has no group.
  EXPECT_EQ(MDAL_M_datasetGroupCount(loaded.handle), c.geometry.xyz.empty() ? 0 : 1);  // Bed Elevation
}

const char kWkt[] = "PROJCS[\"WGS 84 / UTM zone 33N\",GEOGCS[\"WGS 84\"],UNIT[\"metre\",1]]";

INSTANTIATE_TEST_SUITE_P(
    Cases, UgridMeshRoundTrip,
    ::testing::Values(MeshCase{"quad and triangle with EPSG", quadAndTriangle(), "EPSG:32633"},
                      MeshCase{"quad and triangle with WKT", quadAndTriangle(), kWkt},
                      MeshCase{"no CRS", quadAndTwoTriangles(), ""},
                      MeshCase{"edges only", {{0, 0, 1, 5, 0, 2, 5, 5, 3}, {}, {}, {0, 1}, {1, 2}}, "EPSG:4326"},
                      MeshCase{"vertices only", {{0, 0, 1, 5, 0, 2}, {}, {}, {}, {}}, ""}, MeshCase{"empty", {}, ""}),
    [](const ::testing::TestParamInfo<MeshCase> &info) { return caseName(info.index, info.param.description); });

TEST(UgridMeshSave, NamesTheTopologyAfterTheUriAndListsIt) {
  TempDir dir;
  const std::string file = dir.file("named.nc");
  MeshPtr mesh = createMesh("Ugrid", quadAndTriangle());
  // The space in the name is replaced when saving: "my mesh" is stored as "my_mesh", and the file
  // must be opened under that name.
  MDAL_SaveMeshWithUri(mesh.get(), ("Ugrid:\"" + file + "\":my mesh").c_str());
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  EXPECT_EQ(std::string(MDAL_MeshNames(file.c_str())), "Ugrid:\"" + file + "\":my_mesh");
  LoadedMesh loaded("Ugrid:\"" + file + "\":my_mesh");
  EXPECT_NE(loaded.handle, nullptr);
}

TEST(UgridMeshSave, FailureRecordsStatus10AndKeepsTheOldFile) {
  TempDir dir;
  MeshPtr mesh = createMesh("Ugrid", quadAndTriangle());
  // The directory does not exist, so no file can be created there.
  MDAL_SaveMesh(mesh.get(), dir.file("missing/mesh.nc").c_str(), "Ugrid");
  EXPECT_EQ(MDAL_LastStatus(), Err_FailToWriteToDisk);

  // The file is written beside the target and renamed over it: when that fails, what was there stays.
  const std::string occupied = dir.file("occupied.nc");
  // A directory that is not empty stands at the target path, so a file cannot be renamed over it.
  std::filesystem::create_directory(occupied);
  dir.write("occupied.nc/inside", "kept");
  MDAL_SaveMesh(mesh.get(), occupied.c_str(), "Ugrid");
  EXPECT_EQ(MDAL_LastStatus(), Err_FailToWriteToDisk);
  EXPECT_EQ(contentsOf(occupied + "/inside"), "kept");
  // The one entry is the occupied directory; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

// Adds a group with the given datasets through the C API and closes it, which writes it.
MDAL_Status addGroup(MDAL_MeshH mesh, const std::string &uri, const char *name, MDAL_DataLocation location, bool scalar,
                     const std::vector<double> &times, const std::vector<std::vector<double>> &values,
                     const char *referenceTime) {
  // A driver that cannot write the group gives null here, and the reason is in the last status.
  MDAL_DatasetGroupH group =
      MDAL_M_addDatasetGroup(mesh, name, location, scalar, MDAL_driverFromName("Ugrid"), uri.c_str());
  if (group == nullptr) return MDAL_LastStatus();
  MDAL_G_setReferenceTime(group, referenceTime);
  MDAL_G_setMetadata(group, "units", "m");
  // There must be at least as many value lists as times. A scalar group has one number for each
  // vertex or face, a vector group has x and y in turn; the null means no active flags are given.
  for (size_t i = 0; i < times.size(); ++i) MDAL_G_addDataset(group, times[i], values[i].data(), nullptr);
  // Cleared just before the close, so that the returned status is that of the write.
  MDAL_ResetStatus();
  MDAL_G_closeEditMode(group);
  return MDAL_LastStatus();
}

TEST(UgridGroupSave, VertexAndFaceGroupsComeBackWithTheirTimes) {
  TempDir dir;
  const std::string file = dir.file("results.nc");
  MeshPtr mesh = createMesh("Ugrid", quadAndTriangle());
  // The mesh is saved first, and the groups below are added to this existing file.
  MDAL_SaveMesh(mesh.get(), file.c_str(), "Ugrid");
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);

  const std::vector<double> times{0.5, 1.5};
  const std::vector<std::vector<double>> depth{{1, 2, kNan, 4, 5}, {6, 7, 8, 9, 10}};
  // Two faces with x and y each: the first step is (1, -1) and (2, -2). In the second, one missing
  // component must come back as NaN with the other still 3.
  const std::vector<std::vector<double>> velocity{{1, -1, 2, -2}, {3, kNan, 4, -4}};
  ASSERT_EQ(addGroup(mesh.get(), file, "Water Depth", DataOnVertices, true, times, depth, "2021-03-04T05:06:07"),
            MDAL_Status::None);
  ASSERT_EQ(addGroup(mesh.get(), file, "Vel", DataOnFaces, false, times, velocity, "2021-03-04T05:06:07"),
            MDAL_Status::None);
  // A single dataset fits any time axis.
  ASSERT_EQ(addGroup(mesh.get(), file, "Max", DataOnFaces, true, {7}, {{1, 2}}, "2021-03-04T05:06:07"),
            MDAL_Status::None);

  LoadedMesh loaded(file);
  ASSERT_NE(loaded.handle, nullptr);
  // The expected order is alphabetical, not the order in which the groups were added.
  EXPECT_EQ(groupNames(loaded.handle), (std::vector<std::string>{"Bed Elevation", "Max", "Vel", "Water Depth"}));
  MDAL_DatasetGroupH water = groupNamed(loaded.handle, "Water Depth");
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(MDAL_G_dataLocation(water), DataOnVertices);
  EXPECT_STREQ(MDAL_G_referenceTime(water), "2021-03-04T05:06:07");
  EXPECT_EQ(groupMetadata(water),
            (std::vector<std::pair<std::string, std::string>>{{"name", "Water Depth"}, {"units", "m"}}));
  ASSERT_EQ(MDAL_G_datasetCount(water), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(water, i)), times[static_cast<size_t>(i)]);
    expectSameValues(valuesOf(MDAL_G_dataset(water, i)), depth[static_cast<size_t>(i)]);
  }
  MDAL_DatasetGroupH vel = groupNamed(loaded.handle, "Vel");
  ASSERT_NE(vel, nullptr);
  EXPECT_FALSE(MDAL_G_hasScalarData(vel));
  EXPECT_EQ(MDAL_G_dataLocation(vel), DataOnFaces);
  ASSERT_EQ(MDAL_G_datasetCount(vel), 2);
  for (int i = 0; i < 2; ++i) expectSameValues(valuesOf(MDAL_G_dataset(vel, i)), velocity[static_cast<size_t>(i)]);
  double minimum = 0, maximum = 0;
  MDAL_G_minimumMaximum(vel, &minimum, &maximum);
  // The range of a vector group is over lengths: the shortest is (1, -1), the root of 1 + 1, and
  // the longest (4, -4), the root of 16 + 16. The vector with a NaN component does not count.
  EXPECT_DOUBLE_EQ(minimum, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(maximum, std::sqrt(32.0));
}

TEST(UgridGroupSave, RefusesTimesTheFileDoesNotHaveAndKeepsTheFile) {
  TempDir dir;
  const std::string file = dir.file("results.nc");
  MeshPtr mesh = createMesh("Ugrid", quadAndTriangle());
  ASSERT_EQ(addGroup(mesh.get(), file, "A", DataOnFaces, true, {0, 1}, {{1, 2}, {3, 4}}, "2021-03-04T05:06:07"),
            MDAL_Status::None);  // the mesh is written first
  const std::string before = contentsOf(file);
  // The file already has the times 0 and 1 from group A, and a second group of two datasets must
  // use the same ones; 2 is not among them.
  EXPECT_EQ(addGroup(mesh.get(), file, "B", DataOnFaces, true, {0, 2}, {{1, 2}, {3, 4}}, "2021-03-04T05:06:07"),
            Err_InvalidData);
  // The same instants given from another reference time are the same times.
  EXPECT_EQ(addGroup(mesh.get(), file, "C", DataOnFaces, true, {1, 2}, {{1, 2}, {3, 4}}, "2021-03-04T04:06:07"),
            MDAL_Status::None);
  LoadedMesh loaded(file);
  // B is absent, so the refused write added nothing, while A and C are both there.
  EXPECT_EQ(groupNames(loaded.handle), (std::vector<std::string>{"Bed Elevation", "A", "C"}));
  EXPECT_NE(contentsOf(file), before);
}

TEST(UgridGroupSave, EdgeGroupsCannotBeWritten) {
  MeshPtr mesh = createMesh("Ugrid", {{0, 0, 0, 1, 0, 0}, {}, {}, {0}, {1}});
  // The refusal comes when the group is created, before there are any values to write.
  EXPECT_EQ(MDAL_M_addDatasetGroup(mesh.get(), "E", DataOnEdges, true, MDAL_driverFromName("Ugrid"), "x.nc"), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriverCapability);
}

}  // namespace

namespace {

using namespace zorvane_test;

// The netCDF library is not thread-safe; the engine serialises its calls, so two threads may read
// two meshes, values included, at the same time.
TEST(UgridThreads, TwoMeshesReadAtOnceGiveTheirOwnValues) {
  TempDir dir;
  std::vector<std::string> files;
  for (int k = 0; k < 2; ++k) {
    files.push_back(dir.file(k == 0 ? "first.nc" : "second.nc"));
    MeshPtr mesh = createMesh("Ugrid", quadAndTwoTriangles());
    std::vector<std::vector<double>> steps;
    std::vector<double> times;
    for (int t = 0; t < 20; ++t) {
      // The first file holds 0 to 19 and the second 100 to 119, each step with one value repeated
      // for 6 vertices, so a value from the other file or another step is noticed.
      steps.push_back(std::vector<double>(6, 100.0 * k + t));
      times.push_back(t);
    }
    ASSERT_EQ(addGroup(mesh.get(), files.back(), "depth", DataOnVertices, true, times, steps, "2020-01-01T00:00:00"),
              MDAL_Status::None);
  }
  // Each thread changes only its own element, so no lock is needed; the counts are read after both
  // threads have been joined.
  std::vector<int> wrong(2, 0);
  auto reader = [&](int k) {
    // The file is opened, read and closed again in each round, so that loads in one thread can
    // overlap with reads in the other.
    for (int round = 0; round < 20; ++round) {
      MDAL_MeshH mesh = MDAL_LoadMesh(files[static_cast<size_t>(k)].c_str());
      // Group 0 is Bed Elevation, so the added depth group is 1.
      MDAL_DatasetGroupH group = mesh ? MDAL_M_datasetGroup(mesh, 1) : nullptr;
      for (int t = 0; group && t < MDAL_G_datasetCount(group); ++t) {
        double values[6] = {0};
        MDAL_D_data(MDAL_G_dataset(group, t), 0, 6, SCALAR_DOUBLE, values);
        for (double v : values) wrong[static_cast<size_t>(k)] += v != 100.0 * k + t;
      }
      // A failed load or a missing group counts as an error too; otherwise a thread that read
      // nothing would pass.
      if (!group) ++wrong[static_cast<size_t>(k)];
      MDAL_CloseMesh(mesh);
    }
  };
  std::thread first(reader, 0), second(reader, 1);
  first.join();
  second.join();
  EXPECT_EQ(wrong, (std::vector<int>{0, 0}));
}

}  // namespace
