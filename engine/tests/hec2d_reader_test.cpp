// HEC-RAS plan files written in the test: one flow area of a square cell and a perimeter cell,
// the no-data rules of its results and the cell vectors solved from the side components.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "hdf5_test_files.hpp"
#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::groupNamed;
using zorvane_test::groupNames;
using zorvane_test::Hdf5Writer;
using zorvane_test::LoadedMesh;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// Writes small HEC-RAS HDF5 files into a temporary directory, loads them through the MDAL C API
// and compares mesh, groups, values and statuses with numbers worked out by hand. writePlan makes
// the two-cell plan that several tests share; the tests on stored types and read blocks write
// their own files under the same path prefixes. A file must be finished before it is loaded, so
// each writer's scope ends first. NaN stands for "no data" in the expected values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kArea = "Geometry/2D Flow Areas/A/";
const std::string kSeries = "Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/";

// The unit square (sides 0->1, 1->2, 2->3, 3->0) and a perimeter cell of one side.
void writePlan(const std::string &path, std::vector<int> cellPoints = {0, 1, 2, 3, 0, 1, -1, -1}) {
  Hdf5Writer file(path);
  file.attribute("/", "File Type", "HEC-RAS Results").attribute("/", "Projection", "EPSG:32633");
  file.strings("Geometry/2D Flow Areas/Names", {"A"});
  file.dataset<double>(kArea + "FacePoints Coordinate", {4, 2}, {0, 0, 1, 0, 1, 1, 0, 1});
  // One row per cell, as wide as the largest cell, with -1 filling the rest. The default rows are
  // the square 0, 1, 2, 3 and the perimeter cell 0, 1, which must come back with sizes 4 and 2.
  file.dataset<int>(kArea + "Cells FacePoint Indexes", {2, 4}, cellPoints);
  // The square's bed of 1 makes a water surface of 1 dry. The perimeter cell has a NaN bed, and
  // its water surfaces are expected back as stored, 5 at the first time.
  file.dataset<float>(kArea + "Cells Minimum Elevation", {2}, {1.0f, std::numeric_limits<float>::quiet_NaN()});
  // Each row is where a cell's sides start in the Values table below and how many there are: the
  // square takes rows 0 to 3, the perimeter cell row 4.
  file.dataset<int>(kArea + "Cells Face and Orientation Info", {2, 2}, {0, 4, 4, 1});
  file.dataset<int>(kArea + "Cells Face and Orientation Values", {5, 2}, {0, 1, 1, 1, 2, 1, 3, 1, 0, -1});
  // A side's stored velocity is the component along its direction turned clockwise. Side 0 runs
  // from (0, 0) to (1, 0), so its normal is (0, -1) and the velocity (1, 2) gives -2; side 1 has
  // the normal (1, 0) and gives 1. Swapping a side's points would flip its sign.
  file.dataset<int>(kArea + "Faces FacePoint Indexes", {4, 2}, {0, 1, 1, 2, 2, 3, 3, 0});
  file.dataset<double>(kSeries + "Time", {2}, {0, 0.5});
  file.attribute(kSeries + "Time", "Variables", "Time|Days");
  file.strings(kSeries + "Time Date Stamp", {"01JAN2000 12:00:00", "02JAN2000 00:00:00"});
  file.dataset<float>(kSeries + "2D Flow Areas/A/Water Surface", {2, 2}, {1.0f, 5, 2, 6});
  file.dataset<float>(kSeries + "2D Flow Areas/A/Depth", {2, 2}, {0, 1, 1e-9f, 2});
  // Side components of the velocity (1, 2), then of no flow.
  file.dataset<float>(kSeries + "2D Flow Areas/A/Face Velocity", {2, 4}, {-2, 1, 2, -1, 0, 0, 0, 0});
  // Only the first row, 3 and 7, is expected as the maximum. The 0.5 values would show up in the
  // test if the reader took the second row or made a dataset of each.
  file.dataset<float>(
      "Results/Unsteady/Output/Output Blocks/Base Output/Summary Output/2D Flow Areas/A/Maximum Water Surface", {2, 2},
      {3, 7, 0.5, 0.5});
}

