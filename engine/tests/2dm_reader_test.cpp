// Loading 2DM files through the C API: geometry, numbering, groups and the statuses of bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::TempDir;
using Mesh = zorvane_test::LoadedMesh;

// Puts the driver's name before the quoted path, so that this driver is asked directly. A bare
// path leaves the choice to the drivers' probes, which changes the status a bad file ends with.
std::string explicitUri(const std::string &file) { return "2DM:\"" + file + "\""; }

std::vector<double> vertices(MDAL_MeshH mesh) { return zorvane_test::readGeometry(mesh).xyz; }

// Small blocks of faces, so that files of a few elements already span several iterator calls.
std::vector<std::vector<int>> faces(MDAL_MeshH mesh) {
  const zorvane_test::Geometry g = zorvane_test::readGeometry(mesh, 16);
  std::vector<std::vector<int>> result;
  // The indices of all faces lie in one flat list that the sizes cut up: sizes 3 and 4 take
  // entries 0 to 2 and then 3 to 6.
  auto first = g.faceIndices.begin();
  for (int size : g.faceSizes) {
    result.emplace_back(first, first + size);
    first += size;
  }
  return result;
}

std::vector<std::pair<int, int>> edges(MDAL_MeshH mesh) {
  const zorvane_test::Geometry g = zorvane_test::readGeometry(mesh);
  std::vector<std::pair<int, int>> result;
  for (size_t i = 0; i < g.edgeStart.size(); ++i) result.emplace_back(g.edgeStart[i], g.edgeEnd[i]);
  return result;
}

using zorvane_test::groupNamed;
using zorvane_test::groupNames;

// Reads the group's first dataset only. A missing group gives an empty list, so the caller's
// comparison reports a wrong count where a null handle would otherwise be used.
std::vector<double> groupValues(MDAL_MeshH mesh, const std::string &name) {
  MDAL_DatasetGroupH g = groupNamed(mesh, name);
  if (g == nullptr) return {};
  MDAL_DatasetH dataset = MDAL_G_dataset(g, 0);
  std::vector<double> values(MDAL_D_valueCount(dataset));
  if (!values.empty()) MDAL_D_data(dataset, 0, static_cast<int>(values.size()), SCALAR_DOUBLE, values.data());
  return values;
}

// NaN-aware comparison of value lists.
void expectValues(const std::vector<double> &actual, const std::vector<double> &expected) {
  // Stops before the loop could index past the shorter list. A failed ASSERT leaves only this
  // function; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // NaN is unequal to itself, so an expected NaN needs a check of its own.
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(actual[i])) << "value " << i;
    else
      EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "value " << i;
  }
}

const double kNaN = std::nan("");

// Elements name nodes that appear only further down, so their references can be resolved only once
// the nodes are known. The NS line must add neither geometry nor a group.
TEST(TwoDmReader, ReadsEveryElementKindInFileOrderWithElementsBeforeNodes) {
  TempDir dir;
  std::string file = dir.write("mixed.2dm",
                               "MESH2D\n"
                               "MESHNAME \"mixed\"\n"
                               "E3T 1 1 2 3\n"
                               "E4Q 2 2 4 5 3\n"
                               "E6T 3 1 2 4 5 6 3\n"
                               "E2L 4 5 6 1\n"
                               "ND 1 0 0 1\n"
                               "ND 2 1 0 2\n"
                               "ND 3 1 1 3\n"
                               "ND 4 2 0 4\n"
                               "ND 5 2 1 5\n"
                               "ND 6 0 1 6\n"
                               "NS 1 2 -3\n");
  Mesh mesh(explicitUri(file));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  EXPECT_STREQ(MDAL_M_driverName(mesh.handle), "2DM");
  EXPECT_EQ(vertices(mesh.handle), (std::vector<double>{0, 0, 1, 1, 0, 2, 1, 1, 3, 2, 0, 4, 2, 1, 5, 0, 1, 6}));
  // Node ids 1 to 6 become indices 0 to 5, with the order within each element kept: the six nodes
  // 1 2 4 5 6 3 become 0 1 3 4 5 2.
  EXPECT_EQ(faces(mesh.handle), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 3, 4, 2}, {0, 1, 3, 4, 5, 2}}));
  EXPECT_EQ(edges(mesh.handle), (std::vector<std::pair<int, int>>{{4, 5}}));
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.handle), 6);
  // Face ids 1, 2, 3 and the edge id 4 (the edges' own numbering would start at 1).
  EXPECT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"Bed Elevation", "NativeEdgeIds"}));
  expectValues(groupValues(mesh.handle, "Bed Elevation"), {1, 2, 3, 4, 5, 6});
  expectValues(groupValues(mesh.handle, "NativeEdgeIds"), {4});
}

