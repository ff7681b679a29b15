// Loading XMS TIN files through the C API: the strict card order and its statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::TempDir;
using Mesh = zorvane_test::LoadedMesh;

// Each vertex line has x, y, z and a fourth field. The z values 1 to 4 follow the file order,
// which lets the bed elevation test spot a swapped vertex or a wrong column.
const std::string kVertices = "VERT 4\n0 0 1 0\n1 0 2 1\n1 1 3 0\n0 1 4 0\n";
// Vertices are named from 1 in file order, so these two triangles load as 0 1 2 and 0 2 3.
const std::string kTriangles = "TRI 2\n1 2 3\n1 3 4\n";

TEST(XmsTinReader, ReadsVerticesTrianglesAndBedElevation) {
  TempDir dir;
  // The header cards end in CRLF and the shared blocks in LF. The same mix is kept in the file
  // that loads below, so the extra TNAM card is the difference that gets this one refused.
  std::string file = dir.write("square.tin", "TIN\r\nBEGT\r\nTNAM square\r\n" + kVertices + kTriangles + "ENDT\r\n");
  // TNAM between BEGT and VERT is refused; without it the file loads.
  Mesh refused("XMS_TIN:\"" + file + "\"");
  EXPECT_EQ(refused.handle, nullptr);
  EXPECT_EQ(refused.status, Err_IncompatibleMesh);

  file = dir.write("square.tin", "TIN\r\nBEGT\r\n" + kVertices + kTriangles + "ENDT\r\n");
  // A bare path leaves the choice of driver to MDAL; the driver name checked below shows that the
  // content was recognised as XMS_TIN.
  Mesh mesh(file);
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  EXPECT_STREQ(MDAL_M_driverName(mesh.handle), "XMS_TIN");
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), 4);
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), 2);
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.handle), 3);

  // Room for two faces: one offset per face and 2 x 3 = 6 vertex indices.
  std::vector<int> offsets(2), indices(6);
  MDAL_MeshFaceIteratorH it = MDAL_M_faceIterator(mesh.handle);
  ASSERT_EQ(MDAL_FI_next(it, 2, offsets.data(), 6, indices.data()), 2);
  MDAL_FI_close(it);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));

  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.handle), 1);
  MDAL_DatasetGroupH bed = MDAL_M_datasetGroup(mesh.handle, 0);
  EXPECT_STREQ(MDAL_G_name(bed), "Bed Elevation");
  std::vector<double> z(4);
  MDAL_D_data(MDAL_G_dataset(bed, 0), 0, 4, SCALAR_DOUBLE, z.data());
  EXPECT_EQ(z, (std::vector<double>{1, 2, 3, 4}));
}

// One file content with its expected outcome. The status applies to loading with the driver named;
// loading by bare path has its own rule in MatchTheirCause.
struct StatusCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits that
  // GoogleTest accepts.
  const char *name;
  std::string content;
  MDAL_Status status;  // XMS_TIN:"file"
  // Kept apart from the status because a warning still yields a mesh: the triangles with invalid
  // vertices set Warn_ElementWithInvalidNode and load.
  bool loads;
};

class XmsTinStatuses : public testing::TestWithParam<StatusCase> {};

TEST_P(XmsTinStatuses, MatchTheirCause) {
  TempDir dir;
  std::string file = dir.write("case.tin", GetParam().content);
  Mesh named("XMS_TIN:\"" + file + "\"");
  EXPECT_EQ(named.status, GetParam().status);
  EXPECT_EQ(named.handle != nullptr, GetParam().loads);
  // Without a driver name, a file that fails to load ends as Err_UnknownFormat whatever its
  // defect. "MissingTri", for example, gives Err_IncompatibleMesh when named and Err_UnknownFormat
  // here.
  Mesh bare(file);
  EXPECT_EQ(bare.handle != nullptr, GetParam().loads);
  if (!GetParam().loads) {
    EXPECT_EQ(bare.status, Err_UnknownFormat);
  }
}