TEST(Hec2dReader, PlanFileGivesTheAreaMeshAndItsResults) {
  TempDir dir;
  const std::string path = dir.file("plan.p01.hdf");
  writePlan(path);
  EXPECT_EQ(std::string(MDAL_MeshNames(path.c_str())), "HEC2D:\"" + path + "\"");
  LoadedMesh mesh(path);
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  EXPECT_EQ(std::string(MDAL_M_driverName(mesh.handle)), "HEC2D");
  EXPECT_EQ(std::string(MDAL_M_projection(mesh.handle)), "EPSG:32633");
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.handle), 4);
  EXPECT_EQ(zorvane_test::readGeometry(mesh.handle).faceSizes, (std::vector<int>{4, 2}));
  // No shear stress in the file: that group is left out.
  EXPECT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"Bed Elevation", "Water Surface", "Depth",
                                                               "Water Surface/Maximums", "Velocity"}));

  MDAL_DatasetGroupH surface = groupNamed(mesh.handle, "Water Surface");
  EXPECT_EQ(MDAL_G_dataLocation(surface), DataOnFaces);
  EXPECT_EQ(std::string(MDAL_G_referenceTime(surface)), "2000-01-01T12:00:00");
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(surface, 1)), 12.0);
  // A water surface at the bed is a dry cell.
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(surface, 0)), {kNaN, 5});
  // So is a depth of zero (within float precision).
  MDAL_DatasetGroupH depth = groupNamed(mesh.handle, "Depth");
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 0)), {kNaN, 1});
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(depth, 1)), {kNaN, 2});
  MDAL_DatasetGroupH peak = groupNamed(mesh.handle, "Water Surface/Maximums");
  ASSERT_EQ(MDAL_G_datasetCount(peak), 1);
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(peak, 0)), {3, 7});

  // The square's sides give back the velocity exactly; the one-sided cell has none.
  MDAL_DatasetGroupH velocity = groupNamed(mesh.handle, "Velocity");
  EXPECT_FALSE(MDAL_G_hasScalarData(velocity));
  std::vector<double> vectors = valuesOf(MDAL_G_dataset(velocity, 0));
  ASSERT_EQ(vectors.size(), 4u);
  EXPECT_NEAR(vectors[0], 1, 1e-12);
  EXPECT_NEAR(vectors[1], 2, 1e-12);
  // One side gives one equation for two unknowns, so the perimeter cell has no vector and both its
  // components are NaN.
  EXPECT_TRUE(std::isnan(vectors[2]) && std::isnan(vectors[3]));
  zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(velocity, 1)), {0, 0, kNaN, kNaN});
  double minimum = 0, maximum = 0;
  // The range of a vector group is one of lengths: (1, 2) has the length sqrt(1 + 4). The NaN
  // vector must not spoil it.
  MDAL_G_minimumMaximum(velocity, &minimum, &maximum);
  EXPECT_NEAR(maximum, std::sqrt(5.0), 1e-12);
}

// Serial HDF5 is not thread-safe: every call goes through one lock, so threads reading meshes of
// their own at once (and one mesh shared by all) get the same values as one thread does.
TEST(Hec2dReader, ThreadsReadAtOnce) {
  TempDir dir;
  const std::string path = dir.file("plan.p01.hdf");
  writePlan(path);
  LoadedMesh shared(path);
  ASSERT_NE(shared.handle, nullptr);
  // One slot per thread, so no two threads write the same int and the counts need no lock.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round) {
        LoadedMesh own(path);
        for (MDAL_MeshH mesh : {own.handle, shared.handle}) {
          if (!mesh) {
            ++failures[t];
            continue;
          }
          std::vector<double> depth(2), velocity(4);
          MDAL_D_data(MDAL_G_dataset(groupNamed(mesh, "Depth"), 1), 0, 2, SCALAR_DOUBLE, depth.data());
          MDAL_D_data(MDAL_G_dataset(groupNamed(mesh, "Velocity"), 0), 0, 2, VECTOR_2D_DOUBLE, velocity.data());
          // Depth is read at the second time, where 1e-9 is dry and the other cell has 2; velocity
          // at the first, where the square has (1, 2). NaN equals nothing, itself included, hence
          // isnan.
          if (!std::isnan(depth[0]) || depth[1] != 2 || std::fabs(velocity[0] - 1) > 1e-12 ||
              std::fabs(velocity[1] - 2) > 1e-12)
            ++failures[t];
        }
      }
    });
  }
  // The threads must end before failures is compared and before shared is destroyed at the end of
  // the test.
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
}

