// Mesh queries and editing through the C API: projection, metadata, extent, adding geometry with
// its checks and side effects, and group handles that outlive their removal.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numeric>

#include "api_test_support.hpp"
#include "core/mesh.hpp"

namespace {

using zorvane_test::LogRecorder;
using zorvane_test::MeshPtr;

// A created mesh of the first registered driver, or of PLY when present (its face limit is 100).
MeshPtr createdMesh() {
  // The result is null when no driver is registered, so callers go through REQUIRE_MESH before
  // using it.
  MDAL_DriverH driver = zorvane_test::plyOrAnyDriver();
  return MeshPtr(driver ? MDAL_CreateMesh(driver) : nullptr);
}

// Vertex i is (i, i % 7, -i), so vertex 9 is (9, 2, -9). It goes through MDAL_M_addVertices and
// thus drops the groups of the mesh; call it before adding groups unless that is the point of the
// test.
void addGrid(MDAL_MeshH mesh, int count) {
  std::vector<double> xyz;
  for (int i = 0; i < count; ++i) xyz.insert(xyz.end(), {double(i), double(i % 7), double(-i)});
  MDAL_M_addVertices(mesh, count, xyz.data());
}

// Returns null when no driver can write vertex datasets, which callers turn into a skip. The
// writer need not be the driver of the mesh. The group is left in edit mode, so datasets can be
// added to it.
MDAL_DatasetGroupH addVertexGroup(MDAL_MeshH mesh, const char *name = "G") {
  MDAL_DriverH writer = zorvane_test::datasetWriter(DataOnVertices);
  return writer ? MDAL_M_addDatasetGroup(mesh, name, DataOnVertices, true, writer, "/nonexistent/g.dat") : nullptr;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper it would
// leave only the helper while the test ran on with a null mesh.
#define REQUIRE_MESH(mesh) \
  if (!(mesh)) GTEST_SKIP() << "no driver registered"

TEST(NullMesh, QueriesRecordIncompatibleMeshAndGiveFailureValues) {
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_M_vertexCount(nullptr), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(log.lastMessage(), "Mesh is not valid (null)");
  EXPECT_EQ(MDAL_M_edgeCount(nullptr), 0);
  EXPECT_EQ(MDAL_M_faceCount(nullptr), 0);
  // 0 here, whereas the driver getter for the same limit answers -1 to a bad handle.
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(nullptr), 0);
  EXPECT_EQ(MDAL_M_metadataCount(nullptr), 0);
  EXPECT_EQ(MDAL_M_datasetGroupCount(nullptr), 0);
  EXPECT_STREQ(MDAL_M_projection(nullptr), "");
  EXPECT_STREQ(MDAL_M_metadataKey(nullptr, 0), "");
  // Null and not an empty string, unlike the projection and metadata texts, so a caller must check
  // before reading it.
  EXPECT_EQ(MDAL_M_driverName(nullptr), nullptr);
  EXPECT_EQ(MDAL_M_datasetGroup(nullptr, 0), nullptr);
  EXPECT_EQ(MDAL_M_vertexIterator(nullptr), nullptr);
  EXPECT_EQ(MDAL_M_faceIterator(nullptr), nullptr);
  EXPECT_EQ(MDAL_M_edgeIterator(nullptr), nullptr);
  double a = 0, b = 0, c = 0, d = 0;
  // A missing mesh gives NaN in all four outputs, which keeps it apart from an empty mesh with its
  // DBL_MAX values.
  MDAL_M_extent(nullptr, &a, &b, &c, &d);
  EXPECT_TRUE(std::isnan(a) && std::isnan(b) && std::isnan(c) && std::isnan(d));
  // The unary plus turns each lambda into a plain function pointer; without it the entries would
  // have different types and could not form one list. Three of the calls pass a zero count or
  // index, and the missing mesh is still what gets reported.
  for (auto edit : {+[] { MDAL_M_addVertices(nullptr, 0, nullptr); },
                    +[] { MDAL_M_addEdges(nullptr, 0, nullptr, nullptr); }, +[] { MDAL_M_setProjection(nullptr, "x"); },
                    +[] { MDAL_M_RemoveDatasetGroup(nullptr, 0); }, +[] { MDAL_M_setMetadata(nullptr, "k", "v"); }}) {
    MDAL_ResetStatus();
    edit();
    EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  }
}

TEST(Extent, EmptyMeshNullPointersAndValues) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  double minX, maxX, minY, maxY;
  MDAL_M_extent(mesh.get(), &minX, &maxX, &minY, &maxY);
  // An empty mesh gives an inverted box, with minimum above maximum. Callers can recognise it by
  // minX > maxX, as no error is involved.
  EXPECT_EQ(minX, DBL_MAX);
  EXPECT_EQ(maxX, -DBL_MAX);
  EXPECT_EQ(minY, DBL_MAX);
  EXPECT_EQ(maxY, -DBL_MAX);
  addGrid(mesh.get(), 10);
  MDAL_M_extent(mesh.get(), &minX, &maxX, &minY, &maxY);
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 9);
  // Among the ten vertices i % 7 peaks at i = 6 and starts again from 0 at i = 7.
  EXPECT_EQ(maxY, 6);
  MDAL_ResetStatus();
  MDAL_SetLoggerCallback(nullptr);
  // One null output is enough to refuse the call, even with the other three valid.
  MDAL_M_extent(mesh.get(), nullptr, &maxX, &minY, &maxY);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
}