TEST(TwoDmReader, MapsNodeIdsWithGapsToVertexPositionsAndKeepsTheNativeIds) {
  TempDir dir;
  std::string file = dir.write("gaps.2dm",
                               "MESH2D\n"
                               "ND 0 0 0 0\n"
                               "ND 10 1 0 0\n"
                               "ND 20 1 1 0\n"
                               "ND 35 0 1 0\n"
                               "E4Q 7 0 10 20 35\n"
                               "E3T 9 35 20 0\n"
                               "E2L 1 10 20\n"
                               "E2L 2 20 35\n");
  Mesh mesh(explicitUri(file));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  // Ids 0, 10, 20 and 35 sit at positions 0 to 3, so the triangle 35 20 0 becomes 3 2 0.
  EXPECT_EQ(faces(mesh.handle), (std::vector<std::vector<int>>{{0, 1, 2, 3}, {3, 2, 0}}));
  EXPECT_EQ(edges(mesh.handle), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));
  // The edge ids 1 and 2 equal the edges' own numbering from 1 and need no group. The face ids 7
  // and 9 and the node ids with gaps would be lost without theirs.
  EXPECT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"Bed Elevation", "NativeFaceIds", "NativeVertexIds"}));
  expectValues(groupValues(mesh.handle, "NativeFaceIds"), {7, 9});
  expectValues(groupValues(mesh.handle, "NativeVertexIds"), {0, 10, 20, 35});
}

// Covers CRLF line ends along with the number forms. A leading plus is accepted, and 12abc reads
// as 12, the number ending where the letters begin. The -0 is expected as 0, which compares equal
// to it.
TEST(TwoDmReader, ReadsScientificSignedAndLargeCoordinates) {
  TempDir dir;
  std::string file = dir.write("numbers.2dm",
                               "MESH2D\r\n"
                               "ND 1 1.5e+06 -2.25E-3 +7\r\n"
                               "ND 2 4200000.123456789 1e300 -0\r\n"
                               "ND 3 123456789012.5 6.02214076e23 12abc\r\n"
                               "E3T 1 1 2 3\r\n");
  Mesh mesh(explicitUri(file));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(vertices(mesh.handle),
            (std::vector<double>{1.5e6, -2.25e-3, 7, 4200000.123456789, 1e300, 0, 123456789012.5, 6.02214076e23, 12}));
  EXPECT_EQ(faces(mesh.handle), (std::vector<std::vector<int>>{{0, 1, 2}}));
}

TEST(TwoDmReader, OpensFilesWithNonAsciiNames) {
  TempDir dir;
  std::string file = dir.write("maillage été Ω.2dm", "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3\n");
  // The bare path sends the file name through the probing as well as the load, and the group's URI
  // must give back the same bytes.
  Mesh bare(file);
  ASSERT_NE(bare.handle, nullptr);
  EXPECT_EQ(MDAL_M_faceCount(bare.handle), 1);
  EXPECT_EQ(std::string(MDAL_G_uri(groupNamed(bare.handle, "Bed Elevation"))), file);
}

// elements is the text that follows four nodes with ids 1 to 4, material cards included. The name
// becomes the test's name, so it must be unique and hold only characters gtest accepts there.
struct MaterialCase {
  const char *name;
  std::string elements;
  std::map<std::string, std::vector<double>> groups;  // every face group expected
};

