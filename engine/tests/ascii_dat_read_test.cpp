// Loading ASCII DAT files into meshes built through the C API: both layouts, every location,
// time units, reference times, active flags and the statuses of malformed files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::activeOf;
using zorvane_test::expectSameValues;
using zorvane_test::groupMetadata;
using zorvane_test::loadDatasetsInto;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// quad + triangle on 5 vertices; 3 edges on 4 vertices; one quad and one edge on 5 vertices
enum class Shape { Faces, Edges, Mixed };

// After the coordinates come face sizes, face vertices, edge starts and edge ends. `Edges`
// therefore joins 0-1, 1-2 and 2-3, and `Mixed` has the quad 0-1-3-4 beside the edge 1-2.
MeshPtr makeMesh(Shape shape) {
  if (shape == Shape::Faces) return zorvane_test::createMesh("ASCII_DAT", zorvane_test::quadAndTriangle());
  if (shape == Shape::Edges)
    return zorvane_test::createMesh("ASCII_DAT", {{0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4}, {}, {}, {0, 1, 2}, {1, 2, 3}});
  return zorvane_test::createMesh("ASCII_DAT",
                                  {{0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4, 0, 1, 5}, {4}, {0, 1, 3, 4}, {1}, {2}});
}

// Opening of the new layout, up to but not including a BEGSCL or BEGVEC card, so that each case
// decides whether and how a block begins. Files in the old layout start with SCALAR or VECTOR
// instead and do not use it.
const std::string kNewHeader = "DATASET\nOBJTYPE \"mesh2d\"\n";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One file and what loading it must give. Cases that are refused stop after `status` and leave the
// remaining members at their defaults, which the test then does not look at.
struct ReadCase {
  const char *label;
  // Part of the input, not just a label: in the new layout `_els` in the name makes the values
  // element data, and the base name becomes the group's name when no quoted NAME card gives one.
  const char *fileName;
  std::string text;
  Shape shape;
  // The kind of mismatch matters: a wrong node count (ND) gives Err_IncompatibleMesh, a wrong
  // element count (NC) gives Err_UnknownFormat. Element data for a mesh with both faces and edges
  // is Err_IncompatibleMesh as well.
  MDAL_Status status;
  // for files that load: the new group and its first dataset
  MDAL_DataLocation location = DataOnVertices;
  // False for vector groups, whose `firstValues` then hold two numbers per vertex or element.
  bool scalar = true;
  int datasets = 0;
  // In hours, whatever unit the file uses: 7200 with TIMEUNITS se is expected as 2.0, and 30 with
  // TIMEUNITS minutes as 0.5.
  double firstTime = 0;
  // Vectors are interleaved as x, y, x, y. `kNaN` stands where the file has no usable value.
  std::vector<double> firstValues = {};
};

class AsciiDatReadCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AsciiDatReadCase, LoadsOrRefusesAsMdalDoes) {
  const ReadCase &c = GetParam();
  TempDir dir;
  MeshPtr mesh = makeMesh(c.shape);
  // Both the refused and the loaded branch measure against this count, and the new group is looked
  // up at this index.
  const int groupsBefore = MDAL_M_datasetGroupCount(mesh.get());
  EXPECT_EQ(loadDatasetsInto(mesh.get(), dir.write(c.fileName, c.text)), c.status);
  // A refused file has no group to inspect, so the case ends here; going on would index past the
  // mesh's last group.
  if (c.status != MDAL_Status::None) {
    EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), groupsBefore) << "a refused block adds no group";
    return;
  }
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.get()), groupsBefore + 1);
  MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh.get(), groupsBefore);
  EXPECT_STREQ(MDAL_G_driverName(group), "ASCII_DAT");
  EXPECT_EQ(MDAL_G_dataLocation(group), c.location);
  EXPECT_EQ(MDAL_G_hasScalarData(group), c.scalar);
  // A group that came from a file is complete on arrival, unlike one made through
  // `MDAL_M_addDatasetGroup`, which stays editable until it is closed.
  EXPECT_FALSE(MDAL_G_isInEditMode(group));
  // Has to hold before the first dataset is fetched, hence ASSERT.
  ASSERT_EQ(MDAL_G_datasetCount(group), c.datasets);
  MDAL_DatasetH first = MDAL_G_dataset(group, 0);
  EXPECT_DOUBLE_EQ(MDAL_D_time(first), c.firstTime);
  // The loading cases use status 0 or the old layout, whose TS card has no status, so no flags are
  // expected. Flagged steps have a test of their own below.
  EXPECT_FALSE(MDAL_D_hasActiveFlagCapability(first));
  // Some cases expect NaN, which a plain comparison of the two vectors would reject even when the
  // reader is right.
  expectSameValues(valuesOf(first), c.firstValues);
}