TEST(Projection, StoredTrimmedOnAnyMeshAndNullClearsIt) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  // Blanks and the five control characters are cut from both ends before the text is stored.
  MDAL_M_setProjection(mesh.get(), "  EPSG:4326 \n\t\f\v\r");
  EXPECT_STREQ(MDAL_M_projection(mesh.get()), "EPSG:4326");
  MDAL_M_setProjection(mesh.get(), nullptr);
  EXPECT_STREQ(MDAL_M_projection(mesh.get()), "");
  EXPECT_EQ(MDAL_LastStatus(), None);
}

TEST(Metadata, OrderedPairsReplacedInPlaceWithRangeChecks) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  MDAL_M_setMetadata(mesh.get(), "k", "v1");
  MDAL_M_setMetadata(mesh.get(), "a", "v2");
  // Replacing a value keeps the key at its first position, so k stays at index 0 with v3 and the
  // count does not grow.
  MDAL_M_setMetadata(mesh.get(), "k", "v3");
  // An empty key is an ordinary key; only a null one is refused below.
  MDAL_M_setMetadata(mesh.get(), "", "empty");
  ASSERT_EQ(MDAL_M_metadataCount(mesh.get()), 3);
  const std::vector<std::pair<std::string, std::string>> expected{{"k", "v3"}, {"a", "v2"}, {"", "empty"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(MDAL_M_metadataKey(mesh.get(), i), expected[i].first);
    EXPECT_EQ(MDAL_M_metadataValue(mesh.get(), i), expected[i].second);
  }
  LogRecorder log(Error);
  // 3 is the first index past the end. Out of range indices are reported as Err_IncompatibleMesh,
  // while null keys and values give Err_InvalidData.
  for (int bad : {3, -1, -1000}) {
    MDAL_ResetStatus();
    EXPECT_STREQ(MDAL_M_metadataKey(mesh.get(), bad), "");
    EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
    EXPECT_EQ(log.lastMessage(), "Requested index: " + std::to_string(bad) + " is out of scope for metadata");
    MDAL_ResetStatus();
    EXPECT_STREQ(MDAL_M_metadataValue(mesh.get(), bad), "");
    EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  }
  MDAL_M_setMetadata(mesh.get(), nullptr, "v");
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Passed pointer key is not valid (null)");
  // A null value does not delete the pair, unlike the projection, which null clears; the count
  // stays at 3.
  MDAL_M_setMetadata(mesh.get(), "k", nullptr);
  EXPECT_EQ(log.lastMessage(), "Passed pointer val is not valid (null)");
  EXPECT_EQ(MDAL_M_metadataCount(mesh.get()), 3);
}

TEST(AddVertices, AppendsAndIgnoresNonPositiveCounts) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  addGrid(mesh.get(), 6);
  MDAL_M_addVertices(mesh.get(), -1, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.get()), 6) << "a negative count must not shrink the mesh";
  EXPECT_EQ(MDAL_LastStatus(), None);
  // With nothing to add the null pointer is not an error; it becomes one as soon as the count is
  // positive, as in the call with 2 below.
  MDAL_M_addVertices(mesh.get(), 0, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.get()), 6);
  MDAL_SetLoggerCallback(nullptr);
  MDAL_M_addVertices(mesh.get(), 2, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.get()), 6);
}

