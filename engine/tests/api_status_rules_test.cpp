// Which calls reset the last status and which leave an earlier error in place.
#include <gtest/gtest.h>

#include <functional>

#include "api_test_support.hpp"
#include "core/mesh.hpp"

namespace {

using zorvane_test::TempDir;

// A small mesh built directly in the core: vertices, a face, an edge and a group with one
// dataset that is out of edit mode, so no call in the table needs a registered driver.
struct Scene {
  // The driver name matches no registered driver on purpose, so a call that needed one would show
  // up. The order matters: the face and the edge refer to vertices 0 to 2 by index, so the
  // vertices come first. The dataset pointer is taken without a check and relies on the new group
  // having at least one dataset.
  Scene() : mesh(std::make_unique<mdal::Mesh>("NoSuchDriver")) {
    mesh->addVertex(0, 0, 0);
    mesh->addVertex(1, 0, 1);
    mesh->addVertex(0, 1, 2);
    const int face[] = {0, 1, 2};
    mesh->addFace(face, 3);
    mesh->addEdge(0, 1);
    mesh->metadata.set("k", "v");
    group = mesh->addBedElevationGroup("u");
    dataset = group->datasets[0].get();
  }
  std::unique_ptr<mdal::Mesh> mesh;
  // Borrowed pointers into the mesh, which owns both objects. They are valid only while the mesh
  // lives and the group stays in it, so after the RemoveGroup row's call they must not be used.
  mdal::DatasetGroup *group;
  mdal::Dataset *dataset;
};

// With resets true the status must be None after the call; with false the error planted before it
// must still be there.
struct RuleCase {
  const char *name;
  std::function<void(Scene &)> call;
  bool resets;
};

class StatusRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Every row gets its own scene, so a call that edits or removes something cannot affect another
// row. A call that records some different status fails under either value of resets.
TEST_P(StatusRuleTest, EarlierErrorIsResetOrKept) {
  Scene scene;
  // Without a callback the planted error is recorded but not printed.
  MDAL_SetLoggerCallback(nullptr);
  MDAL_SetStatus(Error, Err_UnsupportedElement, "earlier error");
  GetParam().call(scene);
  EXPECT_EQ(MDAL_LastStatus(), GetParam().resets ? None : Err_UnsupportedElement) << GetParam().name;
}

std::string caseName(const ::testing::TestParamInfo<RuleCase> &info) { return info.param.name; }

// Having nothing to do does not decide the outcome: adding zero vertices, faces or edges still
// resets. Nor does changing data, since the metadata, group name and reference time setters keep
// the error. SetStatusInfo resets although it passes Err_InvalidData, because the Info level
// records no status. An index equal to the driver count keeps the error, whereas -1 records
// Err_MissingDriver, as the test further down relies on.
INSTANTIATE_TEST_SUITE_P(
    Calls, StatusRuleTest,
    ::testing::Values(
        RuleCase{"ResetStatus", [](Scene &) { MDAL_ResetStatus(); }, true},
        RuleCase{"SetStatusInfo", [](Scene &) { MDAL_SetStatus(Info, Err_InvalidData, "i"); }, true},
        RuleCase{"SetProjection", [](Scene &s) { MDAL_M_setProjection(s.mesh.get(), "EPSG:1"); }, true},
        RuleCase{"AddVerticesNone", [](Scene &s) { MDAL_M_addVertices(s.mesh.get(), 0, nullptr); }, true},
        RuleCase{"AddFacesNone", [](Scene &s) { MDAL_M_addFaces(s.mesh.get(), 0, nullptr, nullptr); }, true},
        RuleCase{"AddEdgesNone", [](Scene &s) { MDAL_M_addEdges(s.mesh.get(), 0, nullptr, nullptr); }, true},
        RuleCase{"RemoveGroup", [](Scene &s) { MDAL_M_RemoveDatasetGroup(s.mesh.get(), 0); }, true},
        RuleCase{"CloseEditModeOfReadOnlyGroup", [](Scene &s) { MDAL_G_closeEditMode(s.group); }, true},
        RuleCase{"Version", [](Scene &) { MDAL_Version(); }, false},
        RuleCase{"DriverCount", [](Scene &) { MDAL_driverCount(); }, false},
        RuleCase{"DriverFromIndexPastEnd", [](Scene &) { MDAL_driverFromIndex(MDAL_driverCount()); }, false},
        RuleCase{"DriverFromName", [](Scene &) { MDAL_driverFromName("ply"); }, false},
        RuleCase{"CloseNullMesh", [](Scene &) { MDAL_CloseMesh(nullptr); }, false},
        RuleCase{"VertexCount", [](Scene &s) { MDAL_M_vertexCount(s.mesh.get()); }, false},
        RuleCase{"Extent",
                 [](Scene &s) {
                   double a, b, c, d;
                   MDAL_M_extent(s.mesh.get(), &a, &b, &c, &d);
                 },
                 false},
        RuleCase{"Projection", [](Scene &s) { MDAL_M_projection(s.mesh.get()); }, false},
        RuleCase{"DriverName", [](Scene &s) { MDAL_M_driverName(s.mesh.get()); }, false},
        RuleCase{"MetadataKey", [](Scene &s) { MDAL_M_metadataKey(s.mesh.get(), 0); }, false},
        RuleCase{"SetMetadata", [](Scene &s) { MDAL_M_setMetadata(s.mesh.get(), "a", "b"); }, false},
        RuleCase{"GroupCount", [](Scene &s) { MDAL_M_datasetGroupCount(s.mesh.get()); }, false},
        RuleCase{"Group", [](Scene &s) { MDAL_M_datasetGroup(s.mesh.get(), 0); }, false},
        RuleCase{"GroupName", [](Scene &s) { MDAL_G_name(s.group); }, false},
        RuleCase{"SetGroupName", [](Scene &s) { MDAL_G_setName(s.group, "n"); }, false},
        RuleCase{"SetGroupMetadata", [](Scene &s) { MDAL_G_setMetadata(s.group, "units", "m"); }, false},
        RuleCase{"SetReferenceTime", [](Scene &s) { MDAL_G_setReferenceTime(s.group, "2021-01-01T00:00:00"); }, false},
        RuleCase{"GroupDataset", [](Scene &s) { MDAL_G_dataset(s.group, 0); }, false},
        RuleCase{"DatasetTime", [](Scene &s) { MDAL_D_time(s.dataset); }, false},
        RuleCase{"DatasetData",
                 [](Scene &s) {
                   double values[3];
                   // The count shows that the read succeeded, so the error was kept by a working
                   // call and not by one that gave up early.
                   EXPECT_EQ(MDAL_D_data(s.dataset, 0, 3, SCALAR_DOUBLE, values), 3);
                 },
                 false},
        RuleCase{"VertexIterator",
                 [](Scene &s) {
                   MDAL_MeshVertexIteratorH it = MDAL_M_vertexIterator(s.mesh.get());
                   // Three vertices with three coordinates each need nine doubles. The whole
                   // sequence of opening, reading and closing is covered by this one row, so none
                   // of the steps may reset the status.
                   double xyz[9];
                   EXPECT_EQ(MDAL_VI_next(it, 3, xyz), 3);
                   MDAL_VI_close(it);
                 },
                 false},
        RuleCase{"FaceIterator",
                 [](Scene &s) {
                   MDAL_MeshFaceIteratorH it = MDAL_M_faceIterator(s.mesh.get());
                   // Sized for the scene's only face: one offset and three vertex indices. The
                   // expected result counts faces, not indices.
                   int offsets[1], indices[3];
                   EXPECT_EQ(MDAL_FI_next(it, 1, offsets, 3, indices), 1);
                   MDAL_FI_close(it);
                 },
                 false},
        RuleCase{"MeshNamesOfUnreadableFile",
                 [](Scene &) {
                   // A file that no driver recognises gives an empty list without recording an
                   // error, so the planted one survives. The directory lives only for the length
                   // of this call.
                   TempDir dir;
                   EXPECT_STREQ(MDAL_MeshNames(dir.write("x.unknown", "nothing reads this\n").c_str()), "");
                 },
                 false}),
    caseName);

// Both calls succeed and still leave the old error in place, so a caller who wants to judge them
// by the status has to reset it beforehand, or else test the returned handle.
TEST(StatusRules, CreateMeshAndAddDatasetGroupKeepAnEarlierError) {
  const MDAL_DriverH writer = zorvane_test::datasetWriter(DataOnVertices);
  if (writer == nullptr) GTEST_SKIP() << "no registered driver writes datasets on vertices";
  MDAL_SetLoggerCallback(nullptr);
  // Produces the earlier error through a real failing call. The ASSERT below makes sure that it
  // was recorded, as the final check means nothing otherwise.
  MDAL_driverFromIndex(-1);
  ASSERT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  zorvane_test::MeshPtr mesh(MDAL_CreateMesh(writer));
  ASSERT_NE(mesh, nullptr);
  EXPECT_NE(MDAL_M_addDatasetGroup(mesh.get(), "g", DataOnVertices, true, writer, "unused.dat"), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
}

// Unlike creating a mesh, a successful save or load ends with None whatever was recorded before.
TEST(StatusRules, SuccessfulSaveAndLoadClearAnEarlierError) {
  const MDAL_DriverH driver = zorvane_test::findRegisteredDriver(
      [](MDAL_DriverH d) { return MDAL_DR_saveMeshCapability(d) && MDAL_DR_meshLoadCapability(d); });
  if (driver == nullptr) GTEST_SKIP() << "no registered driver both saves and loads meshes";
  TempDir dir;
  const std::string name = MDAL_DR_name(driver);
  zorvane_test::MeshPtr mesh(MDAL_CreateMesh(driver));
  // Vertices (0,0,0), (1,0,0) and (0,1,0), joined into one triangle.
  double xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  int sizes[] = {3}, indices[] = {0, 1, 2};
  MDAL_M_addVertices(mesh.get(), 3, xyz);
  MDAL_M_addFaces(mesh.get(), 1, sizes, indices);
  const std::string file = dir.file("saved." + std::string(MDAL_DR_saveMeshSuffix(driver)));

  MDAL_SetStatus(Error, Err_UnsupportedElement, "earlier");
  MDAL_SaveMesh(mesh.get(), file.c_str(), name.c_str());
  EXPECT_EQ(MDAL_LastStatus(), None);

  // The save has just cleared the status, so the error is planted again; without this the check
  // after the load would pass even if loading reset nothing.
  MDAL_SetStatus(Error, Err_UnsupportedElement, "earlier");
  // The bare path leaves the choice of driver to probing, and the name check below expects the
  // driver that wrote the file.
  zorvane_test::MeshPtr loaded(MDAL_LoadMesh(file.c_str()));
  ASSERT_NE(loaded, nullptr) << name;
  EXPECT_EQ(MDAL_LastStatus(), None);
  EXPECT_EQ(MDAL_M_vertexCount(loaded.get()), 3);
  EXPECT_STREQ(MDAL_M_driverName(loaded.get()), name.c_str());
}

}  // namespace