class TwoDmMaterials : public testing::TestWithParam<MaterialCase> {};

TEST_P(TwoDmMaterials, BecomeFaceGroups) {
  TempDir dir;
  std::string file =
      dir.write("materials.2dm", "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\n" + GetParam().elements);
  Mesh mesh(explicitUri(file));
  ASSERT_NE(mesh.handle, nullptr) << MDAL_LastStatus();
  std::vector<std::string> faceGroups;
  // Only groups on faces are collected, as the vertices bring a Bed Elevation group of their own.
  for (const std::string &name : groupNames(mesh.handle))
    if (MDAL_G_dataLocation(groupNamed(mesh.handle, name)) == DataOnFaces) faceGroups.push_back(name);
  std::vector<std::string> expectedNames;
  for (const auto &[name, values] : GetParam().groups) expectedNames.push_back(name);
  // A std::map iterates in key order, so the expected names are sorted already and the found ones
  // are sorted to match. Comparing whole lists also catches a face group that should not be there.
  std::sort(faceGroups.begin(), faceGroups.end());
  EXPECT_EQ(faceGroups, expectedNames);
  for (const auto &[name, values] : GetParam().groups) expectValues(groupValues(mesh.handle, name), values);
}

// With a card, its count says how many columns are read: material, face elevation, then auxiliary
// ids numbered from 1. Under a count of 4 the fifth value, 99, is ignored. The last card holds for
// the whole file, even for elements before it: 4 5 and 6 7 8 under a final count of 2 give
// materials 4 and 6 and elevations 5 and 7. Without a card, only elements with exactly two values
// give an elevation, the second value, and the others get NaN: 12.5, NaN, NaN, -3.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoDmMaterials,
    testing::Values(
        MaterialCase{"ColumnsNamedInOrder",
                     "NUM_MATERIALS_PER_ELEM 4\nE3T 1 1 2 3 5 8.5 7 9 99\nE3T 2 1 3 4 6 9.5 1 2\n",
                     {{"Material ID", {5, 6}},
                      {"Bed Elevation (Face)", {8.5, 9.5}},
                      {"Auxiliary Material ID 1", {7, 1}},
                      {"Auxiliary Material ID 2", {9, 2}}}},
        MaterialCase{"CardAfterTheElements", "E4Q 1 1 2 3 4 3\nNUM_MATERIALS_PER_ELEM 1\n", {{"Material ID", {3}}}},
        MaterialCase{"LastCardCounts",
                     "NUM_MATERIALS_PER_ELEM 3\nE3T 1 1 2 3 4 5\nE3T 2 1 3 4 6 7 8\nNUM_MATERIALS_PER_ELEM 2\n",
                     {{"Material ID", {4, 6}}, {"Bed Elevation (Face)", {5, 7}}}},
        MaterialCase{"ZeroColumnsAnnounced", "NUM_MATERIALS_PER_ELEM 0\nE3T 1 1 2 3 1 12.5\n", {}},
        MaterialCase{"WithoutCardTwoValuesGiveTheFaceElevation",
                     "E3T 1 1 2 3 1 12.5\nE3T 2 1 3 4 1\nE3T 3 1 3 4 1 7 8\nE3T 4 1 2 4 2 -3\n",
                     {{"Bed Elevation (Face)", {12.5, kNaN, kNaN, -3}}}},
        MaterialCase{"WithoutCardOtherShapesGiveNothing", "E3T 1 1 2 3 1\nE4Q 2 1 2 3 4 1 2 3\n", {}},
        MaterialCase{"EdgesCarryNone", "NUM_MATERIALS_PER_ELEM 1\nE3T 1 1 2 3 4\nE2L 2 1 2\n", {{"Material ID", {4}}}}),
    [](const testing::TestParamInfo<MaterialCase> &info) { return std::string(info.param.name); });

// explicitStatus is what a load with the driver named ends with. loads holds for both ways of
// opening the file.
struct StatusCase {
  const char *name;
  std::string content;
  MDAL_Status explicitStatus;  // 2DM:"file"
  bool loads;
};

