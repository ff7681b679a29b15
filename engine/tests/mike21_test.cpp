// MIKE 21 `.mesh` files: read with their vertex codes, CRS and numbering, written and read back
// equal, and malformed files refused with the statuses MDAL gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::Geometry;
using zorvane_test::groupNames;
using zorvane_test::LoadedMesh;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// Loads MIKE 21 texts written into a temporary directory and compares projection, metadata,
// geometry, groups and statuses with expected values; the writer tests save a mesh and check the
// file by loading it again or by its text. metadataOf collects the pairs in index order and copies
// each key into a string before asking for the value, because the C API hands out its texts in one
// shared buffer. MDAL_LastStatus is read right after the save it is meant for.
std::vector<std::pair<std::string, std::string>> metadataOf(MDAL_MeshH mesh) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < MDAL_M_metadataCount(mesh); ++i) {
    std::string key = MDAL_M_metadataKey(mesh, i);
    pairs.emplace_back(key, MDAL_M_metadataValue(mesh, i));
  }
  return pairs;
}

// The header holds type, unit, vertex count and CRS; vertex lines hold id, x, y, z and code, split
// by tabs or runs of spaces. Both kinds of ids have gaps, and the triangle's fourth place is 0.
const char *kGappedIds =
    "100079 1000 4 LONG/LAT\n"
    "2\t0.5 0.25 -1.5 1\n"
    "5 1.5 0.25 -2 0\n"
    "7  1.5 1.25  -3 2\n"
    "9 0.5 1.25 -4 1\n"
    "2 4 25\n"
    "10 2 5 7 9\n"
    "20 2 7 9 0\n";

TEST(Mike21Reader, ReadsCodesCrsAndTheFileNumbering) {
  TempDir dir;
  LoadedMesh mesh(dir.write("gapped.mesh", kGappedIds));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  EXPECT_STREQ(MDAL_M_projection(mesh.handle), "LONG/LAT");
  EXPECT_EQ(metadataOf(mesh.handle), (std::vector<std::pair<std::string, std::string>>{
                                         {"crs", "LONG/LAT"}, {"data_type", "100079"}, {"data_unit", "1000"}}));
  const Geometry g = zorvane_test::readGeometry(mesh.handle);
  EXPECT_EQ(g.xyz, (std::vector<double>{0.5, 0.25, -1.5, 1.5, 0.25, -2, 1.5, 1.25, -3, 0.5, 1.25, -4}));
  EXPECT_EQ(g.faceSizes, (std::vector<int>{4, 3}));
  // Indices are positions, not ids: vertices 2, 5, 7, 9 become 0 to 3, so element 20 on 2, 7, 9
  // reads as 0, 2, 3.
  EXPECT_EQ(g.faceIndices, (std::vector<int>{0, 1, 2, 3, 0, 2, 3}));
  EXPECT_EQ(groupNames(mesh.handle),
            (std::vector<std::string>{"VertexType", "Bed Elevation", "NativeFaceIds", "NativeVertexIds"}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 0), 0)), (std::vector<double>{1, 0, 2, 1}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 2), 0)), (std::vector<double>{10, 20}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 3), 0)), (std::vector<double>{2, 5, 7, 9}));
}

// Ids are kept as runs of consecutive values: runs after a gap, and a run starting past 1, must
// come back id for id.
TEST(Mike21Reader, IdsInRunsAfterGapsKeepTheirNumbers) {
  TempDir dir;
  LoadedMesh mesh(dir.write("runs.mesh",
                            "5 UTM-33\n1 0 0 0 1\n2 1 0 0 1\n3 0 1 0 1\n7 1 1 0 1\n8 2 1 0 1\n"
                            "3 3 21\n4 1 2 3\n5 2 7 3\n9 2 8 7\n"));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(groupNames(mesh.handle),
            (std::vector<std::string>{"VertexType", "Bed Elevation", "NativeFaceIds", "NativeVertexIds"}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 2), 0)), (std::vector<double>{4, 5, 9}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 3), 0)), (std::vector<double>{1, 2, 3, 7, 8}));
  // Vertices 7 and 8 stand at positions 3 and 4, so element 9 on 2, 8, 7 becomes 1, 4, 3.
  EXPECT_EQ(zorvane_test::readGeometry(mesh.handle).faceIndices, (std::vector<int>{0, 1, 2, 1, 3, 2, 1, 4, 3}));
}