// The cases follow the order of the cards. Without TIN and BEGT at the start the file is not
// recognised (Err_UnknownFormat); once they are there, a wrong count, field, separator or card
// order gives Err_IncompatibleMesh. A triangle naming a vertex outside 1 to 4 is only a warning.
// The count of 999999999999 with a single line after it must fail with a status too, not by trying
// to reserve that much memory.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmsTinStatuses,
    testing::Values(
        StatusCase{"Good", "TIN\nBEGT\n" + kVertices + kTriangles + "ENDT\n", MDAL_Status::None, true},
        StatusCase{"NoTriangles", "TIN\nBEGT\n" + kVertices + "TRI 0\nENDT\n", MDAL_Status::None, true},
        StatusCase{"NotATin", "NIT\nBEGT\n", Err_UnknownFormat, false},
        StatusCase{"Empty", "", Err_UnknownFormat, false},
        StatusCase{"MissingBegt", "TIN\n" + kVertices + kTriangles + "ENDT\n", Err_UnknownFormat, false},
        StatusCase{"VertCountMissing", "TIN\nBEGT\nVERT\n", Err_IncompatibleMesh, false},
        StatusCase{"VertWithExtraField", "TIN\nBEGT\nVERT 4 5\n", Err_IncompatibleMesh, false},
        StatusCase{"NegativeCount", "TIN\nBEGT\nVERT -4\nTRI 0\nENDT\n", Err_IncompatibleMesh, false},
        StatusCase{"VertexWithThreeFields", "TIN\nBEGT\nVERT 1\n0 0 1\nTRI 0\nENDT\n", Err_IncompatibleMesh, false},
        StatusCase{"TabSeparatedVertex", "TIN\nBEGT\nVERT 1\n0\t0\t1\t0\nTRI 0\nENDT\n", Err_IncompatibleMesh, false},
        StatusCase{"FewerVerticesThanCounted", "TIN\nBEGT\nVERT 5\n0 0 1 0\n", Err_IncompatibleMesh, false},
        StatusCase{"HugeCountWithoutLines", "TIN\nBEGT\nVERT 999999999999\n0 0 1 0\n", Err_IncompatibleMesh, false},
        StatusCase{"MissingTri", "TIN\nBEGT\n" + kVertices + "ENDT\n", Err_IncompatibleMesh, false},
        StatusCase{"TriangleWithFourFields", "TIN\nBEGT\n" + kVertices + "TRI 1\n1 2 3 4\nENDT\n", Err_IncompatibleMesh,
                   false},
        StatusCase{"MissingEndt", "TIN\nBEGT\n" + kVertices + kTriangles, Err_IncompatibleMesh, false},
        StatusCase{"MaterialBeforeEndt", "TIN\nBEGT\n" + kVertices + kTriangles + "MAT 1\nENDT\n", Err_IncompatibleMesh,
                   false},
        StatusCase{"TriangleNamingMissingVertex", "TIN\nBEGT\n" + kVertices + "TRI 1\n1 2 9\nENDT\n",
                   Warn_ElementWithInvalidNode, true},
        StatusCase{"TriangleNamingVertexZero", "TIN\nBEGT\n" + kVertices + "TRI 1\n0 2 3\nENDT\n",
                   Warn_ElementWithInvalidNode, true}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST(XmsTinReader, CannotSave) {
  MDAL_MeshH mesh = MDAL_CreateMesh(MDAL_driverFromName("XMS_TIN"));
  ASSERT_NE(mesh, nullptr);
  // The call is refused because the driver lacks the capability to save. The outcome is read from
  // MDAL_LastStatus before the mesh is closed, so that no later call can replace it.
  MDAL_SaveMesh(mesh, "never-written.tin", "XMS_TIN");
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriverCapability);
  MDAL_CloseMesh(mesh);
}

// Pins the order of registration as well as the driver's description: a driver inserted between
// these two would shift the indices and fail here.
TEST(XmsTinReader, RegisteredRightAfter2dm) {
  // Stops the test before index 1 is used if fewer than two drivers are registered.
  ASSERT_GE(MDAL_driverCount(), 2);
  EXPECT_STREQ(MDAL_DR_name(MDAL_driverFromIndex(0)), "2DM");
  MDAL_DriverH tin = MDAL_driverFromIndex(1);
  EXPECT_STREQ(MDAL_DR_name(tin), "XMS_TIN");
  EXPECT_STREQ(MDAL_DR_longName(tin), "XMS Tin Mesh File");
  EXPECT_STREQ(MDAL_DR_filters(tin), "*.tin");
  EXPECT_TRUE(MDAL_DR_meshLoadCapability(tin));
  EXPECT_FALSE(MDAL_DR_saveMeshCapability(tin));
  EXPECT_EQ(MDAL_DR_faceVerticesMaximumCount(tin), 3);
}

}  // namespace