class TwoDmStatuses : public testing::TestWithParam<StatusCase> {};

TEST_P(TwoDmStatuses, MatchTheirCause) {
  TempDir dir;
  std::string file = dir.write("case.2dm", GetParam().content);
  // Clears what an earlier test may have left, so that the status seen belongs to this load.
  MDAL_ResetStatus();
  Mesh named(explicitUri(file));
  EXPECT_EQ(named.status, GetParam().explicitStatus);
  EXPECT_EQ(named.handle != nullptr, GetParam().loads);
  Mesh bare(file);
  EXPECT_EQ(bare.handle != nullptr, GetParam().loads);
  // With a bare path the cause is not passed on: an E3L element gives Err_UnsupportedElement when
  // the driver is named, but Err_UnknownFormat here.
  if (!GetParam().loads) {
    EXPECT_EQ(bare.status, Err_UnknownFormat);
  }
}

// Nodes 1 to 3 become vertices 0 to 2; the cases append their elements to this.
const std::string kTriangleNodes = "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\n";

// Node ids must rise, so 2 before 1 fails, as does a repeated 1. A reference to a missing node
// only warns and the mesh still loads, with one exception: after nodes 1 to 3, id 4 passes without
// a warning, while id 5 warns. An id inside a gap, such as 2 between 1 and 3, warns too. A line
// with too few fields fails the load, and so does an element with fewer material columns than the
// card announces: three announced, two given.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwoDmStatuses,
    testing::Values(
        StatusCase{"Good", kTriangleNodes + "E3T 1 1 2 3\n", MDAL_Status::None, true},
        StatusCase{"NodesOnly", kTriangleNodes, MDAL_Status::None, true},
        StatusCase{"ThreeNodeLine", kTriangleNodes + "E3L 1 1 2 3 1\n", Err_UnsupportedElement, false},
        StatusCase{"EightNodeQuad", kTriangleNodes + "E8Q 1 1 2 3 1 2 3 1 2 1\n", Err_UnsupportedElement, false},
        StatusCase{"NineNodeQuad", kTriangleNodes + "E9Q 1 1 2 3 1 2 3 1 2 3 1\n", Err_UnsupportedElement, false},
        StatusCase{"NodesOutOfOrder", "MESH2D\nND 2 0 0 0\nND 1 1 0 0\n", Err_InvalidData, false},
        StatusCase{"RepeatedNodeId", "MESH2D\nND 1 0 0 0\nND 1 1 0 0\n", Err_InvalidData, false},
        StatusCase{"NodeOnePastTheLast", kTriangleNodes + "E3T 1 1 2 4\n", MDAL_Status::None, true},
        StatusCase{"NodeTwoPastTheLast", kTriangleNodes + "E3T 1 1 2 5\n", Warn_ElementWithInvalidNode, true},
        StatusCase{"NodeZeroReferenced", kTriangleNodes + "E3T 1 1 2 0\n", Warn_ElementWithInvalidNode, true},
        StatusCase{"EdgeToMissingNode", kTriangleNodes + "E2L 1 1 9 1\n", Warn_ElementWithInvalidNode, true},
        StatusCase{"GapIdReferenced", "MESH2D\nND 1 0 0 0\nND 3 1 0 0\nND 4 0 1 0\nE3T 1 1 2 3\n",
                   Warn_ElementWithInvalidNode, true},
        StatusCase{"LargestPossibleNodeId", "MESH2D\nND 9223372036854775807 0 0 0\nE3T 1 1 1 1\n",
                   Warn_ElementWithInvalidNode, true},
        StatusCase{"NotA2dmFile", "MESH3D\nND 1 0 0 0\n", Err_UnknownFormat, false},
        StatusCase{"EmptyFile", "", Err_UnknownFormat, false},
        StatusCase{"ShortNodeLine", "MESH2D\nND 1 0 0\n", Err_UnknownFormat, false},
        StatusCase{"ShortTriangle", kTriangleNodes + "E3T 1 1 2\n", Err_UnknownFormat, false},
        StatusCase{"ShortQuad", kTriangleNodes + "E4Q 1 1 2 3\n", Err_UnknownFormat, false},
        StatusCase{"ShortSixNodeTriangle", kTriangleNodes + "E6T 1 1 2 3 1 2\n", Err_UnknownFormat, false},
        StatusCase{"ShortLine", kTriangleNodes + "E2L 1 1\n", Err_UnknownFormat, false},
        StatusCase{"TabSeparatedNode", "MESH2D\nND\t1\t0\t0\t0\n", Err_UnknownFormat, false},
        StatusCase{"MissingMaterialColumns", kTriangleNodes + "NUM_MATERIALS_PER_ELEM 3\nE3T 1 1 2 3 1 2\n",
                   Err_UnknownFormat, false},
        StatusCase{"AbsurdMaterialCount", kTriangleNodes + "NUM_MATERIALS_PER_ELEM 4000000000\nE3T 1 1 2 3 1\n",
                   Err_UnknownFormat, false}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST(TwoDmReader, UnsupportedElementsAreReportedAtWarningLevelWithTheDriverPrefix) {
  // Static because the logger callback is a plain function pointer: a lambda that captured a local
  // list could not be converted to one.
  static std::vector<std::pair<MDAL_LogLevel, std::string>> messages;
  // The list outlives the test, so a repeated run in the same process would otherwise start with
  // old messages.
  messages.clear();
  MDAL_SetLoggerCallback(
      [](MDAL_LogLevel level, MDAL_Status, const char *message) { messages.emplace_back(level, message); });
  MDAL_SetLogVerbosity(Warn);
  TempDir dir;
  std::string file = dir.write("e3l.2dm", kTriangleNodes + "E3L 1 1 2 3 1\n");
  { Mesh mesh(explicitUri(file)); }
  // Removes the callback and sets the verbosity to Error ahead of the assertions, since a failed
  // ASSERT returns at once and would leave the callback in place for later tests.
  MDAL_SetLoggerCallback(nullptr);
  MDAL_SetLogVerbosity(Error);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().first, Warn);
  EXPECT_EQ(messages.back().second, "Driver: 2DM: found unsupported element");
}

