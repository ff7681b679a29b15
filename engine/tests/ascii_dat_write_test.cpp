// Writing ASCII DAT files from groups made through the C API, and reading them back: values,
// times, active flags and the reference time survive exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::activeOf;
using zorvane_test::contentsOf;
using zorvane_test::expectIdentical;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// Which kinds of element a test mesh has: faces alone, edges alone, or both at once. The writer's
// handling of element values depends on it.
enum class Shape { Faces, Edges, Mixed };

// 6 vertices; a quad and two triangles, four edges, or both
MeshPtr makeMesh(Shape shape) {
  // Every shape starts from the same six vertices, so vertex data has the same size in all of
  // them. The edges form a chain from vertex 0 to 4 and leave vertex 5 on none.
  zorvane_test::Geometry g = zorvane_test::quadAndTwoTriangles();
  if (shape == Shape::Edges) g.faceSizes.clear();
  if (shape != Shape::Faces) {
    g.edgeStart = {0, 1, 2, 3};
    g.edgeEnd = {1, 2, 3, 4};
  }
  return zorvane_test::createMesh("ASCII_DAT", g);
}

int itemCount(MDAL_MeshH mesh, MDAL_DataLocation location) {
  // Any location that is neither vertices nor faces counts as edges, so pass only those three.
  if (location == DataOnVertices) return MDAL_M_vertexCount(mesh);
  return location == DataOnFaces ? MDAL_M_faceCount(mesh) : MDAL_M_edgeCount(mesh);
}

// Values no fixed number of digits survives: thirds, extremes, NaN, negative zero.
std::vector<double> awkwardValues(size_t count, int step) {
  std::vector<double> values(count);
  for (size_t i = 0; i < count; ++i) {
    // A step shifts the pattern by 7, one place modulo 6. Step 0 has NaN at index 3 and negative
    // zero at 5, step 1 has them at 2 and 4, so values read from the wrong step show up.
    const int k = static_cast<int>(i) + 7 * step;
    if (k % 6 == 3)
      values[i] = std::numeric_limits<double>::quiet_NaN();
    else if (k % 6 == 5)
      values[i] = -0.0;
    else
      values[i] = std::ldexp((k % 2 ? -1.0 : 1.0) * (1.0 / 3.0 + k), (k * 37) % 2000 - 1000);
  }
  return values;
}

// Any non-zero flag given to MDAL_G_addDataset means active; files store 0 or 1.
std::vector<int> asFlags(std::vector<int> active) {
  for (int &flag : active) flag = flag != 0 ? 1 : 0;
  return active;
}

// Every property a reader can give back, compared between the written group and its reload.
void expectSameGroup(MDAL_DatasetGroupH loaded, MDAL_DatasetGroupH written) {
  EXPECT_STREQ(MDAL_G_name(loaded), std::string(MDAL_G_name(written)).c_str());
  EXPECT_EQ(MDAL_G_dataLocation(loaded), MDAL_G_dataLocation(written));
  EXPECT_EQ(MDAL_G_hasScalarData(loaded), MDAL_G_hasScalarData(written));
  EXPECT_STREQ(MDAL_G_referenceTime(loaded), std::string(MDAL_G_referenceTime(written)).c_str());
  // The loop below indexes both groups by the written count, so unequal counts must end the
  // comparison here. The assertion returns from this helper only; the calling test goes on.
  ASSERT_EQ(MDAL_G_datasetCount(loaded), MDAL_G_datasetCount(written));
  for (int i = 0; i < MDAL_G_datasetCount(written); ++i) {
    MDAL_DatasetH a = MDAL_G_dataset(loaded, i), b = MDAL_G_dataset(written, i);
    EXPECT_EQ(MDAL_D_time(a), MDAL_D_time(b)) << "dataset " << i;
    // The vectors may hold NaN, which never equals itself, so a plain == on them could not serve
    // here.
    expectIdentical(valuesOf(a), valuesOf(b));
    ASSERT_EQ(MDAL_D_hasActiveFlagCapability(a), MDAL_D_hasActiveFlagCapability(b)) << "dataset " << i;
    if (MDAL_D_hasActiveFlagCapability(b)) {
      // Only the written side is normalised, so the loaded flags must already be 0 or 1: flags {1,
      // 0, 7} have to come back as {1, 0, 1}.
      EXPECT_EQ(activeOf(a), asFlags(activeOf(b)));
    }
  }
  // The range is compared with ==, which a NaN on either side would fail, so both groups must
  // report real numbers although some of their values are NaN.
  double minA, maxA, minB, maxB;
  MDAL_G_minimumMaximum(loaded, &minA, &maxA);
  MDAL_G_minimumMaximum(written, &minB, &maxB);
  EXPECT_EQ(minA, minB);
  EXPECT_EQ(maxA, maxB);
}

