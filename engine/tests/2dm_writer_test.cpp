// Saving meshes as 2DM: MDAL's writer layout, every face size 2DM has, exact round trips, and
// failures that leave the target alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::contentsOf;
using zorvane_test::Geometry;
using zorvane_test::MeshPtr;
using zorvane_test::readGeometry;
using zorvane_test::TempDir;

// Builds small meshes in memory through the C API, saves them as 2DM, and checks either the exact
// bytes on disk or what a reload gives back. A Geometry holds flat xyz triples, face sizes, the
// zero-based vertex indices of the faces one after another, and parallel arrays of edge starts and
// ends; `create` turns it into a mesh that MeshPtr owns. The tests read the library's last status
// after a save, as the save's own way of reporting failure. Every test works in its own TempDir,
// so old files and leftovers can be checked without disturbing another test.
MeshPtr create(const Geometry &g) { return zorvane_test::createMesh("2DM", g); }

TEST(TwoDmWriter, WritesMdalsLayout) {
  TempDir dir;
  // The sizes {3, 4} cut the index list into 0 1 2 and 1 3 4 2. The file counts vertices from 1,
  // so these must come out as 1 2 3 and 2 4 5 3.
  Geometry g{{0, 0, 1.5, 123456.123456789, 4200000.25, 99.999999, 10, 0.1, -3, 1e20, 1e-5, 0, 5, 5, 5, 6, 6, 6},
             {3, 4},
             {0, 1, 2, 1, 3, 4, 2},
             {4, 5},
             {5, 0}};
  MeshPtr mesh = create(g);
  std::string file = dir.file("layout.2dm");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  // Faces and edges share one run of element ids: two faces take 1 and 2, so edge 4 to 5 becomes
  // "E2L 3 5 6 1", with a closing 1 that the face lines lack.
  EXPECT_EQ(contentsOf(file),
            "MESH2D\n"
            "ND 1 0 0 1.5\n"
            "ND 2 123456.123456789 4200000.25 99.999999\n"
            "ND 3 10 0.1 -3\n"
            "ND 4 1e+20 1e-05 0\n"
            "ND 5 5 5 5\n"
            "ND 6 6 6 6\n"
            "E3T 1 1 2 3\n"
            "E4Q 2 2 4 5 3\n"
            "E2L 3 5 6 1\n"
            "E2L 4 6 1 1\n");
}

struct RoundTripCase {
  // Becomes the end of the test's name, so it must be unique in the suite and hold only letters,
  // digits or underscores.
  const char *name;
  Geometry geometry;
};

class TwoDmRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(TwoDmRoundTrip, LoadsBackEqual) {
  TempDir dir;
  const Geometry &original = GetParam().geometry;
  MeshPtr mesh = create(original);
  std::string file = dir.file("round.2dm");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);

  // The URI names the driver ahead of the quoted path, so the reload asks for 2DM rather than
  // leaving the format to be detected.
  MeshPtr loaded(MDAL_LoadMesh(("2DM:\"" + file + "\"").c_str()));
  ASSERT_NE(loaded.get(), nullptr) << MDAL_LastStatus();
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  Geometry back = readGeometry(loaded.get());
  // A plain vector comparison would fail on the NaN elevation, since NaN never equals itself, and
  // would let -0.0 come back as 0.0.
  zorvane_test::expectIdentical(back.xyz, original.xyz, "coordinate");
  EXPECT_EQ(back.faceSizes, original.faceSizes);
  EXPECT_EQ(back.faceIndices, original.faceIndices);
  EXPECT_EQ(back.edgeStart, original.edgeStart);
  EXPECT_EQ(back.edgeEnd, original.edgeEnd);
  // Nodes 1..N and faces 1..F read back as the mesh's own numbering; edges numbered on after the
  // faces read back as native edge ids, as in MDAL.
  bool edgesAfterFaces = !original.faceSizes.empty() && !original.edgeStart.empty();
  // Only the six-node case has both faces and edges, so it alone expects two groups.
  // CoordinatesNeedingAllDigits has an edge but no faces, and expects one.
  EXPECT_EQ(MDAL_M_datasetGroupCount(loaded.get()), edgesAfterFaces ? 2 : 1);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The coordinates are chosen to break careless number printing: 0.1 + 0.2 needs 17 significant
