// The registry entries of the 2DM and XMS_TIN drivers and the face limits they give meshes.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "mdal.h"

namespace {

// Index 0 and the name lookup must give the same handle, so this pins the driver's place in the
// registry as well as its properties.
TEST(TwoDmDriver, RegistryEntryIsMdals) {
  MDAL_DriverH driver = MDAL_driverFromIndex(0);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver, MDAL_driverFromName("2DM"));
  EXPECT_STREQ(MDAL_DR_name(driver), "2DM");
  EXPECT_STREQ(MDAL_DR_longName(driver), "2DM Mesh File");
  EXPECT_STREQ(MDAL_DR_filters(driver), "*.2dm");
  EXPECT_TRUE(MDAL_DR_meshLoadCapability(driver));
  EXPECT_TRUE(MDAL_DR_saveMeshCapability(driver));
  EXPECT_STREQ(MDAL_DR_saveMeshSuffix(driver), "2dm");
  EXPECT_STREQ(MDAL_DR_writeDatasetsSuffix(driver), "");
  EXPECT_EQ(MDAL_DR_faceVerticesMaximumCount(driver), 6);
  for (MDAL_DataLocation location : {DataOnVertices, DataOnFaces, DataOnVolumes, DataOnEdges})
    EXPECT_FALSE(MDAL_DR_writeDatasetsCapability(driver, location));
}

// One face of faceSize vertices offered to a mesh of the named driver, and whether the mesh should
// take it.
struct FaceLimitCase {
  const char *driver;
  int faceSize;
  bool accepted;
};

class TwoDmFaceLimits : public testing::TestWithParam<FaceLimitCase> {};

TEST_P(TwoDmFaceLimits, FollowTheDriversMaximum) {
  MDAL_MeshH mesh = MDAL_CreateMesh(MDAL_driverFromName(GetParam().driver));
  ASSERT_NE(mesh, nullptr);
  // 200 vertices, all at the origin, are more than the largest case of 101 needs, so no face is
  // refused for an index out of range.
  std::vector<double> xyz(3 * 200, 0.0);
  MDAL_M_addVertices(mesh, 200, xyz.data());
  std::vector<int> indices(GetParam().faceSize);
  std::iota(indices.begin(), indices.end(), 0);
  int size = GetParam().faceSize;
  MDAL_M_addFaces(mesh, 1, &size, indices.data());
  // A refused face must both set the status and stay out of the mesh: for 2DM, size 6 gives None
  // and one face, size 7 gives Err_InvalidData and no face.
  EXPECT_EQ(MDAL_LastStatus(), GetParam().accepted ? MDAL_Status::None : Err_InvalidData);
  EXPECT_EQ(MDAL_M_faceCount(mesh), GetParam().accepted ? 1 : 0);
  MDAL_CloseMesh(mesh);
}

// Each driver is tried at its limit and one past it: 6 and 7 for 2DM, 3 and 4 for XMS_TIN.
INSTANTIATE_TEST_SUITE_P(Cases, TwoDmFaceLimits,
                         testing::Values(FaceLimitCase{"2DM", 4, true}, FaceLimitCase{"2DM", 6, true},
                                         FaceLimitCase{"2DM", 7, false}, FaceLimitCase{"2DM", 101, false},
                                         FaceLimitCase{"XMS_TIN", 3, true}, FaceLimitCase{"XMS_TIN", 4, false}),
                         [](const testing::TestParamInfo<FaceLimitCase> &info) {
                           // Driver and size together keep the names unique, as gtest requires:
                           // TwoDmFace4, XmsTinFace3.
                           std::string name = info.param.driver;
                           if (name == "2DM") name = "TwoDm";
                           if (name == "XMS_TIN") name = "XmsTin";
                           return name + "Face" + std::to_string(info.param.faceSize);
                         });

}  // namespace