// One round trip: the mesh, the kind of data, the file name asked for and the name the writer is
// to choose. The label becomes the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct RoundTripCase {
  const char *label;
  Shape shape;
  MDAL_DataLocation location;
  bool scalar;
  const char *fileName;
  const char *writtenName;  // the file the group ends up in
};

class AsciiDatRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes a group with five time steps, loads the file into a second mesh of the same shape and
// compares the two groups. The file is written by MDAL_G_closeEditMode, so everything that should
// reach it has to be set before that call.
TEST_P(AsciiDatRoundTrip, ReloadedGroupEqualsTheWrittenOne) {
  const RoundTripCase &c = GetParam();
  TempDir dir;
  MeshPtr mesh = makeMesh(c.shape);
  MDAL_DriverH driver = MDAL_driverFromName("ASCII_DAT");
  const std::string target = dir.file(c.fileName);
  MDAL_DatasetGroupH group =
      MDAL_M_addDatasetGroup(mesh.get(), "Water \"level\" 2", c.location, c.scalar, driver, target.c_str());
  ASSERT_NE(group, nullptr);
  MDAL_G_setReferenceTime(group, "2021-03-04T05:06:07.250");
  const size_t items = static_cast<size_t>(itemCount(mesh.get(), c.location));
  // Negative, endless in decimal, and very small times, which must come back equal to the last
  // bit. They are not in ascending order, and since the groups are compared by index, that order
  // has to survive too.
  const std::vector<double> times{-1.5, 0.0, 1.0 / 3.0, 1234.5678901, 1e-7};
  for (size_t step = 0; step < times.size(); ++step) {
    const std::vector<double> values = awkwardValues(items * (c.scalar ? 1 : 2), static_cast<int>(step));
    // One flag for each of the three faces. Only steps 0, 2 and 4 of vertex data get them, so one
    // file mixes steps with and without flags.
    const std::vector<int> active{1, 0, 7};
    const bool flagged = c.location == DataOnVertices && step % 2 == 0;
    ASSERT_NE(MDAL_G_addDataset(group, times[step], values.data(), flagged ? active.data() : nullptr), nullptr);
  }
  // Clears whatever the calls above left behind, so that the status checked next is that of
  // closing the group.
  MDAL_ResetStatus();
  MDAL_G_closeEditMode(group);
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  const std::string written = dir.file(c.writtenName);
  // The group must report the file really written, which for element data can differ from the name
  // it was created with.
  EXPECT_STREQ(MDAL_G_uri(group), written.c_str());
  EXPECT_TRUE(std::filesystem::exists(written));

  // A fresh mesh of the same shape has matching counts and no groups of its own, so its single
  // group can only come from the file.
  MeshPtr reloaded = makeMesh(c.shape);
  ASSERT_EQ(zorvane_test::loadDatasetsInto(reloaded.get(), written), MDAL_Status::None);
  ASSERT_EQ(MDAL_M_datasetGroupCount(reloaded.get()), 1);
  MDAL_DatasetGroupH loaded = MDAL_M_datasetGroup(reloaded.get(), 0);
  // the name is cut at its first double quote, the one thing a NAME card cannot hold
  EXPECT_STREQ(MDAL_G_name(loaded), "Water ");
  // The full name is put back because expectSameGroup also compares names, and the cut one would
  // fail there.
  MDAL_G_setName(loaded, MDAL_G_name(group));
  expectSameGroup(loaded, group);
  // The quarter of a second set above is not reported. As expectSameGroup has just compared both
  // groups' reference times, the written group has to leave it out as well.
  EXPECT_STREQ(MDAL_G_referenceTime(loaded), "2021-03-04T05:06:07");
}

// Vertex files keep their name. Face and edge files get "_els" before the extension, or at the end
// if there is none, and a name that already has the mark does not get a second one.
INSTANTIATE_TEST_SUITE_P(
    Locations, AsciiDatRoundTrip,
    ::testing::Values(
        RoundTripCase{"vertex_scalar", Shape::Faces, DataOnVertices, true, "depth.dat", "depth.dat"},
        RoundTripCase{"vertex_vector", Shape::Faces, DataOnVertices, false, "v.dat", "v.dat"},
        RoundTripCase{"vertex_scalar_on_edges", Shape::Edges, DataOnVertices, true, "e.dat", "e.dat"},
        RoundTripCase{"face_scalar", Shape::Faces, DataOnFaces, true, "faces.dat", "faces_els.dat"},
        RoundTripCase{"face_vector_already_marked", Shape::Faces, DataOnFaces, false, "vel_els.dat", "vel_els.dat"},
        RoundTripCase{"edge_scalar", Shape::Edges, DataOnEdges, true, "flow.dat", "flow_els.dat"},
        RoundTripCase{"edge_vector_without_extension", Shape::Edges, DataOnEdges, false, "flow", "flow_els"}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.label); });

