// FLO-2D projects written in the test: the grid from CADPTS.DAT and FPLAIN.DAT, the text results,
// and face groups written into TIMDEP.HDF5 and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api_test_support.hpp"
#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::contentsOf;
using zorvane_test::groupNamed;
using zorvane_test::groupNames;
using zorvane_test::LoadedMesh;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// Writes small FLO-2D projects as text files, loads them through the MDAL C API and compares
// geometry, group names and values with numbers worked out by hand. Each test has its own
// temporary folder, and the files must be in it before the mesh is loaded, since the reader picks
// up the results that lie beside the opened file. The writer tests send face groups through
// writeGroup into an HDF5 file and check the reloaded values and what a failed write leaves
// behind. kNaN stands for an element without a value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Four cells of size 2 on a 2 x 2 grid (1 2 / 3 4, north at the top).
void writeGrid(const TempDir &dir) {
  dir.write("CADPTS.DAT", "1 1.0 3.0\n2 3.0 3.0\n3 1.0 1.0\n4 3.0 1.0\n");
  // After the cell number come its north, east, south and west neighbours, 0 for none, and last
  // the bed elevation: cell 4 has 2 to the north, 3 to the west and its bed at 13. The cell size
  // follows from the centres of neighbours, here 3.0 - 1.0 = 2.
  dir.write("FPLAIN.DAT", "1 0 2 3 0 0.04 10.0\n2 0 0 4 1 0.04 11.0\n3 1 4 0 0 0.04 12.0\n4 2 0 0 3 0.04 13.0\n");
}

TEST(Flo2dReader, GridAndTextResults) {
  TempDir dir;
  writeGrid(dir);
  // A cell line starts with the number and the depth and ends with the x and y velocity. A zero
  // depth or a zero velocity means no value, each on its own: cell 2 has no depth but keeps (1,
  // 1), cell 1 is the other way round.
  dir.write("TIMDEP.OUT", "0.5\n1 1.0 0 0 0\n2 0.0 1 1 1\n3 2.0 0 0 0\n4 2.0 0 3 4\n");
  dir.write("DEPTH.OUT", "1 1.0 3.0 2.5\n2 3.0 3.0 0\n");
  const std::string base = dir.write("BASE.OUT", "");
  EXPECT_EQ(std::string(MDAL_MeshNames(base.c_str())), "FLO2D:\"" + base + "\":mesh2d");
  LoadedMesh mesh(base);
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), 9);  // corners shared between neighbours
  auto geometry = zorvane_test::readGeometry(mesh.handle);
  EXPECT_EQ(geometry.faceIndices.size(), 16u);
  // Cell 1 around (1, 3): corners (+x,-y), (+x,+y), (-x,+y), (-x,-y).
  EXPECT_EQ(std::vector<double>(geometry.xyz.begin(), geometry.xyz.begin() + 12),
            (std::vector<double>{2, 2, 0, 2, 4, 0, 0, 4, 0, 0, 2, 0}));
  EXPECT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"Bed Elevation", "Depth", "Velocity", "Water Level",
                                                               "Depth/Maximums", "Water Level/Maximums"}));
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(groupNamed(mesh.handle, "Depth"), 0)), {1, kNaN, 2, 2});
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(groupNamed(mesh.handle, "Velocity"), 0)),
                                 {kNaN, kNaN, 1, 1, kNaN, kNaN, 3, 4});
  // Water level is bed plus depth: 10 + 1 = 11, 12 + 2 = 14, 13 + 2 = 15; a cell without a depth
  // has no level either.
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(groupNamed(mesh.handle, "Water Level"), 0)),
                                 {11, kNaN, 14, 15});
  // From DEPTH.OUT: 10 + 2.5 for cell 1, a zero maximum for cell 2, and no line for cells 3 and 4.
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(groupNamed(mesh.handle, "Water Level/Maximums"), 0)),
                                 {12.5, kNaN, kNaN, kNaN});
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(groupNamed(mesh.handle, "Depth"), 0)), 0.5);
}