// Dropping the groups does not depend on geometry being added: a call with count 0 has the same
// effect. Code that adds geometry must create its groups afterwards.
TEST(AddGeometry, EveryAddCallDropsAllGroupsEvenWithCountZero) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  addGrid(mesh.get(), 3);
  if (addVertexGroup(mesh.get()) == nullptr) GTEST_SKIP() << "no driver writes vertex datasets";
  const std::vector<void (*)(MDAL_MeshH)> calls{
      [](MDAL_MeshH m) { MDAL_M_addVertices(m, 0, nullptr); },
      [](MDAL_MeshH m) { MDAL_M_addFaces(m, 0, nullptr, nullptr); },
      [](MDAL_MeshH m) { MDAL_M_addEdges(m, 0, nullptr, nullptr); },
      [](MDAL_MeshH m) {
        // Uses the three vertices from addGrid. This is the one call in the list that really adds
        // something.
        int sizes[] = {3}, indices[] = {0, 1, 2};
        MDAL_M_addFaces(m, 1, sizes, indices);
      },
  };
  for (auto call : calls) {
    ASSERT_NE(addVertexGroup(mesh.get()), nullptr);
    // At least one and not exactly one: on the first pass the group that probed for a writer above
    // is still there, which makes two.
    ASSERT_GE(MDAL_M_datasetGroupCount(mesh.get()), 1);
    call(mesh.get());
    EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0);
  }
}

// The groups go even when the edit itself is refused, so a failed add can still cost the caller
// its datasets.
TEST(AddGeometry, NotEditableMeshRecordsButStillDropsGroups) {
  auto core = std::make_unique<mdal::Mesh>("SELAFIN");
  core->editable = false;
  core->addVertex(0, 0, 0);
  // Supplies a group without needing a registered driver that writes datasets, so this test has no
  // skip.
  core->addBedElevationGroup("u");
  LogRecorder log(Error);
  double xyz[] = {1, 1, 1};
  MDAL_M_addVertices(core.get(), 1, xyz);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(log.lastMessage(), "Mesh is not editable");
  EXPECT_EQ(MDAL_M_vertexCount(core.get()), 1);
  EXPECT_EQ(MDAL_M_datasetGroupCount(core.get()), 0);
  // Index 0 is a valid vertex, so the refusal can only come from the mesh not being editable.
  int start[] = {0}, end[] = {0};
  MDAL_M_addEdges(core.get(), 1, start, end);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(MDAL_M_edgeCount(core.get()), 0);
}

// The face-size limit comes from the registry driver named like the mesh's driver.
int mdalFaceLimit(const std::string &driver) {
  // Repeats the maxFace column of the registry table in the driver tests, with -1 again for no
  // limit; a changed limit has to be changed in both places.
  if (driver == "XMS_TIN" || driver == "SELAFIN") return 3;
  if (driver == "Mike21" || driver == "H2I") return 4;
  if (driver == "2DM") return 6;
  if (driver == "PLY") return 100;
  if (driver == "Ugrid") return 2147483647;
  return -1;
}

TEST(AddFaces, SizeLimitPerMeshDriver) {
  // Indices 0 to 199 all exist in the 200 vertices, so a refusal below is about the face size and
  // not about an index.
  std::vector<int> ring(200);
  std::iota(ring.begin(), ring.end(), 0);
  for (int i = 0; i < MDAL_driverCount(); ++i) {
    MDAL_DriverH driver = MDAL_driverFromIndex(i);
    const std::string name = MDAL_DR_name(driver);
    SCOPED_TRACE(name);
    const int limit = mdalFaceLimit(name);
    // 4 separates the triangle drivers from the rest, and 101 is one above the PLY limit. SELAFIN
    // refuses all three sizes, Mike21 and PLY accept only 4, and Ugrid accepts them all.
    for (int size : {4, 101, 200}) {
      // A fresh mesh for each size keeps the expected face count at 0 or 1.
      MeshPtr mesh(MDAL_CreateMesh(driver));
      addGrid(mesh.get(), 200);
      MDAL_SetLoggerCallback(nullptr);
      MDAL_M_addFaces(mesh.get(), 1, &size, ring.data());
      const bool accepted = limit == -1 || size <= limit;
      EXPECT_EQ(MDAL_M_faceCount(mesh.get()), accepted ? 1 : 0) << "size " << size;
      EXPECT_EQ(MDAL_LastStatus(), accepted ? None : Err_InvalidData) << "size " << size;
    }
  }
}

