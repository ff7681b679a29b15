// TUFLOW FV, ANUGA (SWW) and 3Di files: the variants each format has, and faults that get a
// clean status instead of a crash or a read outside a buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mdal.h"
#include "netcdf_test_files.hpp"
#include "test_support.hpp"

namespace {

using namespace zorvane_test;

// ---- TUFLOW FV: 4 vertices, 2 triangles, one layer each, 2 time steps ----

struct TuflowShape {
  // One count per cell; the default makes both cells triangles.
  std::vector<double> vertexCounts{3, 3};
  // Two rows of four slots holding vertex numbers counted from 1, with 0 filling the slot a
  // triangle leaves over: cell 0 is 1, 2, 3 and cell 1 is 1, 3, 4.
  std::vector<double> cellNodes{1, 2, 3, 0, 1, 3, 4, 0};
  // False leaves the variable node_X out of the file altogether.
  bool nodeX = true;
};

// The builder writes the values and closes the file when it goes out of scope, so the file can be
// loaded once this function returns. Dimensions come first because each variable looks its
// dimensions up by name.
void writeTuflowFv(const std::string &path, const TuflowShape &shape) {
  NetcdfBuilder nc(path);
  nc.dimension("NumCells2D", 2).dimension("NumCells3D", 2).dimension("NumVert2D", 4).dimension("MaxNumCellVert", 4);
  // A column of n layers has n + 1 layer faces, so two cells of one layer need 2 * (1 + 1) = 4.
  nc.dimension("NumLayerFaces3D", 4).dimension("Time", 2);
  // The units name no start date, so the reader has to supply the 1990 reference time the test
  // expects.
  nc.variable("ResTime", NC_DOUBLE, {"Time"}, {0, 1}).text("ResTime", "units", "hours");
  nc.variable("cell_Nvert", NC_INT, {"NumCells2D"}, shape.vertexCounts);
  nc.variable("cell_node", NC_INT, {"NumCells2D", "MaxNumCellVert"}, shape.cellNodes);
  if (shape.nodeX) nc.variable("node_X", NC_FLOAT, {"NumVert2D"}, {0, 1, 1, 0});
  nc.variable("node_Y", NC_FLOAT, {"NumVert2D"}, {0, 0, 1, 1});
  nc.variable("node_Zb", NC_FLOAT, {"NumVert2D"}, {-1, -2, -3, -4});
  // idx3 counts volumes from 1: the stored {1, 2} comes back from the API as first volumes {0, 1}.
  nc.variable("NL", NC_INT, {"NumCells2D"}, {1, 1}).variable("idx3", NC_INT, {"NumCells2D"}, {1, 2});
  // Each time step holds the faces cell by cell, top before bottom: 0 and -1 for cell 0, then 0
  // and -2 for cell 1.
  nc.variable("layerface_Z", NC_FLOAT, {"Time", "NumLayerFaces3D"}, {0, -1, 0, -2, 0, -1, 0, -2});
  // Zero marks a dry cell, so only cell 0 at the first step is inactive.
  nc.variable("stat", NC_INT, {"Time", "NumCells2D"}, {0, 1, 1, 1});
  nc.variable("D", NC_FLOAT, {"Time", "NumCells2D"}, {5, 6, 7, 8}).text("D", "long_name", "water depth");
  // The "maximum value of" wording, with no time dimension, is what turns up as the group "water
  // depth/Maximums".
  nc.variable("max_D", NC_FLOAT, {"NumCells2D"}, {7, 8}).text("max_D", "long_name", "maximum value of water depth");
  // The two components lie on NumCells3D, not NumCells2D, and are expected back as one vector
  // group named "velocity" with its data on volumes.
  nc.variable("V_x", NC_FLOAT, {"Time", "NumCells3D"}, {3, 0, 3, 0}).text("V_x", "long_name", "x_velocity");
  nc.variable("V_y", NC_FLOAT, {"Time", "NumCells3D"}, {4, 0, 4, 0}).text("V_y", "long_name", "y_velocity");
}

// Loads the default shape by its bare path, so the driver must also be recognised from the file,
// then checks each kind of data against the numbers writeTuflowFv stored.
TEST(TuflowFv, ReadsFacesVolumesMaximaAndWetDryFlags) {
  TempDir dir;
  const std::string file = dir.file("fv.nc");
  writeTuflowFv(file, {});
  // The projection is taken from the .prj file beside the mesh, and its line end must not appear
  // in the result.
  dir.write("fv.prj", "PROJCS[\"local\"]\r\n");
  LoadedMesh loaded(file);
  ASSERT_NE(loaded.handle, nullptr);
  EXPECT_STREQ(MDAL_M_driverName(loaded.handle), "TUFLOWFV");
  EXPECT_STREQ(MDAL_M_projection(loaded.handle), "PROJCS[\"local\"]");
  EXPECT_EQ(groupNames(loaded.handle),
            (std::vector<std::string>{"Bed Elevation", "velocity", "water depth", "water depth/Maximums"}));
  MDAL_DatasetGroupH depth = groupNamed(loaded.handle, "water depth");
  EXPECT_STREQ(MDAL_G_referenceTime(depth), "1990-01-01T00:00:00");
  EXPECT_EQ(activeOf(MDAL_G_dataset(depth, 0)), (std::vector<int>{0, 1}));
  double minimum = 0, maximum = 0;
  MDAL_D_minimumMaximum(MDAL_G_dataset(depth, 0), &minimum, &maximum);  // the dry cell is left out
  // The depths at step 0 are 5 and 6; the 5 belongs to the dry cell, which leaves 6 as the
  // minimum.
  EXPECT_EQ(minimum, 6);
  EXPECT_FALSE(MDAL_D_hasActiveFlagCapability(MDAL_G_dataset(groupNamed(loaded.handle, "water depth/Maximums"), 0)));

  MDAL_DatasetGroupH velocity = groupNamed(loaded.handle, "velocity");
  EXPECT_EQ(MDAL_G_dataLocation(velocity), DataOnVolumes);
  MDAL_DatasetH step = MDAL_G_dataset(velocity, 1);
  EXPECT_EQ(MDAL_D_volumesCount(step), 2);
  // Two volumes with an x and a y each, interleaved: {3, 4} for volume 0 and {0, 0} for volume 1.
  std::vector<double> values(4);
  EXPECT_EQ(MDAL_D_data(step, 0, 2, VECTOR_2D_VOLUMES_DOUBLE, values.data()), 2);
  EXPECT_EQ(values, (std::vector<double>{3, 4, 0, 0}));
  std::vector<int> firstVolume(2);
  EXPECT_EQ(MDAL_D_data(step, 0, 2, FACE_INDEX_TO_VOLUME_INDEX_INTEGER, firstVolume.data()), 2);
  EXPECT_EQ(firstVolume, (std::vector<int>{0, 1}));
  std::vector<int> levelCounts(2);
  EXPECT_EQ(MDAL_D_data(step, 0, 2, VERTICAL_LEVEL_COUNT_INTEGER, levelCounts.data()), 2);
  EXPECT_EQ(levelCounts, (std::vector<int>{1, 1}));
  // Levels are asked for by level, not by volume: two columns of two levels make 4.
  std::vector<double> levels(4);
  EXPECT_EQ(MDAL_D_data(step, 0, 4, VERTICAL_LEVEL_DOUBLE, levels.data()), 4);
  EXPECT_EQ(levels, (std::vector<double>{0, -1, 0, -2}));
}

// One broken shape and the status that loading it must give.
struct TuflowFault {
  const char *description;
  TuflowShape shape;
  MDAL_Status status;
};

class TuflowFvFaults : public ::testing::TestWithParam<TuflowFault> {};

// The URI names the driver, so the status checked is the one this reader gives for the broken
// file.
TEST_P(TuflowFvFaults, AreRefused) {
  TempDir dir;
  const std::string file = dir.file("fv.nc");
  writeTuflowFv(file, GetParam().shape);
  LoadedMesh loaded("TUFLOWFV:\"" + file + "\"");
  EXPECT_EQ(loaded.handle, nullptr);
  EXPECT_EQ(loaded.status, GetParam().status);
}

// Each row spells out members of TuflowShape in order and lets the rest keep their defaults, so a
// row differs from the valid file in one respect. With 4 vertices and 4 slots per cell, a count of
// 5 and a vertex number 5 are each one too many. Test names may not contain spaces, hence the
// naming function.
INSTANTIATE_TEST_SUITE_P(
    Cases, TuflowFvFaults,
    ::testing::Values(TuflowFault{"negative vertex count", {{-3, 3}}, Err_InvalidData},
                      TuflowFault{"more vertices than slots", {{5, 3}}, Err_InvalidData},
                      TuflowFault{"vertex past the last", {{3, 3}, {1, 2, 5, 0, 1, 3, 4, 0}}, Err_InvalidData},
                      TuflowFault{"vertex zero", {{3, 3}, {0, 2, 3, 0, 1, 3, 4, 0}}, Err_InvalidData},
                      TuflowFault{"no node_X", {{3, 3}, {1, 2, 3, 0, 1, 3, 4, 0}, false}, Err_UnknownFormat}),
    [](const ::testing::TestParamInfo<TuflowFault> &info) { return caseName(info.index, info.param.description); });

// ---- SWW ----

void writeSww(const std::string &path, size_t corners, std::vector<double> volumes,
              const std::function<void(NetcdfBuilder &)> &quantities) {
  // `volumes` needs 2 * `corners` entries, counted from 0, unlike the TUFLOW FV cells.
  NetcdfBuilder nc(path);
  nc.dimension("number_of_volumes", 2).dimension("number_of_vertices", corners).dimension("number_of_points", 4);
  nc.dimension("number_of_timesteps", 2);
  // An empty variable name makes these global attributes. They shift the local coordinates: x = 1
  // and y = 0 load as 101 and 200.
  nc.number("", "xllcorner", 100, NC_DOUBLE).number("", "yllcorner", 200, NC_DOUBLE);
  nc.variable("x", NC_FLOAT, {"number_of_points"}, {0, 1, 1, 0});
  nc.variable("y", NC_FLOAT, {"number_of_points"}, {0, 0, 1, 1});
  nc.variable("volumes", NC_INT, {"number_of_volumes", "number_of_vertices"}, std::move(volumes));
  // Seconds in the file, hours in the API: 1800 is read back as 0.5.
  nc.variable("time", NC_FLOAT, {"number_of_timesteps"}, {0, 1800});
  // Runs while the file is still being defined, so a case can add its own variables over the
  // dimensions above.
  quantities(nc);
}

// Covers quantities with and without a time dimension, component pairs, a lone component and a
// suffix that gives no group.
TEST(Sww, ReadsEveryVariantOfQuantity) {
  TempDir dir;
  const std::string file = dir.file("run.sww");
  writeSww(file, 3, {0, 1, 2, 0, 2, 3}, [](NetcdfBuilder &nc) {
    // The first row also supplies the z of the vertices, 1 to 4. The one variable yields two
    // groups, "Bed Elevation" and "elevation".
    nc.variable("elevation", NC_FLOAT, {"number_of_timesteps", "number_of_points"}, {1, 2, 3, 4, 5, 6, 7, 8});
    nc.variable("stage", NC_FLOAT, {"number_of_timesteps", "number_of_points"}, {1, 1, 1, 1, 2, 2, 2, 2});
    nc.variable("xmomentum", NC_FLOAT, {"number_of_timesteps", "number_of_points"}, {3, 3, 3, 3, 0, 0, 0, 0});
    nc.variable("ymomentum", NC_FLOAT, {"number_of_timesteps", "number_of_points"}, {4, 4, 4, 4, 0, 0, 0, 0});
    // The _range suffix becomes "stage/Maximums".
    nc.variable("stage_range", NC_FLOAT, {"number_of_points"}, {2, 2, 2, 2});
    // There is no yvelocity to pair with, so "velocity" is expected to be scalar.
    nc.variable("xvelocity", NC_FLOAT, {"number_of_points"}, {1, 2, 3, 4});
    // This one must not appear among the group names checked below.
    nc.variable("stage_c", NC_FLOAT, {"number_of_points"}, {9, 9, 9, 9});
  });
  LoadedMesh loaded(file);
  ASSERT_NE(loaded.handle, nullptr);
  EXPECT_STREQ(MDAL_M_driverName(loaded.handle), "SWW");
  const Geometry geometry = readGeometry(loaded.handle);
  EXPECT_EQ(geometry.xyz, (std::vector<double>{100, 200, 1, 101, 200, 2, 101, 201, 3, 100, 201, 4}));
  EXPECT_EQ(groupNames(loaded.handle), (std::vector<std::string>{"Bed Elevation", "elevation", "stage", "momentum",
                                                                 "stage/Maximums", "velocity"}));
  MDAL_DatasetGroupH bed = groupNamed(loaded.handle, "Bed Elevation");
  ASSERT_EQ(MDAL_G_datasetCount(bed), 2);  // the elevation changes over time
  EXPECT_EQ(valuesOf(MDAL_G_dataset(bed, 1)), (std::vector<double>{5, 6, 7, 8}));
  MDAL_DatasetGroupH momentum = groupNamed(loaded.handle, "momentum");
  EXPECT_FALSE(MDAL_G_hasScalarData(momentum));
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(momentum, 1)), 0.5);
  EXPECT_EQ(valuesOf(MDAL_G_dataset(momentum, 0)), (std::vector<double>{3, 4, 3, 4, 3, 4, 3, 4}));
  EXPECT_TRUE(MDAL_G_hasScalarData(groupNamed(loaded.handle, "velocity")));
}