// Adds a group whose values are all 2.5, with one dataset for each time, and leaves it in edit
// mode. The caller can still set metadata or the reference time, and must close the group to have
// the file written.
MDAL_DatasetGroupH addScalarGroup(MDAL_MeshH mesh, MDAL_DataLocation location, const std::string &file,
                                  const std::vector<double> &times) {
  MDAL_DatasetGroupH group =
      MDAL_M_addDatasetGroup(mesh, "g", location, true, MDAL_driverFromName("ASCII_DAT"), file.c_str());
  const std::vector<double> values(static_cast<size_t>(itemCount(mesh, location)), 2.5);
  for (double time : times) MDAL_G_addDataset(group, time, values.data(), nullptr);
  return group;
}

// The mark counts only in the file name itself. Were the whole path searched, "run_els/faces.dat"
// would pass as marked already and keep its name.
TEST(AsciiDatWrite, ElementMarkerInTheFolderNameStillRenamesTheFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("run_els"));
  MeshPtr mesh = makeMesh(Shape::Faces);
  MDAL_DatasetGroupH group = addScalarGroup(mesh.get(), DataOnFaces, dir.file("run_els/faces.dat"), {0});
  MDAL_G_closeEditMode(group);
  EXPECT_STREQ(MDAL_G_uri(group), dir.file("run_els/faces_els.dat").c_str());
  MeshPtr reloaded = makeMesh(Shape::Faces);
  MDAL_M_LoadDatasets(reloaded.get(), MDAL_G_uri(group));
  ASSERT_EQ(MDAL_M_datasetGroupCount(reloaded.get()), 1);
  EXPECT_EQ(MDAL_G_dataLocation(MDAL_M_datasetGroup(reloaded.get(), 0)), DataOnFaces);
}

// Times are hours in the API and minutes in this file: 0.5 and 1.25 hours are written as 30 and
// 75, and 75 / 60 gives exactly 1.25 again on loading. The units must be set before the group is
// closed, which writes the file.
TEST(AsciiDatWrite, GroupTimeUnitsWordIsKeptAndTimesWrittenInIt) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Edges);
  MDAL_DatasetGroupH group = addScalarGroup(mesh.get(), DataOnVertices, dir.file("t.dat"), {0.5, 1.25});
  MDAL_G_setMetadata(group, "TIMEUNITS", "minutes");
  MDAL_G_closeEditMode(group);
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  const std::string text = contentsOf(dir.file("t.dat"));
  EXPECT_NE(text.find("TIMEUNITS minutes\nTS 0 30\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TS 0 75\n"), std::string::npos) << text;

  MeshPtr reloaded = makeMesh(Shape::Edges);
  MDAL_M_LoadDatasets(reloaded.get(), dir.file("t.dat").c_str());
  MDAL_DatasetGroupH loaded = MDAL_M_datasetGroup(reloaded.get(), 0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(MDAL_D_time(MDAL_G_dataset(loaded, 1)), 1.25);
  // The position is checked too: TIMEUNITS is the second metadata entry after loading.
  EXPECT_STREQ(MDAL_G_metadataKey(loaded, 1), "TIMEUNITS");
  EXPECT_STREQ(MDAL_G_metadataValue(loaded, 1), "minutes");
}

// Compares the whole file, so any change of card order or number format fails here. Julian days
// begin at noon, which is why midnight of 1950-01-01 ends in .5; a group without a units word gets
// "TIMEUNITS 0".
TEST(AsciiDatWrite, LayoutPutsTheReferenceTimeBeforeTheBlock) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Faces);
  MDAL_DatasetGroupH group = addScalarGroup(mesh.get(), DataOnVertices, dir.file("r.dat"), {2});
  MDAL_G_setReferenceTime(group, "1950-01-01T00:00:00");
  MDAL_G_closeEditMode(group);
  EXPECT_EQ(contentsOf(dir.file("r.dat")),
            "DATASET\nOBJTYPE \"mesh2d\"\nRT_JULIAN 2433282.5\nBEGSCL\nND 6\nNC 3\nNAME \"g\"\nTIMEUNITS 0\n"
            "TS 0 2\n2.5\n2.5\n2.5\n2.5\n2.5\n2.5\nENDDS\n");
}