TEST(Mike21Reader, ElementsNamingMissingVerticesAreLeftOutWithAWarning) {
  TempDir dir;
  LoadedMesh mesh(dir.write("m.mesh", "3 UTM-33\n1 0 0 0 1\n2 1 0 0 1\n3 0 1 0 1\n2 3 21\n1 1 2 3\n2 1 2 4\n"));
  ASSERT_NE(mesh.handle, nullptr);
  // Element 2 names vertex 4, but the ids end at 3. The load still succeeds, so a caller learns of
  // the dropped element from this warning.
  EXPECT_EQ(mesh.status, Warn_ElementWithInvalidNode);
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), 1);
}

struct BadFile {
  const char *label;
  const char *text;
  MDAL_Status status;
};

// A first line that cannot be read as a header gives the unknown format status; faults found after
// a good header give invalid data. The two huge counts are well-formed numbers and must still end
// in a status.
const BadFile kBadFiles[] = {
    {"no header", "MESH2D\n", Err_UnknownFormat},
    {"header without crs", "3 \n1 0 0 0 1\n", Err_UnknownFormat},
    {"vertex line of four fields", "2 X\n1 0 0 0 1\n2 1 0 0\n1 3 21\n1 1 2 2\n", Err_InvalidData},
    {"vertex ids not increasing", "2 X\n2 0 0 0 1\n1 1 0 0 1\n0 3 21\n", Err_InvalidData},
    {"mesh type 22", "1 X\n1 0 0 0 1\n0 3 22\n", Err_InvalidData},
    {"element header of two fields", "1 X\n1 0 0 0 1\n0 3\n", Err_InvalidData},
    {"file ends in the vertices", "3 X\n1 0 0 0 1\n", Err_InvalidData},
    {"file ends in the elements", "3 X\n1 0 0 0 1\n2 1 0 0 1\n3 0 1 0 1\n2 3 21\n1 1 2 3\n", Err_InvalidData},
    {"more lines than announced", "1 X\n1 0 0 0 1\n0 3 21\n1 1 1 1\n", Err_InvalidData},
    {"element line of six fields", "3 X\n1 0 0 0 1\n2 1 0 0 1\n3 0 1 0 1\n1 3 21\n1 1 2 3 0 9\n", Err_InvalidData},
    {"vertex count no file could hold", "99999999999999 X\n1 0 0 0 1\n", Err_InvalidData},
    {"element count no file could hold", "1 X\n1 0 0 0 1\n999999999999 3 21\n", Err_InvalidData},
};

class Mike21BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(Mike21BadFiles, GiveAStatus) {
  TempDir dir;
  const std::string file = dir.write("bad.mesh", GetParam().text);
  LoadedMesh mesh("Mike21:\"" + file + "\"");
  EXPECT_EQ(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, GetParam().status);
}

// GoogleTest takes only letters, digits and underscores in a case name, while the labels contain
// spaces, so caseName makes the name from index and label.
INSTANTIATE_TEST_SUITE_P(Table, Mike21BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto &info) { return zorvane_test::caseName(info.index, info.param.label); });

TEST(Mike21Reader, OtherExtensionsAreNotProbed) {
  TempDir dir;
  // The same text is loaded by plain path under three names, so only the extension can decide:
  // .mesh and none at all are accepted, .txt is not. It also shows that a file with zero elements
  // is valid.
  const std::string text = "1 X\n1 0 0 0 1\n0 3 21\n";
  EXPECT_NE(LoadedMesh(dir.write("m.mesh", text)).handle, nullptr);
  EXPECT_NE(LoadedMesh(dir.write("noextension", text)).handle, nullptr);
  EXPECT_EQ(LoadedMesh(dir.write("m.txt", text)).handle, nullptr);
}