// In the new layout TS holds a status and a time, in the old one the time alone, so "TS 0" is a
// full card there and an error in a block. "TIMEUNITS 1" means minutes: 90 becomes 1.5 hours.
// Numbers beyond those needed are ignored, as in "3 4 99" for a vector, but a vector line with a
// single number makes both components NaN. The refused cases cover wrong counts, cards outside or
// inside the wrong block, and files that end too early.
INSTANTIATE_TEST_SUITE_P(
    Files, AsciiDatReadCase,
    ::testing::Values(
        ReadCase{"new_vertex_scalar_with_tabs_and_crlf",
                 "depth.dat",
                 "DATASET\r\nOBJTYPE \"mesh2d\"\r\nBEGSCL\r\nND\t5\r\nNC 2\r\nNAME \"Depth\"\r\nTIMEUNITS se\r\n"
                 "TS 0\t7200\r\n1.5\r\n\t-2e3 \r\n3\r\nnan\r\n1e-300 7\r\nENDDS\r\n",
                 Shape::Faces,
                 MDAL_Status::None,
                 DataOnVertices,
                 true,
                 1,
                 2.0,
                 {1.5, -2000, 3, kNaN, 1e-300}},
        ReadCase{"element_vector_on_faces",
                 "velocity_els.dat",
                 kNewHeader + "BEGVEC\nND 5\nNC 2\nTIMEUNITS 1\nTS 0 90\n1 2\n3\t4 99\nENDDS\n",
                 Shape::Faces,
                 MDAL_Status::None,
                 DataOnFaces,
                 false,
                 1,
                 1.5,
                 {1, 2, 3, 4}},
        ReadCase{"element_scalar_on_edges",
                 "flow_els.dat",
                 kNewHeader + "BEGSCL\nND 4\nNC 3\nTS 0 1\n10\n20\n30\nTS 0 2\n11\n21\n31\nENDDS\n",
                 Shape::Edges,
                 MDAL_Status::None,
                 DataOnEdges,
                 true,
                 2,
                 1.0,
                 {10, 20, 30}},
        ReadCase{"vector_line_with_one_number_is_no_data",
                 "v.dat",
                 kNewHeader + "BEGVEC\nND 4\nTS 0 0\n1 1\n2\n3 3\n4 4\nENDDS\n",
                 Shape::Edges,
                 MDAL_Status::None,
                 DataOnVertices,
                 false,
                 1,
                 0.0,
                 {1, 1, kNaN, kNaN, 3, 3, 4, 4}},
        ReadCase{"unknown_cards_are_skipped",
                 "u.dat",
                 kNewHeader + "BEGSCL\nOBJID 7\nND 4\nTS 0 0\n1\n2\n3\n4\nENDDS\nFOO bar\n",
                 Shape::Edges,
                 MDAL_Status::None,
                 DataOnVertices,
                 true,
                 1,
                 0.0,
                 {1, 2, 3, 4}},
        ReadCase{"old_scalar_with_tabs_and_units",
                 "old.dat",
                 "SCALAR \"NaN= 0.0\"\r\nND\t4\r\nST  0\r\nTIMEUNITS minutes\r\nTS\t30\r\n1\t\r\n2\r\n3\r\n4\r\n"
                 "TS 60\n5\n6\n7\n8\n",
                 Shape::Edges,
                 MDAL_Status::None,
                 DataOnVertices,
                 true,
                 2,
                 0.5,
                 {1, 2, 3, 4}},
        ReadCase{"old_vector",
                 "oldvec.dat",
                 "VECTOR\nND 4\nTS 0\n1 2\n3 4\n5 6\n7 8\n",
                 Shape::Edges,
                 MDAL_Status::None,
                 DataOnVertices,
                 false,
                 1,
                 0.0,
                 {1, 2, 3, 4, 5, 6, 7, 8}},
        ReadCase{"old_layout_ignores_els_in_the_name",
                 "old_els.dat",
                 "SCALAR\nTS 0\n1\n2\n3\n4\n",
                 Shape::Edges,
                 MDAL_Status::None,
                 DataOnVertices,
                 true,
                 1,
                 0.0,
                 {1, 2, 3, 4}},
        ReadCase{"node_count_differs", "n.dat", kNewHeader + "BEGSCL\nND 6\nTS 0 0\n1\n2\n3\n4\n5\n6\nENDDS\n",
                 Shape::Faces, MDAL_Status::Err_IncompatibleMesh},
        ReadCase{"old_node_count_differs", "n.dat", "SCALAR\nND 4\nTS 0\n1\n2\n3\n4\n", Shape::Faces,
                 MDAL_Status::Err_IncompatibleMesh},
        ReadCase{"element_count_differs", "e.dat", kNewHeader + "BEGSCL\nND 5\nNC 3\nTS 0 0\n1\n2\n3\n4\n5\nENDDS\n",
                 Shape::Faces, MDAL_Status::Err_UnknownFormat},
        ReadCase{"element_data_on_a_mixed_mesh", "m_els.dat", kNewHeader + "BEGSCL\nND 5\nNC 2\nTS 0 0\n1\n2\nENDDS\n",
                 Shape::Mixed, MDAL_Status::Err_IncompatibleMesh},
        ReadCase{"other_object_type", "o.dat", "DATASET\nOBJTYPE grid3d\nBEGSCL\nTS 0 0\n1\n2\n3\n4\nENDDS\n",
                 Shape::Edges, MDAL_Status::Err_UnknownFormat},
        ReadCase{"endds_without_block", "x.dat", kNewHeader + "ENDDS\n", Shape::Edges, MDAL_Status::Err_UnknownFormat},
        ReadCase{"block_inside_block", "x.dat", kNewHeader + "BEGSCL\nBEGVEC\n", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"time_step_without_block", "x.dat", kNewHeader + "TS 0 0\n1\n2\n3\n4\n", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"name_without_block", "x.dat", kNewHeader + "NAME \"a\"\n", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"time_step_without_time", "x.dat", kNewHeader + "BEGSCL\nTS 0\n1\n2\n3\n4\nENDDS\n", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"time_step_cut_short_by_the_next_card", "x.dat", kNewHeader + "BEGSCL\nTS 0 0\n1\n2\n3\nENDDS\n",
                 Shape::Edges, MDAL_Status::Err_UnknownFormat},
        ReadCase{"file_ends_inside_a_time_step", "x.dat", kNewHeader + "BEGSCL\nTS 0 0\n1\n2", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"file_ends_before_endds", "x.dat", kNewHeader + "BEGSCL\nTS 0 0\n1\n2\n3\n4\n", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"block_without_time_steps", "x.dat", kNewHeader + "BEGSCL\nENDDS\n", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"old_layout_without_time_steps", "x.dat", "SCALAR\nND 4\n", Shape::Edges,
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"not_a_dat_file", "x.dat", "nothing to see here\n", Shape::Edges, MDAL_Status::Err_UnknownFormat}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.label); });

