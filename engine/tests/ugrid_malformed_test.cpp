// UGRID files with faults get the status the format's rules give them, never a crash or a read
// outside a buffer; and the mesh choice of multi-mesh files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdal.h"
#include "netcdf_test_files.hpp"
#include "test_support.hpp"

namespace {

using namespace zorvane_test;

// A record here describes one small netCDF file: writeUgrid writes it, and LoadWithTheirStatus
// loads it and compares the status with the one in the record. The defaults describe a well-formed
// file, so a case needs to give values only up to the field it changes; they are given by
// position, so the order of the fields matters. The plain tests at the end build their own files,
// for input without a mesh topology and for the choice between two meshes. Status is kept by the
// library between calls, so it is reset before a call whose own status is checked.
struct UgridShape {
  const char *description;
  MDAL_Status status;  // of Ugrid:"file"
  int topologyDimension = 2;
  bool hasStartIndex = true;
  std::string nodeCoordinates = "m_node_x m_node_y";
  // Two rows of four, one for each face: the quad 0 1 2 3, then the triangle 1 4 2 padded with -1,
  // the fill value writeUgrid declares.
  std::vector<double> faceNodes{0, 1, 2, 3, 1, 4, 2, -1};
  bool connectivity = true;
  // Puts the y coordinate on n_face, with 2 values, while x stays on n_node with 5, so the two
  // cannot be paired.
  bool nodeYOnFaces = false;
  // Written only when hasStartIndex is set. It must agree with the numbering used in faceNodes.
  double startIndex = 0;
};

// 5 vertices, a quad and a triangle, and a water level on faces over 2 time steps.
void writeUgrid(const std::string &path, const UgridShape &shape) {
  // The builder is destroyed when this function returns, so the caller opens the file only after
  // that.
  NetcdfBuilder nc(path);
  nc.dimension("n_node", 5).dimension("n_face", 2).dimension("max_face", 4).dimension("time", 2);
  // A variable without dimensions: the topology is carried by its attributes, which name the other
  // variables.
  nc.variable("m", NC_INT, {})
      .text("m", "cf_role", "mesh_topology")
      .number("m", "topology_dimension", shape.topologyDimension)
      .text("m", "node_coordinates", shape.nodeCoordinates)
      .text("m", "face_dimension", "n_face");
  // Only the attribute is left out. The m_face_nodes variable is still written below, so the case
  // tests a missing reference and not missing data.
  if (shape.connectivity) nc.text("m", "face_node_connectivity", "m_face_nodes");
  nc.variable("m_node_x", NC_DOUBLE, {"n_node"}, {0, 1, 1, 0, 2});
  if (shape.nodeYOnFaces)
    nc.variable("m_node_y", NC_DOUBLE, {"n_face"}, {0, 0});
  else
    nc.variable("m_node_y", NC_DOUBLE, {"n_node"}, {0, 0, 1, 1, 0.5});
  nc.variable("m_face_nodes", NC_INT, {"n_face", "max_face"}, shape.faceNodes).number("m_face_nodes", "_FillValue", -1);
  if (shape.hasStartIndex) nc.number("m_face_nodes", "start_index", shape.startIndex);
  nc.variable("time", NC_DOUBLE, {"time"}, {0, 3600}).text("time", "units", "seconds since 2020-01-01 00:00:00");
  // Time is the first dimension, so the first step holds 1 and 2 and the second 3 and -999. The
  // last equals the fill value and has to be read as no data.
  nc.variable("m_s1", NC_DOUBLE, {"time", "n_face"}, {1, 2, 3, -999})
      .text("m_s1", "long_name", "water level")
      .number("m_s1", "_FillValue", -999, NC_DOUBLE);
}

class UgridShapes : public ::testing::TestWithParam<UgridShape> {};

TEST_P(UgridShapes, LoadWithTheirStatus) {
  const UgridShape &shape = GetParam();
  TempDir dir;
  const std::string file = dir.file("u.nc");
  writeUgrid(file, shape);
  LoadedMesh loaded("Ugrid:\"" + file + "\"");
  EXPECT_EQ(loaded.status, shape.status);
  // A refused file must give no handle, and a loaded one must have status None; a handle along
  // with an error fails here.
  EXPECT_EQ(loaded.handle != nullptr, shape.status == MDAL_Status::None);
  if (loaded.handle) {
    // Each face is its vertex count followed by its vertices, counted from 0. The case numbered
    // from 1 must give this same list: its triangle 2 5 3 less the start index 1 is 1 4 2.
    EXPECT_EQ(flatFaces(readGeometry(loaded.handle)), (std::vector<int>{4, 0, 1, 2, 3, 3, 1, 4, 2}));
    MDAL_DatasetGroupH level = groupNamed(loaded.handle, "water level");
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(MDAL_G_referenceTime(level), "2020-01-01T00:00:00");
    // Dataset 1 is the step at 3600 seconds; the fill value on the triangle comes back as NaN.
    expectSameValues(valuesOf(MDAL_G_dataset(level, 1)), {3, std::nan("")});
  }
}

// With 5 vertices numbered from 0 the last is 4, so 5 is out of range; -7 is neither a vertex nor
// the fill value -1. Both are Err_InvalidData, while a file whose topology can't be used at all is
// Err_UnknownFormat.
INSTANTIATE_TEST_SUITE_P(
    Cases, UgridShapes,
    ::testing::Values(
        UgridShape{"well formed", MDAL_Status::None},
        UgridShape{"numbered from 1",
                   MDAL_Status::None,
                   2,
                   true,
                   "m_node_x m_node_y",
                   {1, 2, 3, 4, 2, 5, 3, -1},
                   true,
                   false,
                   1},
        UgridShape{"3D topology", Err_UnknownFormat, 3}, UgridShape{"no start_index", Err_UnknownFormat, 2, false},
        UgridShape{"one node coordinate", Err_UnknownFormat, 2, true, "m_node_x"},
        UgridShape{"missing coordinate variable", Err_UnknownFormat, 2, true, "m_node_x m_node_q"},
        UgridShape{"vertex past the last", Err_InvalidData, 2, true, "m_node_x m_node_y", {0, 1, 2, 3, 1, 5, 2, -1}},
        UgridShape{"negative vertex", Err_InvalidData, 2, true, "m_node_x m_node_y", {0, 1, 2, 3, 1, -7, 2, -1}},
        UgridShape{
            "no connectivity", Err_UnknownFormat, 2, true, "m_node_x m_node_y", {0, 1, 2, 3, 1, 4, 2, -1}, false},
        UgridShape{"coordinates on two dimensions",
                   Err_UnknownFormat,
                   2,
                   true,
                   "m_node_x m_node_y",
                   {0, 1, 2, 3, 1, 4, 2, -1},
                   true,
                   true}),
    [](const ::testing::TestParamInfo<UgridShape> &info) { return caseName(info.index, info.param.description); });

TEST(UgridFiles, WhatIsNoUgridFileIsRefused) {
  TempDir dir;
  const std::string text = dir.write("text.nc", "MESH2D\nND 1 0 0 0\n");
  LoadedMesh loaded("Ugrid:\"" + text + "\"");
  EXPECT_EQ(loaded.handle, nullptr);
  EXPECT_EQ(loaded.status, Err_UnknownFormat);
  // Clears the status left by the load above, so that the one checked below comes from
  // MDAL_MeshNames.
  MDAL_ResetStatus();
  EXPECT_STREQ(MDAL_MeshNames(("Ugrid:\"" + text + "\"").c_str()), "");
  EXPECT_EQ(MDAL_LastStatus(), Err_UnknownFormat);

  // netCDF without a topology holds no Ugrid mesh.
  const std::string plain = dir.file("plain.nc");
  { NetcdfBuilder(plain).dimension("x", 2).variable("v", NC_DOUBLE, {"x"}, {1, 2}); }
  LoadedMesh forced("Ugrid:\"" + plain + "\"");
  EXPECT_EQ(forced.handle, nullptr);
  EXPECT_EQ(forced.status, Err_UnknownFormat);
}

// Two 1D meshes; the first one's name decides which is loaded when the URI names none.
void writeTwoMeshes(const std::string &path, const std::string &first, const std::string &second) {
  NetcdfBuilder nc(path);
  nc.dimension("n", 2).dimension("e", 1).dimension("two", 2);
  for (const std::string &mesh : {first, second}) {
    nc.variable(mesh, NC_INT, {})
        .text(mesh, "cf_role", "mesh_topology")
        .number(mesh, "topology_dimension", 1)
        .text(mesh, "node_coordinates", mesh + "_x " + mesh + "_y")
        .text(mesh, "edge_node_connectivity", mesh + "_edges");
    // The x of the second vertex is the mark of each mesh, 1 for the first and 2 for the second.
    // The tests read it back as xyz[3], since each vertex takes three values.
    nc.variable(mesh + "_x", NC_DOUBLE, {"n"}, {0, mesh == first ? 1.0 : 2.0});
    nc.variable(mesh + "_y", NC_DOUBLE, {"n"}, {0, 0});
    // Numbered from 1, so the single edge 1 2 joins vertices 0 and 1.
    nc.variable(mesh + "_edges", NC_INT, {"e", "two"}, {1, 2}).number(mesh + "_edges", "start_index", 1);
  }
}

TEST(UgridFiles, SeveralMeshesAreListedAndOneIsChosen) {
  TempDir dir;
  const std::string file = dir.file("two.nc");
  writeTwoMeshes(file, "mesh1d", "mesh2");
  MDAL_ResetStatus();
  EXPECT_EQ(std::string(MDAL_MeshNames(file.c_str())), "Ugrid:\"" + file + "\":mesh1d;;Ugrid:\"" + file + "\":mesh2");
  LoadedMesh bare(file);
  ASSERT_NE(bare.handle, nullptr);
  // Loading without a mesh name succeeds, but warns that there was a choice; naming the mesh, as
  // below, removes the warning.
  EXPECT_EQ(bare.status, Warn_MultipleMeshesInFile);
  EXPECT_EQ(readGeometry(bare.handle).xyz[3], 1.0);
  LoadedMesh named("Ugrid:\"" + file + "\":mesh2");
  ASSERT_NE(named.handle, nullptr);
  EXPECT_EQ(named.status, MDAL_Status::None);
  EXPECT_EQ(readGeometry(named.handle).xyz[3], 2.0);
  // The file itself is readable, so an unknown mesh name is Err_InvalidData and not
  // Err_UnknownFormat.
  LoadedMesh missing("Ugrid:\"" + file + "\":nosuch");
  EXPECT_EQ(missing.handle, nullptr);
  EXPECT_EQ(missing.status, Err_InvalidData);

  // A first mesh called like a network gives way to the second; one called "network" is not listed.
  const std::string network = dir.file("network.nc");
  writeTwoMeshes(network, "network", "mesh1d");
  EXPECT_EQ(std::string(MDAL_MeshNames(network.c_str())), "Ugrid:\"" + network + "\":mesh1d");
  LoadedMesh chosen(network);
  ASSERT_NE(chosen.handle, nullptr);
  // Here mesh1d is written second, so its mark is 2.
  EXPECT_EQ(readGeometry(chosen.handle).xyz[3], 2.0);
}

}  // namespace