// A batch is stored whole or not at all, so one bad index also rejects the good faces before it.
// The mesh maximum is the exception: it is raised while the batch is being checked and stays
// raised, so it can exceed the size of any stored face.
TEST(AddFaces, AllOrNothingWithTheMaximumQuirk) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  addGrid(mesh.get(), 4);
  LogRecorder log(Error);
  int sizes[] = {3, 4};
  // The triangle is valid; the quad ends in 4, one past the last vertex, 3.
  int indices[] = {0, 1, 2, 0, 1, 2, 4};
  MDAL_M_addFaces(mesh.get(), 2, sizes, indices);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Invalid vertex index when adding faces");
  EXPECT_EQ(MDAL_M_faceCount(mesh.get()), 0);
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.get()), 4) << "the rejected quad still raised the maximum";

  // The last index of the quad again, now below the range instead of above it.
  indices[6] = -1;
  MDAL_M_addFaces(mesh.get(), 2, sizes, indices);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(MDAL_M_faceCount(mesh.get()), 0);

  int negativeSize[] = {-3};
  MDAL_M_addFaces(mesh.get(), 1, negativeSize, indices);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Incompatible faces count");

  // Faces need not have three corners: sizes 2, 1 and 0 are accepted, taking two, one and no
  // entries of the index list. The first also names vertex 0 twice, so repeated corners pass.
  int small[] = {2, 1, 0};
  int smallIndices[] = {0, 0, 3};
  MDAL_M_addFaces(mesh.get(), 3, small, smallIndices);
  // No reset came after the failure above, so the successful call must have cleared the status
  // itself.
  EXPECT_EQ(MDAL_LastStatus(), None);
  EXPECT_EQ(MDAL_M_faceCount(mesh.get()), 3);
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.get()), 4) << "the maximum is never lowered";
}

TEST(AddFaces, NullBuffersAreRecorded) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  addGrid(mesh.get(), 3);
  MDAL_SetLoggerCallback(nullptr);
  MDAL_M_addFaces(mesh.get(), 1, nullptr, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  int sizes[] = {3};
  // Valid sizes do not help without indices; each of the two buffers is needed once there is a
  // face to add.
  MDAL_M_addFaces(mesh.get(), 1, sizes, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(MDAL_M_faceCount(mesh.get()), 0);
}

// Edges are checked and stored one at a time, unlike faces, so those before a bad one stay in the
// mesh. After an error a caller cannot assume that nothing was added.
TEST(AddEdges, OneByOneAndNegativeIndicesRefused) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  addGrid(mesh.get(), 3);
  LogRecorder log(Error);
  // The last vertex is 2, so the third edge, from 2 to 3, fails while the first two are kept.
  int start[] = {0, 1, 2}, end[] = {1, 2, 3};
  MDAL_M_addEdges(mesh.get(), 3, start, end);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Invalid vertex index when adding edges");
  EXPECT_EQ(MDAL_M_edgeCount(mesh.get()), 2);

  int negativeStart[] = {-1}, fine[] = {0};
  MDAL_M_addEdges(mesh.get(), 1, negativeStart, fine);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  MDAL_M_addEdges(mesh.get(), 1, fine, negativeStart);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(MDAL_M_edgeCount(mesh.get()), 2);

  MDAL_M_addEdges(mesh.get(), 1, nullptr, fine);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);

  MDAL_MeshEdgeIteratorH it = MDAL_M_edgeIterator(mesh.get());
  // Room for four but only two come back: the edges from the batch that failed partway, still with
  // their own end points.
  int s[4], e[4];
  EXPECT_EQ(MDAL_EI_next(it, 4, s, e), 2);
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(e[1], 2);
  MDAL_EI_close(it);
}