// The name is the text between the first two double quotes; ADH hot-start files write NAME cards
// without quotes, which leave the file's base name.
TEST(AsciiDatRead, GroupNamesComeFromQuotedNameCardsOnly) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Edges);
  // The part shared by the three blocks; BEGSCL and NAME are put in front of it, because a NAME
  // card outside a block is refused.
  const std::string block = "TS 0 0\n1\n2\n3\n4\nENDDS\n";
  // The three NAME cards differ in their quotes: none at all, a closed pair followed by more text,
  // and an opening quote that is never closed. The last one takes the rest of the line as the
  // name.
  const std::string file =
      dir.write("hotstart.dat", kNewHeader + "BEGSCL\nNAME ioh\n" + block + "BEGSCL\nNAME \"Water depth\" extra\n" +
                                    block + "BEGSCL\nNAME  \"open ended\n" + block);
  ASSERT_EQ(loadDatasetsInto(mesh.get(), file), MDAL_Status::None);
  // The mesh built by `makeMesh` starts without groups, so the loaded ones can be addressed from 0
  // in file order.
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 3);
  EXPECT_STREQ(MDAL_G_name(MDAL_M_datasetGroup(mesh.get(), 0)), "hotstart");
  EXPECT_STREQ(MDAL_G_name(MDAL_M_datasetGroup(mesh.get(), 1)), "Water depth");
  EXPECT_STREQ(MDAL_G_name(MDAL_M_datasetGroup(mesh.get(), 2)), "open ended");
}