TEST(TwoDmReader, ReferencesToMissingNodesNeverBecomeNegativeIndices) {
  TempDir dir;
  // The last node id is 3. Id 6 becomes index 5, its id less one, as if the nodes ran on. The ids
  // 0, -4 and 99999999999 become 3, the vertex count. In the edge, the valid id 2 still becomes 1.
  std::string file = dir.write("invalid.2dm", kTriangleNodes + "E3T 1 0 -4 6\nE2L 2 99999999999 2\n");
  Mesh mesh(explicitUri(file));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, Warn_ElementWithInvalidNode);
  // Past the last id the distance is kept (as other MDAL-based tools see it); an id that can be
  // no node points just past the last vertex.
  EXPECT_EQ(faces(mesh.handle), (std::vector<std::vector<int>>{{3, 3, 5}}));
  EXPECT_EQ(edges(mesh.handle), (std::vector<std::pair<int, int>>{{3, 1}}));
}

TEST(TwoDmReader, MeshWithoutVerticesHasNoBedElevation) {
  TempDir dir;
  // None of the references can be resolved, yet the file loads. The single material value on each
  // element makes no face group either, as there is no card, so the group count is 0.
  Mesh orphans(explicitUri(dir.write("orphans.2dm", "MESH2D\nE3T 1 1 2 3 1\nE4Q 2 1 2 3 4 1\n")));
  ASSERT_NE(orphans.handle, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(orphans.handle), 0);
  EXPECT_EQ(MDAL_M_datasetGroupCount(orphans.handle), 0) << "no Bed Elevation without vertices";
  Mesh nodes(explicitUri(dir.write("nodes.2dm", kTriangleNodes)));
  ASSERT_EQ(MDAL_M_datasetGroupCount(nodes.handle), 1);
  EXPECT_STREQ(MDAL_G_name(MDAL_M_datasetGroup(nodes.handle, 0)), "Bed Elevation");
}