// A step holds the lines of the cells it names: the others have no value, a cell named twice takes
// its last depth and its last velocity, and a step of just a time is a step of no values (which
// costs memory for its lines, not for every cell).
TEST(Flo2dReader, TimeStepsNamingSomeCellsOnly) {
  TempDir dir;
  writeGrid(dir);
  dir.write("TIMDEP.OUT", "0.5\n1 1.0 0 0 0\n2 0.0 1 1 1\n1.0\n4 5.0 0 1 2\n3 1.5 0 0 0\n4 6.0 0 0 0\n1.5\n");
  const std::string base = dir.write("BASE.OUT", "");
  LoadedMesh mesh(base);
  ASSERT_NE(mesh.handle, nullptr);
  MDAL_DatasetGroupH depth = groupNamed(mesh.handle, "Depth");
  MDAL_DatasetGroupH velocity = groupNamed(mesh.handle, "Velocity");
  MDAL_DatasetGroupH level = groupNamed(mesh.handle, "Water Level");
  ASSERT_EQ(MDAL_G_datasetCount(depth), 3);
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 0)), {1, kNaN, kNaN, kNaN});
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 1)), {kNaN, kNaN, 1.5, 6});
  // The second line of cell 4 has velocity (0, 0), which is no value and so does not replace the
  // (1, 2) of its first line, while its depth 6 does replace 5.
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(velocity, 1)), {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 1, 2});
  // 12 + 1.5 and 13 + 6: the level follows the later depth of cell 4.
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(level, 1)), {kNaN, kNaN, 13.5, 19});
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(level, 2)), {kNaN, kNaN, kNaN, kNaN});
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(depth, 2)), 1.5);
  double minimum, maximum;
  MDAL_G_minimumMaximum(depth, &minimum, &maximum);
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 6);
}