TEST(AsciiDatRead, ReferenceTimeAppliesToBlocksBegunAfterIt) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Edges);
  // RT_JULIAN stands inside the first block, after its BEGSCL, so it is too late for that block
  // and first takes effect in the second. Julian days begin at noon, which is why midnight on
  // 1950-01-01 is written with a fraction of .5.
  const std::string file =
      dir.write("results.dat", kNewHeader +
                                   "BEGSCL\nRT_JULIAN 2433282.5\nTIMEUNITS se\nTS 0 0\n1\n2\n3\n4\nENDDS\n"
                                   "BEGSCL\nNAME \"Second one\"\nTS 0 0\n1\n2\n3\n4\nENDDS\n");
  ASSERT_EQ(loadDatasetsInto(mesh.get(), file), MDAL_Status::None);
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 2);
  MDAL_DatasetGroupH first = MDAL_M_datasetGroup(mesh.get(), 0);
  MDAL_DatasetGroupH second = MDAL_M_datasetGroup(mesh.get(), 1);
  EXPECT_STREQ(MDAL_G_referenceTime(first), "");
  EXPECT_STREQ(MDAL_G_referenceTime(second), "1950-01-01T00:00:00");
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // TIMEUNITS is kept as metadata of the block it stands in and does not carry over to the second
  // one, unlike the reference time. The name comes first, and is the file's base name where the
  // block gives none.
  EXPECT_EQ(groupMetadata(first), (Entries{{"name", "results"}, {"TIMEUNITS", "se"}}));
  EXPECT_EQ(groupMetadata(second), (Entries{{"name", "Second one"}}));
  EXPECT_STREQ(MDAL_G_uri(first), file.c_str());
}

TEST(AsciiDatRead, StatusOneTimeStepsCarryActiveFlagsPerFace) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Faces);
  // With status 1 the step starts with one flag line per element, here NC = 2, and only then come
  // the ND = 5 values. A reader that missed the flags would take 0 and 7 as the first two values.
  const std::string file = dir.write(
      "wet.dat", kNewHeader + "BEGSCL\nND 5\nNC 2\nTS 1 0.25\n0\n7\n1\n2\n3\n4\n5\nTS 0 0.5\n1\n2\n3\n4\n5\nENDDS\n");
  ASSERT_EQ(loadDatasetsInto(mesh.get(), file), MDAL_Status::None);
  MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh.get(), 0);
  ASSERT_EQ(MDAL_G_datasetCount(group), 2);
  MDAL_DatasetH flagged = MDAL_G_dataset(group, 0);
  ASSERT_TRUE(MDAL_D_hasActiveFlagCapability(flagged));
  // Any nonzero flag counts as active and is reported as 1, so the 7 in the file comes back as 1.
  EXPECT_EQ(activeOf(flagged), (std::vector<int>{0, 1}));
  expectSameValues(valuesOf(flagged), {1, 2, 3, 4, 5});
  double min, max;
  MDAL_D_minimumMaximum(flagged, &min, &max);  // vertex statistics ignore the flags
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 5);
  // Flags belong to a single time step: the second one has status 0 and carries none, although it
  // is in the same group.
  EXPECT_FALSE(MDAL_D_hasActiveFlagCapability(MDAL_G_dataset(group, 1)));
}

// A block is added to the mesh when its ENDDS is reached, so the first one is already in place
// when ND 9 fails against the 4 vertices. An error status therefore does not mean that the mesh is
// unchanged.
TEST(AsciiDatRead, FaultInALaterBlockKeepsTheBlocksBefore) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Edges);
  const std::string file =
      dir.write("two.dat", kNewHeader + "BEGSCL\nTS 0 0\n1\n2\n3\n4\nENDDS\nBEGVEC\nND 9\nTS 0 0\nENDDS\n");
  EXPECT_EQ(loadDatasetsInto(mesh.get(), file), MDAL_Status::Err_IncompatibleMesh);
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 1);
}