// Triangles and a quad on coordinates of many digits.
Geometry mixedFarAway() {
  // Five vertices and ten indices, 3 + 4 + 3. The long coordinates and 1e-7 come back equal only
  // if the writer keeps enough digits.
  return {{500000.123456789, 4200000.987654321, -1.25, 500002.5, 4200000.25, 1e-7, 500002.75, 4200002.125, 3,
           500000.0625, 4200002.5, -0.1, 500004, 4200001, 12345.678},
          {3, 4, 3},
          {0, 1, 2, 0, 2, 3, 3, 1, 4, 2},
          {},
          {}};
}

TEST(Mike21Writer, MeshesReadBackEqual) {
  TempDir dir;
  struct Case {
    Geometry geometry;
    const char *crs;  // metadata "crs", or null
    const char *projection;
    const char *expectedCrs;
  };
  Geometry triangles = mixedFarAway();
  triangles.faceSizes = {3, 3};
  triangles.faceIndices = {0, 1, 2, 2, 3, 4};
  // The crs metadata holds although the projection is set to empty after it; without metadata the
  // projection is written, and with neither the file says NON-UTM.
  const Case cases[] = {{mixedFarAway(), "UTM-33", "", "UTM-33"},
                        {triangles, nullptr, "EPSG:32633", "EPSG:32633"},
                        {triangles, nullptr, "", "NON-UTM"}};
  for (const Case &c : cases) {
    MeshPtr mesh = zorvane_test::createMesh("Mike21", c.geometry);
    if (c.crs) MDAL_M_setMetadata(mesh.get(), "crs", c.crs);
    MDAL_M_setProjection(mesh.get(), c.projection);
    const std::string file = dir.file("out.mesh");
    MDAL_SaveMesh(mesh.get(), file.c_str(), "Mike21");
    ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
    LoadedMesh back(file);
    ASSERT_NE(back.handle, nullptr) << zorvane_test::contentsOf(file);
    const Geometry g = zorvane_test::readGeometry(back.handle);
    EXPECT_EQ(g.xyz, c.geometry.xyz);
    EXPECT_EQ(g.faceSizes, c.geometry.faceSizes);
    EXPECT_EQ(g.faceIndices, c.geometry.faceIndices);
    EXPECT_STREQ(MDAL_M_projection(back.handle), c.expectedCrs);
  }
}

TEST(Mike21Writer, MeshReadFromAFileWritesTheSameFileBack) {
  TempDir dir;
  LoadedMesh mesh(dir.write("in.mesh", kGappedIds));
  const std::string file = dir.file("out.mesh");
  MDAL_SaveMesh(mesh.handle, file.c_str(), "Mike21");
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  // The values stay but the numbering is new: vertex ids 2, 5, 7, 9 are written as 1 to 4 and
  // elements 10 and 20 as 1 and 2. Fields are split by one space, and the triangle is filled up
  // with 0.
  EXPECT_EQ(zorvane_test::contentsOf(file),
            "100079 1000 4 LONG/LAT\n1 0.5 0.25 -1.5 1\n2 1.5 0.25 -2 0\n3 1.5 1.25 -3 2\n4 0.5 1.25 -4 1\n"
            "2 4 25\n1 1 2 3 4\n2 1 3 4 0\n");
}

TEST(Mike21Writer, FacesMike21CannotHoldAndUnwritableTargetsAreRefused) {
  TempDir dir;
  Geometry lines = mixedFarAway();
  // A face of two points is only a line. createMesh is given it all the same, and the refusal is
  // expected from the save.
  lines.faceSizes = {2};
  lines.faceIndices = {0, 1};
  MeshPtr mesh = zorvane_test::createMesh("Mike21", lines);
  MDAL_SaveMesh(mesh.get(), dir.file("lines.mesh").c_str(), "Mike21");
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  // This mesh can be written, so the failure can only come from the path, whose folder was never
  // created.
  MeshPtr good = zorvane_test::createMesh("Mike21", mixedFarAway());
  MDAL_SaveMesh(good.get(), dir.file("missing/out.mesh").c_str(), "Mike21");
  EXPECT_EQ(MDAL_LastStatus(), Err_FailToWriteToDisk);
}

}  // namespace