// The dry-cell rule of water surfaces gives the same verdicts whichever of the bed and the
// surfaces the file stores as float32 and which as float64.
TEST(Hec2dReader, SurfaceAtTheBedIsDryWhateverTheStoredTypes) {
  TempDir dir;
  for (const bool bedAsDouble : {false, true})
    for (const bool surfaceAsDouble : {false, true}) {
      const std::string path =
          dir.file("typed" + std::to_string(bedAsDouble) + std::to_string(surfaceAsDouble) + ".hdf");
      {
        Hdf5Writer file(path);
        file.attribute("/", "File Type", "HEC-RAS Results");
        file.strings("Geometry/2D Flow Areas/Names", {"A"});
        file.dataset<double>(kArea + "FacePoints Coordinate", {4, 2}, {0, 0, 1, 0, 1, 1, 0, 1});
        file.dataset<int>(kArea + "Cells FacePoint Indexes", {2, 3}, {0, 1, 2, 0, 2, 3});
        // 1.0 and 2.5 are exact in float32, so the bed is the same number whichever type stores
        // it.
        if (bedAsDouble)
          file.dataset<double>(kArea + "Cells Minimum Elevation", {2}, {1.0, 2.5});
        else
          file.dataset<float>(kArea + "Cells Minimum Elevation", {2}, {1.0f, 2.5f});
        file.dataset<double>(kSeries + "Time", {1}, {0});
        if (surfaceAsDouble)
          file.dataset<double>(kSeries + "2D Flow Areas/A/Water Surface", {1, 2}, {1.0, 2.501});
        else
          file.dataset<float>(kSeries + "2D Flow Areas/A/Water Surface", {1, 2}, {1.0f, 2.501f});
      }
      LoadedMesh mesh(path);
      ASSERT_NE(mesh.handle, nullptr) << path;
      // 2.501 has no exact float32, so a float file gives the widened float, which is a different
      // double. The cell is only about 0.001 above its bed and must still count as wet.
      const double kept = surfaceAsDouble ? 2.501 : static_cast<double>(2.501f);
      zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(groupNamed(mesh.handle, "Water Surface"), 0)),
                                     {kNaN, kept});
      zorvane_test::expectSameValues(valuesOf(MDAL_G_dataset(groupNamed(mesh.handle, "Bed Elevation"), 0)), {1.0, 2.5});
    }
}