TEST(Sww, FaultsGetAStatus) {
  TempDir dir;
  const auto none = [](NetcdfBuilder &) {};
  const std::string quads = dir.file("quads.sww");
  // The indices are all within the 4 points, so the four corners per volume are the only thing
  // wrong.
  writeSww(quads, 4, {0, 1, 2, 3, 0, 1, 2, 3}, none);
  LoadedMesh four("SWW:\"" + quads + "\"");
  EXPECT_EQ(four.handle, nullptr);
  EXPECT_EQ(four.status, Err_UnknownFormat);

  const std::string outside = dir.file("outside.sww");
  // Points run from 0 to 3, which puts index 4 just past the end.
  writeSww(outside, 3, {0, 1, 2, 0, 2, 4}, none);
  LoadedMesh pastTheLast("SWW:\"" + outside + "\"");
  EXPECT_EQ(pastTheLast.handle, nullptr);
  EXPECT_EQ(pastTheLast.status, Err_InvalidData);
}

// ---- 3Di: four cells, two of them groundwater ----

void writeThreeDi(const std::string &path, bool contours) {
  // Cells 0 and 1 are surface water, 2 and 3 groundwater. Both pairs cover the same two unit
  // squares, except that cell 3 lacks a corner.
  NetcdfBuilder nc(path);
  nc.dimension("nMesh2D_nodes", 4).dimension("nCorner_Nodes", 4).dimension("time", 2);
  nc.variable("projected_coordinate_system", NC_INT, {}).text("projected_coordinate_system", "epsg", "28992");
  if (contours) {
    // One row of corners per cell. The fill value in the last slot of cell 3 means no corner
    // there, so that cell loads as a triangle.
    nc.variable("Mesh2DContour_x", NC_DOUBLE, {"nMesh2D_nodes", "nCorner_Nodes"},
                {0, 1, 1, 0, 1, 2, 2, 1, 0, 1, 1, 0, 1, 2, 2, NC_FILL_DOUBLE});
    nc.variable("Mesh2DContour_y", NC_DOUBLE, {"nMesh2D_nodes", "nCorner_Nodes"},
                {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, NC_FILL_DOUBLE});
  }
  nc.variable("Mesh2DFace_zcc", NC_DOUBLE, {"nMesh2D_nodes"}, {-1, -2, -3, -4});
  // The attributes tie each label to the code used in the variable; the groundwater sub-mesh is
  // the cells whose code is 2.
  nc.variable("Mesh2DNode_type", NC_INT, {"nMesh2D_nodes"}, {1, 1, 2, 2})
      .text("Mesh2DNode_type", "surface_water_2d", "1")
      .text("Mesh2DNode_type", "groundwater_2d", "2");
  // The date appears twice in the units, and the reference time must still read as
  // 2014-01-01T00:00:00.
  nc.variable("time", NC_DOUBLE, {"time"}, {0, 60})
      .text("time", "units", "seconds since 2014-01-01 2014-01-01 00:00:00");
  nc.variable("Mesh2D_s1", NC_DOUBLE, {"time", "nMesh2D_nodes"}, {1, 2, 3, 4, 5, 6, 7, 8})
      .text("Mesh2D_s1", "long_name", "waterlevel");
  // The long names of this pair differ only in "x direction" and "y direction"; the vector group's
  // name drops that part.
  nc.variable("Mesh2D_ucx", NC_DOUBLE, {"time", "nMesh2D_nodes"}, {0, 0, 0, 0, 3, 3, 3, 3})
      .text("Mesh2D_ucx", "long_name", "flow velocity in x direction in cell centre");
  nc.variable("Mesh2D_ucy", NC_DOUBLE, {"time", "nMesh2D_nodes"}, {0, 0, 0, 0, 4, 4, 4, 4})
      .text("Mesh2D_ucy", "long_name", "flow velocity in y direction in cell centre");
}

