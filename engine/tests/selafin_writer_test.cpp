// Writing SELAFIN files through the C API and reading them back: meshes, then vertex groups
// appended as variables, in the precision of the file they join.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mdal.h"
#include "selafin_test_file.hpp"
#include "test_support.hpp"

namespace {

using zorvane_test::Geometry;
using zorvane_test::groupNames;
using zorvane_test::LoadedMesh;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// Three triangles on large coordinates, which only doubles hold to the last digit.
Geometry trianglesFarAway() {
  // Near 4200000 floats are 0.5 apart, so 4200000.987654321 would come back as 4200001 from a
  // single-precision file. The exact comparisons in the tests therefore also show that coordinates
  // were written as doubles.
  return {{500000.123456789, 4200000.987654321, 1, 500002.5, 4200000.25, 2, 500002.75, 4200002.125, 3, 500000.0625,
           4200002.5, 4},
          {3, 3, 3},
          {0, 1, 2, 0, 2, 3, 1, 2, 3},
          {},
          {}};
}

MDAL_Status saveAs(MDAL_MeshH mesh, const std::string &file) {
  // Gives the status found right after the save, so callers can compare it without another call in
  // between.
  MDAL_SaveMesh(mesh, file.c_str(), "SELAFIN");
  return MDAL_LastStatus();
}

TEST(SelafinWriter, MeshReadsBackWithItsCoordinatesAndFaces) {
  TempDir dir;
  // A mesh with a projection must save and read back the same geometry as one without.
  for (const char *projection : {"", "EPSG:32633"}) {
    MeshPtr mesh = zorvane_test::createMesh("2DM", trianglesFarAway());
    MDAL_M_setProjection(mesh.get(), projection);
    // Both rounds use this path, so the second save also has to replace an existing file. The
    // first round's mesh is closed by then, at the end of the loop body.
    const std::string file = dir.file("mesh.slf");
    ASSERT_EQ(saveAs(mesh.get(), file), MDAL_Status::None);
    LoadedMesh back(file);
    ASSERT_NE(back.handle, nullptr);
    const Geometry g = zorvane_test::readGeometry(back.handle);
    Geometry expected = trianglesFarAway();
    for (size_t i = 2; i < expected.xyz.size(); i += 3) expected.xyz[i] = 0;  // SELAFIN keeps no z
    EXPECT_EQ(g.xyz, expected.xyz);
    EXPECT_EQ(g.faceIndices, expected.faceIndices);
    // The lost z values must not turn up as a dataset group either.
    EXPECT_EQ(MDAL_M_datasetGroupCount(back.handle), 0);
  }
}

// More vertices and faces than the writer encodes in one block, so the records span several.
TEST(SelafinWriter, LargeMeshIsTheFileItsRecordsLayOutByteForByte) {
  // 45451 vertices, and 300 * 150 cells of two triangles, which makes 90000 faces.
  constexpr int kColumns = 301, kRows = 151;
  zorvane_test::SelafinContent expected;
  // The other defaults are part of the expectation too: big-endian, three vertices per element, no
  // variables, zero parameters and no date.
  expected.realSize = 8;
  expected.vertices = kColumns * kRows;
  Geometry grid;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      // The z of 7 goes into the mesh alone, as the expected file has no place for it.
      grid.xyz.insert(grid.xyz.end(), {1000.5 + column, 2e6 + row * 0.25, 7.0});
      expected.x.push_back(1000.5 + column);
      expected.y.push_back(2e6 + row * 0.25);
    }
  for (int row = 0; row + 1 < kRows; ++row)
    for (int column = 0; column + 1 < kColumns; ++column) {
      const int corner = row * kColumns + column;
      // Splits the cell along the diagonal from its first corner. The cell at row 0, column 0
      // gives 0, 1, 302 and 0, 302, 301.
      for (int vertex : {corner, corner + 1, corner + kColumns + 1, corner, corner + kColumns + 1, corner + kColumns}) {
        grid.faceIndices.push_back(vertex);
        // The mesh counts vertices from 0, the file from 1.
        expected.connectivity.push_back(vertex + 1);
      }
      grid.faceSizes.insert(grid.faceSizes.end(), {3, 3});
      expected.elements += 2;
    }
  MeshPtr mesh = zorvane_test::createMesh("2DM", grid);
  TempDir dir;
  ASSERT_EQ(saveAs(mesh.get(), dir.file("grid.slf")), MDAL_Status::None);
  std::ifstream in(dir.file("grid.slf"), std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string layout = zorvane_test::selafinFile(expected);
  constexpr size_t kTitleRecord = 4 + 80 + 4;  // the titles differ
  // Compared first and fatally, so the byte comparison below works on files of equal length.
  ASSERT_EQ(written.size(), layout.size());
  // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of almost 2 MB each.
  EXPECT_TRUE(written.compare(kTitleRecord, std::string::npos, layout, kTitleRecord) == 0);
}

TEST(SelafinWriter, MeshesSelafinCannotHoldAreRefused) {
  TempDir dir;
  MeshPtr quads = zorvane_test::createMesh("2DM", zorvane_test::quadAndTriangle());
  // The mesh has a quad, one vertex per face more than the triangles that are accepted elsewhere.
  EXPECT_EQ(saveAs(quads.get(), dir.file("quads.slf")), Err_IncompatibleMesh);
  // Mixed sizes under the limit: SELAFIN elements all have the same number of vertices.
  Geometry mixed = trianglesFarAway();
  // A triangle and a two-vertex face: neither is too large, so the refusal must come from the
  // sizes being different.
  mixed.faceSizes = {3, 2};
  mixed.faceIndices = {0, 1, 2, 0, 3};
  MeshPtr mesh = zorvane_test::createMesh("2DM", mixed);
  EXPECT_EQ(saveAs(mesh.get(), dir.file("mixed.slf")), Err_IncompatibleMesh);
  // The refusal has to come before the target is created, or a useless file would be left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("mixed.slf")));
}

TEST(SelafinWriter, VerticesOnlyMeshReadsBack) {
  TempDir dir;
  Geometry points = trianglesFarAway();
  // createMesh skips adding faces when the sizes are empty, so the mesh holds the four vertices
  // and nothing else.
  points.faceSizes.clear();
  points.faceIndices.clear();
  MeshPtr mesh = zorvane_test::createMesh("2DM", points);
  ASSERT_EQ(saveAs(mesh.get(), dir.file("points.slf")), MDAL_Status::None);
  LoadedMesh back(dir.file("points.slf"));
  ASSERT_NE(back.handle, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(back.handle), 4);
  EXPECT_EQ(zorvane_test::readGeometry(back.handle).faceSizes.size(), 0u);
}

TEST(SelafinWriter, UnwritableTargetsReportTheFailure) {
  TempDir dir;
  MeshPtr mesh = zorvane_test::createMesh("SELAFIN", trianglesFarAway());
  // The folder "missing" is never created, so the target cannot be opened.
  EXPECT_EQ(saveAs(mesh.get(), dir.file("missing/mesh.slf")), Err_FailToWriteToDisk);
  MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(mesh.get(), "Depth", DataOnVertices, true,
                                                    MDAL_driverFromName("SELAFIN"), dir.file("missing/g.slf").c_str());
  std::vector<double> values(4, 1.0);
  MDAL_G_addDataset(group, 0, values.data(), nullptr);
  MDAL_G_closeEditMode(group);
  // For a group the same missing folder is reported when editing is closed, and with another
  // status than the mesh save gives.
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
}

// Values of time step `step` of a test group, x/y interleaved for vectors.
std::vector<double> stepValues(int step, bool scalar, size_t vertices) {
  std::vector<double> values;
  // Fractions such as 1/3 and 1/5 have no exact binary form, so a value that passed through a
  // float differs from the double. In step 0 the first three values are 1/3, 1/4 and 1/5.
  for (size_t i = 0; i < vertices * (scalar ? 1 : 2); ++i) values.push_back(0.125 * step + 1.0 / (3.0 + i));
  // One NaN in step 1 checks that missing values survive. For vectors it is the x of vertex 0
  // alone, its y staying a number.
  if (step == 1) values[0] = std::nan("");
  return values;
}

MDAL_DatasetGroupH addGroup(MDAL_MeshH mesh, const std::string &file, const char *name, bool scalar,
                            const std::vector<double> &hours) {
  MDAL_DatasetGroupH group =
      MDAL_M_addDatasetGroup(mesh, name, DataOnVertices, scalar, MDAL_driverFromName("SELAFIN"), file.c_str());
  MDAL_G_setReferenceTime(group, "2021-03-04T05:06:07");
  for (size_t step = 0; step < hours.size(); ++step) {
    std::vector<double> values = stepValues(static_cast<int>(step), scalar, MDAL_M_vertexCount(mesh));
    MDAL_G_addDataset(group, hours[step], values.data(), nullptr);
  }
  // Drops any status left by the calls above, so what callers check right after addGroup comes
  // from closing the group, the point at which the file is written.
  MDAL_ResetStatus();
  MDAL_G_closeEditMode(group);
  return group;
}

std::vector<double> asFloats(std::vector<double> values) {
  // Rounds each value to a float and widens it again, giving exactly what a single-precision file
  // can return, so comparisons need no tolerance.
  for (double &value : values) value = static_cast<float>(value);
  return values;
}

TEST(SelafinWriter, GroupsReadBackWithTheirValuesTimesAndReferenceTime) {
  TempDir dir;
  const std::string file = dir.file("results.slf");
  MeshPtr mesh = zorvane_test::createMesh("SELAFIN", trianglesFarAway());
  std::vector<double> hours;
  for (int step = 0; step < 12; ++step) hours.push_back(0.25 * step);
  // The mesh was not saved to this path before, so closing the first group has to create the file
  // with the mesh in it.
  addGroup(mesh.get(), file, "Depth", true, hours);
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  // Joins the file just made. It passes the same hours, because the variables of a file share one
  // time axis.
  addGroup(mesh.get(), file, "Velocity Field", false, hours);
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);