// Geometry is read in blocks of 65536 rows: an area of more cells, padded rows among them, and a
// bad face point in the last block, which must still be found.
TEST(Hec2dReader, AreaOfMoreThanOneReadBlock) {
  TempDir dir;
  // 70000 rows make one full block of 65536 and a second one of 4464.
  constexpr int kCells = 70000;
  auto write = [&](const std::string &path, int lastPoint) {
    std::vector<double> points;
    for (int i = 0; i < kCells + 2; ++i) points.insert(points.end(), {double(i), 2.0 * i});
    std::vector<int> cells;
    std::vector<float> bed;
    for (int i = 0; i < kCells; ++i) {
      // Even cells have four points, odd ones three and a -1: cell 0 is 0, 1, 2, 1 and cell 1 is
      // 1, 2, 3. A cell's place in the index list is therefore not its row times four.
      cells.insert(cells.end(), {i, i + 1, i + 2, i % 2 ? -1 : i + 1});
      bed.push_back(0.5f * static_cast<float>(i));
    }
    // This is the third entry of the last row; the fourth is padding, since cell 69999 is odd.
    // 70001 leaves the row as it was, while 70002 names no point, as they end at 70001.
    cells[cells.size() - 2] = lastPoint;
    Hdf5Writer file(path);
    file.attribute("/", "File Type", "HEC-RAS Geometry");
    file.strings("Geometry/2D Flow Areas/Names", {"A"});
    file.dataset<double>(kArea + "FacePoints Coordinate", {kCells + 2, 2}, points);
    file.dataset<int>(kArea + "Cells FacePoint Indexes", {kCells, 4}, cells);
    file.dataset<float>(kArea + "Cells Minimum Elevation", {kCells}, bed);
  };
  const std::string path = dir.file("strip.hdf");
  write(path, kCells + 1);
  LoadedMesh mesh(path);
  ASSERT_NE(mesh.handle, nullptr);
  const zorvane_test::Geometry geometry = zorvane_test::readGeometry(mesh.handle, 1024);
  ASSERT_EQ(geometry.xyz.size(), 3u * (kCells + 2));
  ASSERT_EQ(geometry.faceSizes.size(), size_t{kCells});
  size_t at = 0;
  int wrong = 0;
  for (int i = 0; i < kCells; ++i) {
    wrong += geometry.faceSizes[i] != (i % 2 ? 3 : 4) || geometry.faceIndices[at] != i;
    at += geometry.faceSizes[i];
  }
  for (int i = 0; i < kCells + 2; ++i)
    wrong += geometry.xyz[3 * i] != i || geometry.xyz[3 * i + 1] != 2.0 * i || geometry.xyz[3 * i + 2] != 0;
  EXPECT_EQ(wrong, 0);
  const std::vector<double> bed = valuesOf(MDAL_G_dataset(groupNamed(mesh.handle, "Bed Elevation"), 0));
  ASSERT_EQ(bed.size(), size_t{kCells});
  // Row 65536 is the first of the second block: 0.5 * 65536 = 32768.
  EXPECT_EQ(bed[65536], 32768.0);
  EXPECT_EQ(bed.back(), 0.5 * (kCells - 1));

  const std::string bad = dir.file("bad_strip.hdf");
  write(bad, kCells + 2);  // one past the last face point
  EXPECT_EQ(LoadedMesh("HEC2D:\"" + bad + "\"").status, Err_InvalidData);
}

TEST(Hec2dReader, BadGeometryFailsWithAStatus) {
  TempDir dir;
  const std::string path = dir.file("bad.p01.hdf");
  writePlan(path, {0, 1, 2, 7, 0, 1, -1, -1});  // face point 7 of 4
  LoadedMesh mesh("HEC2D:\"" + path + "\"");
  EXPECT_EQ(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, Err_InvalidData);

  const std::string empty = dir.file("empty.hdf");
  {
    Hdf5Writer file(empty);
    file.attribute("/", "File Type", "HEC-RAS Geometry");
  }
  // The File Type attribute is enough for the driver to take the file as its own, so the missing
  // list of areas is bad data. The file below lacks the attribute and gets the unknown format
  // status instead.
  LoadedMesh noAreas("HEC2D:\"" + empty + "\"");
  EXPECT_EQ(noAreas.handle, nullptr);
  EXPECT_EQ(noAreas.status, Err_InvalidData);

  const std::string other = dir.file("other.hdf");
  { Hdf5Writer file(other); }
  EXPECT_EQ(LoadedMesh("HEC2D:\"" + other + "\"").status, Err_UnknownFormat);
}

TEST(Hec2dReader, BadSideTablesFailTheVectorReadNotTheLoad) {
  TempDir dir;
  const std::string path = dir.file("sides.p01.hdf");
  writePlan(path);
  // The square's second side becomes side 9 of 4.
  hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  hid_t set = H5Dopen2(file, (kArea + "Cells Face and Orientation Values").c_str(), H5P_DEFAULT);
  const std::vector<int> sides{0, 1, 9, 1, 2, 1, 3, 1, 0, -1};
  // H5S_ALL writes the whole table, so all ten numbers are given though only one changes.
  H5Dwrite(set, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, sides.data());
  H5Dclose(set);
  H5Fclose(file);

  LoadedMesh mesh(path);
  ASSERT_NE(mesh.handle, nullptr);
  // Clears the load's status, so that the one checked below comes from reading the vectors.
  MDAL_ResetStatus();
  // Starts as zeros, so a NaN afterwards must have been put there by the failed read.
  std::vector<double> vectors(4, 0.0);
  MDAL_D_data(MDAL_G_dataset(groupNamed(mesh.handle, "Velocity"), 0), 0, 2, VECTOR_2D_DOUBLE, vectors.data());
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_TRUE(std::isnan(vectors[0]));
}

}  // namespace