TEST(Flo2dReader, MalformedProjectsFailWithAStatus) {
  struct Case {
    const char *what;
    const char *cadpts;
    const char *fplain;
    const char *timdep;
  };
  // A null timdep writes no TIMDEP.OUT, so the first five projects fail on the grid alone. The
  // last two have a good grid of two cells and fail on the time steps.
  const Case cases[] = {
      {"CADPTS line of two tokens", "1 1.0\n", "1 0 0 0 0 0.04 1\n", nullptr},
      {"CADPTS cells out of order", "2 1 1\n1 3 1\n", "1 0 2 0 0 0.04 1\n2 0 0 0 1 0.04 1\n", nullptr},
      {"FPLAIN line of six tokens", "1 1 1\n2 3 1\n", "1 0 2 0 0 0.04\n", nullptr},
      {"FPLAIN cell CADPTS lacks", "1 1 1\n2 3 1\n", "1 0 2 0 0 0.04 1\n7 0 0 0 1 0.04 1\n", nullptr},
      {"no neighbours to size the cells", "1 1 1\n", "1 0 0 0 0 0.04 1\n", nullptr},
      {"TIMDEP cell outside the grid", "1 1 1\n2 3 1\n", "1 0 2 0 0 0.04 1\n2 0 0 0 1 0.04 1\n", "1.0\n9 1 1 1 1\n"},
      {"TIMDEP values before a time", "1 1 1\n2 3 1\n", "1 0 2 0 0 0.04 1\n2 0 0 0 1 0.04 1\n", "1 1 1 1 1\n"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    dir.write("CADPTS.DAT", c.cadpts);
    dir.write("FPLAIN.DAT", c.fplain);
    if (c.timdep) dir.write("TIMDEP.OUT", c.timdep);
    LoadedMesh mesh("FLO2D:\"" + dir.file("CADPTS.DAT") + "\"");
    EXPECT_EQ(mesh.handle, nullptr) << c.what;
    EXPECT_EQ(mesh.status, Err_UnknownFormat) << c.what;
  }
  TempDir empty;
  // A folder with neither CADPTS.DAT nor FPLAIN.DAT gives the same status as one with damaged
  // files.
  LoadedMesh missing("FLO2D:\"" + empty.write("BASE.OUT", "") + "\"");
  EXPECT_EQ(missing.status, Err_UnknownFormat);
}

// A malformed line refuses the project, and the message counts blank lines too, so it names the
// line an editor shows.
TEST(Flo2dReader, ARefusedLineIsNamedByItsNumberInTheFile) {
  struct Case {
    const char *file;
    const char *text;
    const char *mesh;  // the URI's mesh name
  };
  // Each text has a blank second line and its bad line third: a cell 9 outside the four of the
  // grid, a line of three tokens in place of four, and a bank line for a cell 7 that the grid
  // lacks.
  const Case cases[] = {
      {"TIMDEP.OUT", "1.0\n\n9 1 1 1 1\n", ""},
      {"DEPTH.OUT", "1 1.0 3.0 2.5\n\n2 3.0 3.0\n", ""},
      {"CHANBANK.DAT", "1 2\n\n7 1\n", ":mesh1d"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    writeGrid(dir);
    dir.write("CHAN.DAT", "R 1 0.04 10 1\n");
    dir.write(c.file, c.text);
    // The recorder has to exist before the load whose message it catches.
    zorvane_test::LogRecorder log(Error);
    LoadedMesh mesh("FLO2D:\"" + dir.file("CADPTS.DAT") + "\"" + c.mesh);
    EXPECT_EQ(mesh.handle, nullptr) << c.file;
    EXPECT_EQ(mesh.status, Err_UnknownFormat) << c.file;
    EXPECT_NE(log.lastMessage().find(std::string(c.file) + " line 3 "), std::string::npos) << log.lastMessage();
  }
}

TEST(Flo2dReader, ChannelMeshAndHydrographs) {
  TempDir dir;
  dir.write("CADPTS.DAT", "1 0 0\n2 10 0\n3 20 0\n4 0 10\n5 10 10\n");
  // Element 1 has its right bank at cell 4; element 3 has none. Two segments: 1-2, then 3 alone.
  dir.write("CHANBANK.DAT", "1 4\n2 5\n3 0\n");
  // The lines starting with 0.0 separate the segments; on the others the second token is the
  // element number.
  dir.write("CHAN.DAT", "0.0 0.0 0.000\nR 1 0.04 10 1\nV 2 0.04 10 2\n0.0 0.0 0.000\nT 3 0.04 10 3\nN 9 0.04 10 4\n");
  // Element 2 gets no table, and the two tables differ in their heading lines: only the first has
  // a line of units and a blank one, so the values do not start at a fixed distance from the
  // title.
  dir.write("HYCHAN.OUT",
            "   CHANNEL HYDROGRAPH FOR ELEMENT NO:    1\n"
            "       TIME      ELEV.     THALWEG DEPTH\n      (HRS)      (FT)           (FT)\n\n"
            "       0.00      100.5         0.00\n       0.50      101.0         0.50\n"
            "   CHANNEL HYDROGRAPH FOR ELEMENT NO:    3\n"
            "       TIME      ELEV.     THALWEG DEPTH\n"
            "       0.00      90.0         0.00\n       0.50      91.0         1.00\n");
  const std::string uri = "FLO2D:\"" + dir.file("CADPTS.DAT") + "\":mesh1d";
  EXPECT_EQ(std::string(MDAL_MeshNames(uri.c_str())), uri);
  LoadedMesh mesh(uri);
  ASSERT_NE(mesh.handle, nullptr);
  auto geometry = zorvane_test::readGeometry(mesh.handle);
  // A vertex lies midway between the element's cell and its right bank: (0, 0) and (0, 10) give
  // (0, 5). Element 3 has no bank and stays at its cell centre (20, 0).
  EXPECT_EQ(geometry.xyz, (std::vector<double>{0, 5, 0, 10, 5, 0, 20, 0, 0}));
  EXPECT_EQ(geometry.edgeStart, (std::vector<int>{0}));  // 2-3 are in different segments, 9 is no element
  EXPECT_EQ(geometry.edgeEnd, (std::vector<int>{1}));
  EXPECT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"ELEV.", "THALWEG DEPTH"}));
  MDAL_DatasetGroupH depth = groupNamed(mesh.handle, "THALWEG DEPTH");
  EXPECT_EQ(MDAL_G_dataLocation(depth), DataOnVertices);
  ASSERT_EQ(MDAL_G_datasetCount(depth), 2);
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(depth, 1)), 0.5);
  // The second time of elements 1, 2 and 3; without a table, element 2 has no value.
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 1)), {0.5, kNaN, 1.0});
}