// The name after the file in the URI selects the sub-mesh: Mesh2D takes all four cells,
// Mesh2D_groundwater only the last two, with values picked to match.
TEST(ThreeDi, SubMeshesTakeTheirCellsAndTheirValues) {
  TempDir dir;
  const std::string file = dir.file("results_3di.nc");
  writeThreeDi(file, true);
  LoadedMesh all("3Di:\"" + file + "\":Mesh2D");
  ASSERT_NE(all.handle, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(all.handle), 6);  // shared corners are one vertex
  // Each face is its vertex count followed by its vertices. Cells 0 and 2 repeat the same four,
  // and cell 3 has three.
  EXPECT_EQ(flatFaces(readGeometry(all.handle)),
            (std::vector<int>{4, 0, 1, 2, 3, 4, 1, 4, 5, 2, 4, 0, 1, 2, 3, 3, 1, 4, 5}));
  EXPECT_STREQ(MDAL_M_projection(all.handle), "EPSG:28992");

  LoadedMesh groundwater("3Di:\"" + file + "\":Mesh2D_groundwater");
  ASSERT_NE(groundwater.handle, nullptr);
  EXPECT_EQ(MDAL_M_faceCount(groundwater.handle), 2);
  EXPECT_EQ(groupNames(groundwater.handle),
            (std::vector<std::string>{"Bed Elevation", "flow velocity in cell centre", "waterlevel"}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(groupNamed(groundwater.handle, "Bed Elevation"), 0)),
            (std::vector<double>{-3, -4}));
  MDAL_DatasetGroupH level = groupNamed(groundwater.handle, "waterlevel");
  EXPECT_STREQ(MDAL_G_referenceTime(level), "2014-01-01T00:00:00");
  // The second step stores 5, 6, 7, 8; cells 2 and 3 keep 7 and 8.
  EXPECT_EQ(valuesOf(MDAL_G_dataset(level, 1)), (std::vector<double>{7, 8}));
  EXPECT_EQ(valuesOf(MDAL_G_dataset(groupNamed(groundwater.handle, "flow velocity in cell centre"), 1)),
            (std::vector<double>{3, 4, 3, 4}));

  // A sub-mesh name the file does not have is an error, not a fall back to the whole mesh.
  LoadedMesh unknown("3Di:\"" + file + "\":Mesh3D");
  EXPECT_EQ(unknown.handle, nullptr);
  EXPECT_EQ(unknown.status, Err_InvalidData);
}

TEST(ThreeDi, CellsWithoutContoursAreRefused) {
  TempDir dir;
  const std::string file = dir.file("results_3di.nc");
  writeThreeDi(file, false);
  LoadedMesh loaded("3Di:\"" + file + "\"");
  EXPECT_EQ(loaded.handle, nullptr);
  EXPECT_EQ(loaded.status, Err_UnknownFormat);
}

}  // namespace