// Groups are not matched by name or file; a caller that reloads a file gets a second set beside
// the first.
TEST(AsciiDatRead, LoadingTwiceAddsTheGroupsTwice) {
  TempDir dir;
  MeshPtr mesh = makeMesh(Shape::Edges);
  const std::string file = dir.write("a.dat", "SCALAR\nTS 0\n1\n2\n3\n4\n");
  ASSERT_EQ(loadDatasetsInto(mesh.get(), file), MDAL_Status::None);
  ASSERT_EQ(loadDatasetsInto(mesh.get(), file), MDAL_Status::None);
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 2);
}

TEST(AsciiDatRead, LongFileIsReadAcrossManyWindows) {
  // More than one read window of text, with a time step per window boundary in between.
  TempDir dir;
  // Vertices alone are enough here: values on vertices are checked against the vertex count, so
  // the mesh needs no faces and all points may lie at the origin.
  MeshPtr mesh(MDAL_CreateMesh(MDAL_driverFromName("ASCII_DAT")));
  const int vertices = 50000;
  std::vector<double> xyz(static_cast<size_t>(vertices) * 3, 0.0);
  MDAL_M_addVertices(mesh.get(), vertices, xyz.data());
  std::string text = "SCALAR\nND 50000\n";
  for (int step = 0; step < 8; ++step) {
    text += "TS " + std::to_string(step) + "\n";
    // Each number occurs once in the whole file, from 0.25 to 399999.25, so a line lost, repeated
    // or split at a window boundary shows up as a wrong value. The fraction .25 is exact in
    // binary, which allows the comparison with ==. The trailing blanks lengthen the text to about
    // 5 MB.
    for (int i = 0; i < vertices; ++i) text += std::to_string(step * vertices + i) + ".25   \n";
  }
  ASSERT_EQ(loadDatasetsInto(mesh.get(), dir.write("long.dat", text)), MDAL_Status::None);
  MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh.get(), 0);
  ASSERT_EQ(MDAL_G_datasetCount(group), 8);
  for (int step = 0; step < 8; ++step) {
    const std::vector<double> values = valuesOf(MDAL_G_dataset(group, step));
    // ASSERT inside the loop ends the test at the first wrong value; a shift by one line would
    // otherwise be reported for every vertex after it.
    for (int i = 0; i < vertices; ++i)
      ASSERT_EQ(values[static_cast<size_t>(i)], step * vertices + i + 0.25) << "step " << step << " vertex " << i;
  }
}

TEST(AsciiDatRead, NodeIdsOfA2dmMeshWithGapsPlaceTheValues) {
  // The mesh has to come from a 2DM file, since that is where the node ids with a gap are given;
  // the meshes made by `makeMesh` are numbered without one.
  if (MDAL_driverFromName("2DM") == nullptr) GTEST_SKIP() << "the 2DM driver is not registered";
  TempDir dir;
  // node ids 1, 2, 3, 4, 6: the file has one line per id 1..6, the line of id 5 carries nothing
  const std::string meshFile =
      dir.write("gaps.2dm",
                "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 2 0 0\nND 4 1 1 0\nND 6 0 1 0\nE4Q 1 1 2 4 6 1\nE3T 2 2 3 4 1\n");
  MeshPtr mesh(MDAL_LoadMesh(meshFile.c_str()));
  ASSERT_NE(mesh.get(), nullptr);
  // Reading the 2DM file may add groups of its own, so the count is taken instead of assuming
  // zero.
  const int groupsBefore = MDAL_M_datasetGroupCount(mesh.get());
  ASSERT_EQ(loadDatasetsInto(mesh.get(), dir.write("gaps.dat", "SCALAR\nND 6\nTS 0\n1\n2\n3\n4\n-1\n6\n")),
            MDAL_Status::None);
  // Values are placed by node id, not by line position: the sixth line goes to the fifth vertex,
  // whose id is 6, and the -1 on the line of the absent id 5 is dropped.
  expectSameValues(valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.get(), groupsBefore), 0)), {1, 2, 3, 4, 6});
  // ND has to match the highest node id, 6, so a file with ND 5 is refused even though the mesh
  // has exactly five vertices.
  EXPECT_EQ(loadDatasetsInto(mesh.get(), dir.write("count.dat", "SCALAR\nND 5\nTS 0\n1\n2\n3\n4\n5\n")),
            MDAL_Status::Err_IncompatibleMesh);
}

}  // namespace