// Face and edge files carry the same "_els" mark, which could not tell the two apart on a mesh
// that has both. Each location gets its own folder, which must still be empty after the refusal:
// not even a partial file may remain.
TEST(AsciiDatWrite, ElementDataOfAMixedMeshIsRefusedAndNothingWritten) {
  for (MDAL_DataLocation location : {DataOnFaces, DataOnEdges}) {
    TempDir dir;
    MeshPtr mesh = makeMesh(Shape::Mixed);
    MDAL_DatasetGroupH group = addScalarGroup(mesh.get(), location, dir.file("m.dat"), {0});
    MDAL_G_closeEditMode(group);
    EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::Err_InvalidData);
    EXPECT_TRUE(MDAL_G_isInEditMode(group)) << "a failed save leaves the group open";
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dir.file(""))));
  }
}

// Vertex values are not ambiguous in this way, so the same mixed mesh accepts them.
TEST(AsciiDatWrite, VertexDataOfAMixedMeshRoundTrips) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Mixed);
  MDAL_DatasetGroupH group = addScalarGroup(mesh.get(), DataOnVertices, dir.file("m.dat"), {0, 1});
  MDAL_G_closeEditMode(group);
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  MeshPtr reloaded = makeMesh(Shape::Mixed);
  ASSERT_EQ(zorvane_test::loadDatasetsInto(reloaded.get(), dir.file("m.dat")), MDAL_Status::None);
  ASSERT_EQ(MDAL_M_datasetGroupCount(reloaded.get()), 1);
  expectSameGroup(MDAL_M_datasetGroup(reloaded.get(), 0), group);
}

// Neither "missing" nor "missing/dir" exists, and the writer does not create folders. The status
// is the same Err_InvalidData as for refused element data.
TEST(AsciiDatWrite, UnwritableTargetIsAPersistError) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Faces);
  MDAL_DatasetGroupH group = addScalarGroup(mesh.get(), DataOnVertices, dir.file("missing/dir/x.dat"), {0});
  MDAL_G_closeEditMode(group);
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::Err_InvalidData);
}

// The old file is far longer than the new text, so writing over it without truncating would leave
// a tail of 'x'. The new text has no such letter itself.
TEST(AsciiDatWrite, RewritingReplacesTheFileWhole) {
  TempDir dir;
  const std::string target = dir.write("x.dat", std::string(100000, 'x'));
  MeshPtr mesh = makeMesh(Shape::Faces);
  MDAL_G_closeEditMode(addScalarGroup(mesh.get(), DataOnVertices, target, {0}));
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  EXPECT_EQ(contentsOf(target).find('x'), std::string::npos);
}

// The five vertices have the ids 2, 3, 4, 5 and 9, so 1 and 6 to 8 are unused. The file's ND card
// gives the highest id, 9, not the number of vertices, and loading must still yield five values in
// vertex order.
TEST(AsciiDatWrite, NodeIdGapsOfA2dmMeshRoundTrip) {
  if (MDAL_driverFromName("2DM") == nullptr) GTEST_SKIP() << "the 2DM driver is not registered";
  TempDir dir;
  const std::string meshFile =
      dir.write("gaps.2dm",
                "MESH2D\nND 2 0 0 0\nND 3 1 0 0\nND 4 2 0 0\nND 5 1 1 0\nND 9 0 1 0\nE4Q 1 2 3 5 9 1\nE3T 2 3 4 5 1\n");
  MeshPtr mesh(MDAL_LoadMesh(meshFile.c_str()));
  ASSERT_NE(mesh.get(), nullptr);
  MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(mesh.get(), "depth", DataOnVertices, true,
                                                    MDAL_driverFromName("ASCII_DAT"), dir.file("g.dat").c_str());
  const std::vector<double> values{1, 2, 3, 4, 5};
  MDAL_G_addDataset(group, 1, values.data(), nullptr);
  MDAL_G_closeEditMode(group);
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  EXPECT_NE(contentsOf(dir.file("g.dat")).find("ND 9\n"), std::string::npos);

  MeshPtr reloaded(MDAL_LoadMesh(meshFile.c_str()));
  // Loading the mesh may already create groups, so the one from the DAT file is found at the index
  // equal to the earlier count.
  const int before = MDAL_M_datasetGroupCount(reloaded.get());
  ASSERT_EQ(zorvane_test::loadDatasetsInto(reloaded.get(), dir.file("g.dat")), MDAL_Status::None);
  expectIdentical(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(reloaded.get(), before), 0)), values);
}

}  // namespace