  LoadedMesh back(file);
  ASSERT_NE(back.handle, nullptr);
  // A vector group is stored as two variables and merged again on reading. The trailing blank is
  // what remains once the component's ending is taken off the name.
  EXPECT_EQ(groupNames(back.handle), (std::vector<std::string>{"depth", "velocity field "}));
  for (int g = 0; g < 2; ++g) {
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(back.handle, g);
    EXPECT_STREQ(MDAL_G_referenceTime(group), "2021-03-04T05:06:07");
    ASSERT_EQ(MDAL_G_datasetCount(group), 12);
    for (int step = 0; step < 12; ++step) {
      MDAL_DatasetH dataset = MDAL_G_dataset(group, step);
      EXPECT_DOUBLE_EQ(MDAL_D_time(dataset), hours[step]);
      // The file holds doubles, so values must match exactly, NaN included. The first group is the
      // scalar one, and 4 is the mesh's vertex count.
      zorvane_test::expectSameValues(valuesOf(dataset), stepValues(step, g == 0, 4));
    }
  }
}

TEST(SelafinWriter, GroupJoinsASavedMeshWithItsOwnTimes) {
  TempDir dir;
  const std::string file = dir.file("mesh.slf");
  MeshPtr mesh = zorvane_test::createMesh("SELAFIN", trianglesFarAway());
  ASSERT_EQ(saveAs(mesh.get(), file), MDAL_Status::None);
  // The saved mesh has no time steps yet, so the group may bring its own, starting at 1 and
  // unevenly spaced.
  addGroup(mesh.get(), file, "Depth", true, {1, 2.5});
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  LoadedMesh back(file);
  ASSERT_NE(back.handle, nullptr);
  MDAL_DatasetGroupH depth = MDAL_M_datasetGroup(back.handle, 0);
  ASSERT_EQ(MDAL_G_datasetCount(depth), 2);
  EXPECT_EQ(MDAL_D_time(MDAL_G_dataset(depth, 1)), 2.5);
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 1)), stepValues(1, true, 4));
}