// digits, 5e-324 is the smallest subnormal double, -0.0 must keep its sign, and nextafter(1.0,
// 2.0) differs from 1 in the last bit alone.
INSTANTIATE_TEST_SUITE_P(
    Meshes, TwoDmRoundTrip,
    testing::Values(
        RoundTripCase{"Triangles", {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {3, 3}, {0, 1, 2, 1, 3, 2}, {}, {}}},
        RoundTripCase{"SixNodeTriangleBesideQuadsAndEdges",
                      {{0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 0, 2, 0},
                       {6, 4, 3},
                       {0, 1, 2, 5, 4, 3, 3, 4, 5, 6, 0, 4, 6},
                       {0, 6},
                       {6, 2}}},
        RoundTripCase{"CoordinatesNeedingAllDigits",
                      {{0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 4200000.123456789012, -6378137.000000001, 35.80400000000001,
                        1e-310, -1e300, 5e-324, -0.0, 1234.56789, std::nextafter(1.0, 2.0)},
                       {},
                       {},
                       {0},
                       {3}}},
        RoundTripCase{"NanAndInfiniteElevation",
                      {{0, 0, kNaN, 1, 0, HUGE_VAL, 0, 1, -HUGE_VAL}, {3}, {0, 1, 2}, {}, {}}},
        RoundTripCase{"VerticesOnly", {{7, 8, 9}, {}, {}, {}, {}}}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

class TwoDmUnwritableFaces : public testing::TestWithParam<int> {};

TEST_P(TwoDmUnwritableFaces, RefuseTheSaveAndKeepTheOldFile) {
  int size = GetParam();
  TempDir dir;
  Geometry g;
  // The points (i, i * i) lie on a parabola, so no three are in line and the first `size` of them
  // form a proper convex polygon.
  for (int i = 0; i < 6; ++i) g.xyz.insert(g.xyz.end(), {double(i), double(i * i), 0});
  // A writable triangle comes first, so the save must be refused even though the bad face only
  // turns up later in the mesh.
  g.faceSizes = {3, size};
  g.faceIndices = {0, 1, 2};
  for (int i = 0; i < size; ++i) g.faceIndices.push_back(i);
  MeshPtr mesh = create(g);
  // Proves that the mesh accepted the odd face, so the error below comes from the save and not
  // from building the mesh.
  ASSERT_EQ(MDAL_M_faceCount(mesh.get()), 2);
  std::string file = dir.write("old.2dm", "previous content\n");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(contentsOf(file), "previous content\n");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(), false);
  // One entry means only old.2dm is there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
      << "a temporary file was left behind";
}

// 2DM has no element of 1, 2 or 5 nodes.
INSTANTIATE_TEST_SUITE_P(Sizes, TwoDmUnwritableFaces, testing::Values(1, 2, 5),
                         [](const testing::TestParamInfo<int> &info) {
                           // The index and the text both go through caseName, because "size 5"
                           // contains a space, which a test name may not have.
                           return zorvane_test::caseName(info.index, "size " + std::to_string(info.param));
                         });

TEST(TwoDmWriter, UnwritableTargetRecordsFailToWriteToDisk) {
  TempDir dir;
  MeshPtr mesh = create({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2}, {}, {}});
  // Neither missing nor dir exists under the temporary directory, so the file cannot be created
  // there. The mesh itself is writable, which keeps this status apart from Err_IncompatibleMesh.
  MDAL_SaveMesh(mesh.get(), dir.file("missing/dir/out.2dm").c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), Err_FailToWriteToDisk);
}

TEST(TwoDmWriter, ReplacesAnExistingFileAndLeavesTheMeshUnchanged) {
  TempDir dir;
  std::string file = dir.write("mesh.2dm", "MESH2D\nND 1 9 9 9\n");
  MeshPtr mesh = create({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2}, {}, {}});
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  // The old single vertex at 9 9 9 must be gone, which shows that the file is replaced and not
  // added to.
  EXPECT_EQ(contentsOf(file), "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3\n");
  EXPECT_STREQ(MDAL_M_driverName(mesh.get()), "2DM");
  EXPECT_EQ(MDAL_M_vertexCount(mesh.get()), 3);
}

TEST(TwoDmWriter, LoadedFileWithGapsWritesRenumbered) {
  TempDir dir;
  // Ids 5, 9 and 12 become vertices 0, 1 and 2, so the face 12 9 5 is 2 1 0 in memory and is saved
  // as 3 2 1. Its id 7 becomes 1, and the trailing 3 and 4.5 are not written back.
  std::string source = dir.write("gaps.2dm", "MESH2D\nND 5 0 0 1\nND 9 1 0 2\nND 12 0 1 3\nE3T 7 12 9 5 3 4.5\n");
  MeshPtr mesh(MDAL_LoadMesh(source.c_str()));
  ASSERT_NE(mesh.get(), nullptr);
  std::string file = dir.file("renumbered.2dm");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(contentsOf(file), "MESH2D\nND 1 0 0 1\nND 2 1 0 2\nND 3 0 1 3\nE3T 1 3 2 1\n");
}

}  // namespace