// Adds a face group of `steps` datasets to the mesh and closes it into `file`; the status it leaves.
MDAL_Status writeGroup(MDAL_MeshH mesh, const std::string &name, bool scalar, const std::string &file,
                       const std::vector<std::vector<double>> &steps) {
  MDAL_DatasetGroupH group =
      MDAL_M_addDatasetGroup(mesh, name.c_str(), DataOnFaces, scalar, MDAL_driverFromName("FLO2D"), file.c_str());
  // Times run 0.25, 0.5 and so on; a vector step holds x and y in turn, two numbers per face.
  for (size_t s = 0; s < steps.size(); ++s)
    MDAL_G_addDataset(group, 0.25 * static_cast<double>(s + 1), steps[s].data(), nullptr);
  // Clears what earlier calls may have left, so the returned status is that of closing the group.
  MDAL_ResetStatus();
  MDAL_G_closeEditMode(group);
  return MDAL_LastStatus();
}

TEST(Flo2dWriter, FaceGroupsRoundTripThroughTimdepHdf5) {
  TempDir dir;
  writeGrid(dir);
  const std::string base = dir.write("BASE.OUT", "");
  const std::string timdep = dir.file("TIMDEP.HDF5");
  {
    LoadedMesh mesh(base);
    ASSERT_NE(mesh.handle, nullptr);
    ASSERT_EQ(writeGroup(mesh.handle, "Depth", true, timdep, {{1, kNaN, 3, 4}, {5, 6, kNaN, 8}}), MDAL_Status::None);
    // Goes to the same file as the depth, so this write has to add to what the first one left
    // there.
    ASSERT_EQ(writeGroup(mesh.handle, "Velocity", false, timdep, {{1, 2, kNaN, kNaN, 0.5, -0.5, 3, 4}}),
              MDAL_Status::None);
    // Taken names get the next free suffix, however often they come (MDAL loops on the third).
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(writeGroup(mesh.handle, "Same", true, timdep, {{1, 1, 1, 1}}), MDAL_Status::None);
  }
  LoadedMesh reloaded(base);  // the project now has TIMDEP.HDF5, which wins over text results
  ASSERT_NE(reloaded.handle, nullptr);
  // The bed elevation comes from the grid, then follow the groups of the file by name; Same_0 and
  // Same_1 are the second and third write of Same.
  EXPECT_EQ(groupNames(reloaded.handle),
            (std::vector<std::string>{"Bed Elevation", "Depth", "Same", "Same_0", "Same_1", "Velocity"}));
  MDAL_DatasetGroupH depth = groupNamed(reloaded.handle, "Depth");
  EXPECT_EQ(std::string(MDAL_G_uri(depth)), timdep);
  ASSERT_EQ(MDAL_G_datasetCount(depth), 2);
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(depth, 1)), 0.5);
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 0)), {1, kNaN, 3, 4});
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 1)), {5, 6, kNaN, 8});
  MDAL_DatasetGroupH velocity = groupNamed(reloaded.handle, "Velocity");
  EXPECT_FALSE(MDAL_G_hasScalarData(velocity));
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(velocity, 0)), {1, 2, kNaN, kNaN, 0.5, -0.5, 3, 4});

  // The results load onto a mesh of another format too.
  auto other = zorvane_test::createMesh("2DM", zorvane_test::readGeometry(reloaded.handle));
  EXPECT_EQ(zorvane_test::loadDatasetsInto(other.get(), timdep), MDAL_Status::None);
  // Depth, Velocity and the three Same groups; the bed elevation is no part of the results file.
  EXPECT_EQ(MDAL_M_datasetGroupCount(other.get()), 5);
}

TEST(Flo2dWriter, AFailedWriteLeavesTheTargetAsItWas) {
  TempDir dir;
  writeGrid(dir);
  LoadedMesh mesh(dir.write("BASE.OUT", ""));
  ASSERT_NE(mesh.handle, nullptr);
  const std::string notHdf5 = dir.write("results.hdf5", "precious text");
  // The target exists but is not HDF5, so the write is refused and the text must survive it.
  EXPECT_EQ(writeGroup(mesh.handle, "Depth", true, notHdf5, {{1, 2, 3, 4}}), Err_InvalidData);
  EXPECT_EQ(contentsOf(notHdf5), "precious text");
  EXPECT_EQ(writeGroup(mesh.handle, "Depth", true, dir.file("missing/folder/out.hdf5"), {{1, 2, 3, 4}}),
            Err_InvalidData);
}

}  // namespace