TEST(TwoDmReader, DirectoriesAndFifosAreRefusedWithoutBlocking) {
  TempDir dir;
  // The file is written only to get a path inside the temporary directory; a directory then takes
  // its name.
  std::string folder = dir.write("folder.2dm", "");
  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  Mesh directory(explicitUri(folder));
  EXPECT_EQ(directory.handle, nullptr);
  EXPECT_EQ(directory.status, Err_UnknownFormat);

  std::string fifo = folder + "/pipe.2dm";
  // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever and
  // hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Mesh pipe(explicitUri(fifo));
  EXPECT_EQ(pipe.handle, nullptr);
  EXPECT_EQ(pipe.status, Err_UnknownFormat);
}

TEST(TwoDmReader, FaceVertexMaximumIsAtLeastTwoAndFourWithoutElements) {
  TempDir dir;
  // The edge's two vertices set the maximum here. Without any element there is nothing to measure,
  // and 4 is reported.
  Mesh lines(explicitUri(dir.write("lines.2dm", kTriangleNodes + "E2L 1 1 2 1\n")));
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(lines.handle), 2);
  Mesh nodes(explicitUri(dir.write("nodes.2dm", kTriangleNodes)));
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(nodes.handle), 4);
  // The MESH2D line alone makes a valid mesh with no vertices.
  Mesh empty(explicitUri(dir.write("empty.2dm", "MESH2D\n")));
  ASSERT_NE(empty.handle, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(empty.handle), 0);
}

TEST(TwoDmReader, ProbeAcceptsOnlyMesh2dFiles) {
  TempDir dir;
  MDAL_ResetStatus();
  // Text after MESH2D on the first line does not stop the file from being recognised. The result
  // is kept as a std::string, so it stays usable whatever later calls do with the returned
  // pointer.
  std::string names = MDAL_MeshNames(dir.write("a.2dm", "MESH2D 1 2 3\n").c_str());
  // Writing the same name again returns the same path, which is all the expected URI needs.
  EXPECT_EQ(names, "2DM:\"" + dir.write("a.2dm", "MESH2D 1 2 3\n") + "\"");
  EXPECT_STREQ(MDAL_MeshNames(dir.write("b.2dm", "This is not a mesh file.\n").c_str()), "");
  // A file that no driver recognises is an ordinary answer when asking for names, so the status
  // stays None.
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
}

TEST(TwoDmReader, LinesLongerThanTheReadBufferAreReadWhole) {
  TempDir dir;
  // 5 << 20 is 5242880 spaces, placed between the triangle's first and second node. Had the line
  // been cut inside them, the remaining nodes and both values would be missing.
  std::string padding(5 << 20, ' ');
  std::string file = dir.write("long.2dm", kTriangleNodes + "E3T 1 1" + padding + "2 3 1 42.5\n");
  Mesh mesh(explicitUri(file));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(faces(mesh.handle), (std::vector<std::vector<int>>{{0, 1, 2}}));
  // The values 1 and 42.5 come after the padding. With no card, two values make the second one the
  // face elevation, so this shows that the line's end was read too.
  expectValues(groupValues(mesh.handle, "Bed Elevation (Face)"), {42.5});
}

TEST(TwoDmReader, CorpusFilesLoadWhenPresent) {
  std::filesystem::path data = std::filesystem::path(ZORVANE_SHARED_DIR) / "corpus/data/2dm";
  // The corpus is optional: without it the test is skipped and does not fail.
  if (!std::filesystem::exists(data)) GTEST_SKIP() << "no corpus at " << data;
  Mesh mesh(explicitUri((data / "regular_grid.2dm").string()));
  ASSERT_NE(mesh.handle, nullptr);
  // The counts are those of a grid of 75 by 25 cells: 76 times 26 is 1976 vertices, 75 times 25 is
  // 1875 faces.
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), 1976);
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), 1875);
}

}  // namespace