TEST(Groups, IndexChecksAndRemovalShiftsLaterGroups) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  addGrid(mesh.get(), 3);
  MDAL_DatasetGroupH first = addVertexGroup(mesh.get(), "first");
  if (first == nullptr) GTEST_SKIP() << "no driver writes vertex datasets";
  MDAL_DatasetGroupH second = addVertexGroup(mesh.get(), "second");
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_M_datasetGroup(mesh.get(), -1), nullptr);
  EXPECT_EQ(log.lastMessage(), "Requested index is not valid: -1");
  // Two groups exist, so 2 equals the count; the message says bigger, but equality is refused as
  // well.
  EXPECT_EQ(MDAL_M_datasetGroup(mesh.get(), 2), nullptr);
  EXPECT_EQ(log.lastMessage(), "Requested index 2 is bigger than datasets count");
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);

  MDAL_M_RemoveDatasetGroup(mesh.get(), 2);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  MDAL_M_RemoveDatasetGroup(mesh.get(), -1);
  EXPECT_EQ(log.lastMessage(), "Requested index is not valid: -1");
  // The failed removals above left both groups in place, so index 0 is still the first one.
  MDAL_M_RemoveDatasetGroup(mesh.get(), 0);
  EXPECT_EQ(MDAL_LastStatus(), None);
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 1);
  // Removal moves the second group to index 0 but its handle stays the same. Keep handles rather
  // than indices across a removal.
  EXPECT_EQ(MDAL_M_datasetGroup(mesh.get(), 0), second);
  EXPECT_STREQ(MDAL_G_name(first), "first") << "a removed group stays readable until the mesh closes";
  MDAL_M_RemoveDatasetGroup(mesh.get(), 0);
  EXPECT_EQ(MDAL_M_datasetGroup(mesh.get(), 0), nullptr);
  EXPECT_EQ(log.lastMessage(), "Requested index 0 is bigger than datasets count");
}

// A group handle outlives the group's place in the mesh: name and mesh can still be read, while
// the dataset list is empty and adding is refused. The handles are used here only while the mesh
// is open.
TEST(StaleHandles, GroupDroppedByGeometryReadsAsEmpty) {
  MeshPtr mesh = createdMesh();
  REQUIRE_MESH(mesh);
  addGrid(mesh.get(), 3);
  MDAL_DatasetGroupH group = addVertexGroup(mesh.get(), "stale");
  if (group == nullptr) GTEST_SKIP() << "no driver writes vertex datasets";
  const double values[] = {1, 2, 3};
  MDAL_DatasetH dataset = MDAL_G_addDataset(group, 0.0, values, nullptr);
  ASSERT_NE(dataset, nullptr);

  addGrid(mesh.get(), 2);  // drops the group
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0);
  EXPECT_EQ(MDAL_G_datasetCount(group), 0);
  EXPECT_EQ(MDAL_G_dataset(group, 0), nullptr);
  EXPECT_STREQ(MDAL_G_name(group), "stale");
  EXPECT_EQ(MDAL_G_mesh(group), mesh.get());
  // The group was still being edited when it was dropped, and dropping it ended that; the refused
  // add below goes with it.
  EXPECT_FALSE(MDAL_G_isInEditMode(group));
  MDAL_SetLoggerCallback(nullptr);
  EXPECT_EQ(MDAL_G_addDataset(group, 1.0, values, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  // Closing clears the Err_IncompatibleDataset left by the refused add, as no reset stands between
  // them.
  MDAL_G_closeEditMode(group);
  EXPECT_EQ(MDAL_LastStatus(), None) << "a dropped group has nothing left to write";

  // The old dataset handle is still readable memory: the mesh grew to 5 vertices, the dataset
  // holds 3 values, and only those are copied.
  EXPECT_EQ(MDAL_D_valueCount(dataset), 5);
  // The -1 fill shows which slots were written: three values are copied and out[3] keeps its -1.
  // Callers have to go by the returned 3, not by the value count of 5, which follows the grown
  // mesh.
  double out[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(MDAL_D_data(dataset, 0, 5, SCALAR_DOUBLE, out), 3);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], -1);
  // The dataset still leads back to its group, although that group no longer lists it.
  EXPECT_EQ(MDAL_D_group(dataset), group);
}

}  // namespace