TEST(SelafinWriter, GroupJoinsASinglePrecisionFileInItsPrecisionWhileTheFileIsOpen) {
  TempDir dir;
  const std::string file = dir.write("single.slf", zorvane_test::selafinFile(zorvane_test::smallResults(false, 4)));
  LoadedMesh mesh(file);
  ASSERT_NE(mesh.handle, nullptr);
  // The hours match the file's steps at 0, 1800 and 3600 seconds; other times would be refused.
  addGroup(mesh.handle, file, "Froude", true, {0, 0.5, 1});
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  // The loaded groups still read from the file they were opened on.
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 1), 1)),
            (std::vector<double>{0.5, 1.5, 2.5, 3.5}));

  // A second load, since the mesh opened earlier keeps reading the file as it was before the group
  // joined.
  LoadedMesh back(file);
  ASSERT_NE(back.handle, nullptr);
  EXPECT_EQ(groupNames(back.handle), (std::vector<std::string>{"velocity      ms", "water depth     m", "froude"}));
  MDAL_DatasetGroupH froude = MDAL_M_datasetGroup(back.handle, 2);
  for (int step = 0; step < 3; ++step)
    zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(froude, step)), asFloats(stepValues(step, true, 4)));
  // Adding a variable lengthens every time step, so values already in the file move. Reading the
  // last step of the velocity checks that they moved intact.
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(back.handle, 0), 2)),
            (std::vector<double>{2, -2, 2.5, 0.25, 1, 3, 2, 4}));
}

TEST(SelafinWriter, GroupWithOtherTimeStepsThanTheFileIsRefusedAndTheFileKept) {
  TempDir dir;
  const std::string file = dir.file("results.slf");
  MeshPtr mesh = zorvane_test::createMesh("SELAFIN", trianglesFarAway());
  addGroup(mesh.get(), file, "Depth", true, {0, 1, 2});
  // Taken once the first group is in the file, as the state both refusals must preserve.
  const std::string written = zorvane_test::contentsOf(file);
  // Two steps against the file's three: the new variable would have no values for the last one.
  addGroup(mesh.get(), file, "Fewer", true, {0, 1});
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  // As many steps at other times: the file has one time axis, and the group's times are not it.
  addGroup(mesh.get(), file, "Later", true, {0, 1, 3});
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  // Compared byte for byte after both refusals, so even a partial rewrite would show.
  EXPECT_EQ(zorvane_test::contentsOf(file), written);
}

}  // namespace
