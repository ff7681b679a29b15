// The GDAL raster drivers: vector band names, the grid of a raster as a mesh (the 0..360 shift
// included), and small netCDF rasters written here with GDAL: values with no-data and scale, active
// flags, groups, and files GDAL opens but that hold nothing to show.
#include <gdal.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/mesh.hpp"
#include "drivers/gdal/raster_grid.hpp"
#include "drivers/gdal/vector_band_name.hpp"
#include "io/gdal_dataset.hpp"
#include "test_support.hpp"

namespace {

using namespace zorvane_test;
// Checks the GDAL raster support from its parts up to whole files: band names split into component
// and group, a grid turned into vertices and quads in memory, and netCDF files loaded through the
// MDAL C API. The file tests mostly get their input from writeNetcdfRaster, which closes the
// raster before a mesh opens it. Pixel centres become vertices and each quad joins four of them,
// so 3 x 2 pixels give six vertices and two faces. kNaN marks a pixel without a value, and as the
// default no-data argument it means that none is set.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The group is the band name without its component marker, so the X and Y bands of one quantity
// end up with the same name and can be paired; a name without a marker stays whole.
struct VectorNameCase {
  const char *band;
  mdal::VectorComponent component;
  const char *group;
};

class VectorBandNames : public ::testing::TestWithParam<VectorNameCase> {};

TEST_P(VectorBandNames, ComponentAndGroupName) {
  const mdal::VectorBandName parsed = mdal::parseVectorBandName(GetParam().band);
  EXPECT_EQ(parsed.component, GetParam().component);
  EXPECT_EQ(parsed.groupName, GetParam().group);
}

using mdal::VectorComponent;
INSTANTIATE_TEST_SUITE_P(
    Rules, VectorBandNames,
    ::testing::Values(VectorNameCase{"u-component of wind [m/s]", VectorComponent::X, "wind [m/s]"},
                      VectorNameCase{"v-component of wind [m/s]", VectorComponent::Y, "wind [m/s]"},
                      VectorNameCase{"10 metre U wind component [m/s]", VectorComponent::X, "10 metre wind [m/s]"},
                      VectorNameCase{"10 metre v wind component", VectorComponent::Y, "10 metre wind"},
                      VectorNameCase{"Eastward Eulerian velocity", VectorComponent::X, "Eulerian velocity"},
                      VectorNameCase{"Northward Eulerian velocity", VectorComponent::Y, "Eulerian velocity"},
                      VectorNameCase{"zonal current", VectorComponent::X, "current"},
                      VectorNameCase{"Meridional current", VectorComponent::Y, "current"},
                      VectorNameCase{"x-component of flow", VectorComponent::X, "flow"},
                      VectorNameCase{"flow y component", VectorComponent::Y, "flow"},
                      VectorNameCase{"u-velocity", VectorComponent::X, "velocity"},
                      VectorNameCase{"V-velocity", VectorComponent::Y, "velocity"},
                      // A "u-" inside a name marks nothing; neither do names without the words.
                      VectorNameCase{"menu-driven depth", VectorComponent::None, "menu-driven depth"},
                      VectorNameCase{"Total cloud cover", VectorComponent::None, "Total cloud cover"}));

TEST(RasterGrid, QuadsJoinNeighbouringCentresRowByRow) {
  mdal::RasterGrid grid;
  grid.columns = 3;
  grid.rows = 2;
  // Left edge 10, pixel width 2, top edge 20, pixel height -2: the first centre is (10 + 1, 20 -
  // 1) = (11, 19).
  grid.transform = {10, 2, 0, 20, 0, -2};
  const mdal::GridFaces faces(grid);
  mdal::Mesh mesh("TEST");
  mdal::buildRasterMesh(grid, faces, mesh);
  EXPECT_EQ(mesh.coordinates, (std::vector<double>{11, 19, 0, 13, 19, 0, 15, 19, 0, 11, 17, 0, 13, 17, 0, 15, 17, 0}));
  // Corners run lower right, lower left, upper left, upper right: 4 is (13, 17), 3 is (11, 17), 0
  // is (11, 19) and 1 is (13, 19).
  EXPECT_EQ(mesh.faceIndices, (std::vector<int>{4, 3, 0, 1, 5, 4, 1, 2}));
  EXPECT_EQ(mesh.projection, "");
}

TEST(RasterGrid, GlobalGridFrom0To360IsShiftedAndClosedAcrossTheSeam) {
  mdal::RasterGrid grid;
  grid.columns = 4;
  grid.rows = 2;
  grid.transform = {-45, 90, 0, 45, 0, -90};  // centres at 0, 90, 180, 270
  const mdal::GridFaces faces(grid);
  ASSERT_TRUE(faces.longitudesShifted());
  mdal::Mesh mesh("TEST");
  mdal::buildRasterMesh(grid, faces, mesh);
  std::vector<double> x;
  for (size_t v = 0; v < mesh.vertexCount(); ++v) x.push_back(mesh.coordinates[3 * v]);
  // Four columns of 90 degrees cover the full 360. Only the longitudes change, not the order of
  // the vertices: the fourth column goes from 270 to -90.
  EXPECT_EQ(x, (std::vector<double>{0, 90, 180, -90, 0, 90, 180, -90}));
  // 0-90, 90-180 and the seam -90..0; nothing joins 180 and -90 across the whole globe.
  EXPECT_EQ(mesh.faceIndices, (std::vector<int>{5, 4, 0, 1, 6, 5, 1, 2, 4, 7, 3, 0}));
  // The grid names no projection; a shifted one gets longitude and latitude on WGS84, while an
  // unshifted grid without a projection keeps the empty text.
  EXPECT_EQ(mesh.projection, "+proj=longlat +ellps=WGS84 +datum=WGS84 +no_defs");
}

TEST(RasterGrid, RegionalAndProjectedGridsAreNotShifted) {
  mdal::RasterGrid regional;
  regional.columns = 4;
  regional.rows = 2;
  regional.transform = {170, 10, 0, 10, 0, -10};  // 175..205, but not the whole globe
  EXPECT_FALSE(mdal::GridFaces(regional).longitudesShifted());
  mdal::RasterGrid projected = regional;
  // The same transform as the global grid, so only the projected CRS keeps it from being shifted.
  projected.transform = {-45, 90, 0, 45, 0, -90};
  projected.projection = "PROJCS[\"some metres\"]";
  EXPECT_FALSE(mdal::GridFaces(projected).longitudesShifted());
}

// A netCDF raster of 3 x 2 pixels written by GDAL, one band per entry of `bands` (row-major
// values), with the given no-data value, scale and offset on every band.
std::string writeNetcdfRaster(const TempDir &dir, const std::string &name,
                              const std::vector<std::vector<double>> &bands, double nodata = kNaN, double scale = 1,
                              double offset = 0) {
  mdal::ensureGdalRegistered();
  const std::string path = dir.file(name);
  GDALDriverH driver = GDALGetDriverByName("netCDF");
  GDALDatasetH raster = GDALCreate(driver, path.c_str(), 3, 2, static_cast<int>(bands.size()), GDT_Float64, nullptr);
  // ASSERT_NE would not compile here: on failure it returns nothing, and this function returns a
  // string.
  EXPECT_NE(raster, nullptr);
  double transform[6] = {100, 1, 0, 50, 0, -1};
  GDALSetGeoTransform(raster, transform);
  for (size_t b = 0; b < bands.size(); ++b) {
    GDALRasterBandH band = GDALGetRasterBand(raster, static_cast<int>(b + 1));
    if (!std::isnan(nodata)) GDALSetRasterNoDataValue(band, nodata);
    if (scale != 1) GDALSetRasterScale(band, scale);
    if (offset != 0) GDALSetRasterOffset(band, offset);
    // GDALRasterIO takes a non-const buffer for writing too, so the values are copied first.
    std::vector<double> values = bands[b];
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 3, 2, values.data(), 3, 2, GDT_Float64, 0, 0), CE_None);
  }
  // Closing writes out what GDAL still holds; a mesh loaded before that could find an incomplete
  // file.
  GDALClose(raster);
  return path;
}

TEST(NetcdfRaster, NodataReadsAsNanAndScaleAndOffsetApply) {
  TempDir dir;
  const std::string path = writeNetcdfRaster(dir, "scaled.nc", {{1, 2, -9, 4, 5, 6}}, -9, 2, 10);
  LoadedMesh mesh("NETCDF:\"" + path + "\"");
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), 6);
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), 2);
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.handle), 1);
  MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh.handle, 0);
  EXPECT_EQ(MDAL_G_dataLocation(group), DataOnVertices);
  MDAL_DatasetH dataset = MDAL_G_dataset(group, 0);
  // Value x 2 + 10: 1 gives 12 and 6 gives 22. The no-data test is on the stored -9, before the
  // scaling that would make it -8.
  expectSameValues(valuesOf(dataset), {12, 14, kNaN, 18, 20, 22});
  // The face touching the no-data corner is inactive, the other is not.
  ASSERT_TRUE(MDAL_D_hasActiveFlagCapability(dataset));
  // The third pixel is the top right corner of the raster, which only the second quad uses.
  EXPECT_EQ(activeOf(dataset), (std::vector<int>{1, 0}));
  double minimum, maximum;
  MDAL_D_minimumMaximum(dataset, &minimum, &maximum);
  EXPECT_EQ(minimum, 12);
  EXPECT_EQ(maximum, 22);
}

TEST(NetcdfRaster, ValuesAreReadInAnyBlocksTheCallerAsks) {
  TempDir dir;
  const std::string path = writeNetcdfRaster(dir, "blocks.nc", {{1, 2, 3, 4, 5, 6}});
  LoadedMesh mesh("NETCDF:\"" + path + "\"");
  ASSERT_NE(mesh.handle, nullptr);
  MDAL_DatasetH dataset = MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 0), 0);
  double block[4] = {0, 0, 0, 0};
  EXPECT_EQ(MDAL_D_data(dataset, 2, 3, SCALAR_DOUBLE, block), 3);  // across a row end
  EXPECT_EQ(std::vector<double>(block, block + 3), (std::vector<double>{3, 4, 5}));
  int flag = -1;
  // Flags are per face, so index 1 is the second quad here and not the second pixel.
  EXPECT_EQ(MDAL_D_data(dataset, 1, 1, ACTIVE_INTEGER, &flag), 1);
  EXPECT_EQ(flag, 1);
}

TEST(NetcdfRaster, BandsOfOneFileBecomeGroupsSortedByName) {
  TempDir dir;
  // GDAL writes each band as a variable of its own ("Band1", "Band2"): two subdatasets.
  const std::string path = writeNetcdfRaster(dir, "two.nc", {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}});
  // A bare path names no driver and no subdataset: the reader has to be found from the file, and
  // one load has to gather both bands into one mesh.
  LoadedMesh mesh(path);
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_STREQ(MDAL_M_driverName(mesh.handle), "NETCDF");
  EXPECT_EQ(groupNames(mesh.handle).size(), 2u);
  const std::vector<std::string> names = groupNames(mesh.handle);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(NetcdfRaster, FilesWithoutUsableBandsAndOtherExtensionsAreRefused) {
  TempDir dir;
  const std::string raster = writeNetcdfRaster(dir, "grid.nc", {{1, 2, 3, 4, 5, 6}});
  // The extension test: GDAL would open it, but ".cdf" is no part of "*.nc".
  const std::string renamed = dir.file("grid.cdf");
  std::filesystem::copy_file(raster, renamed);
  LoadedMesh bare(renamed);
  EXPECT_EQ(bare.handle, nullptr);
  EXPECT_EQ(bare.status, Err_UnknownFormat);

  // A netCDF file without any gridded variable: GDAL opens it, but there is nothing to show.
  mdal::ensureGdalRegistered();
  const std::string empty = dir.file("empty.nc");
  GDALDatasetH made = GDALCreateMultiDimensional(GDALGetDriverByName("netCDF"), empty.c_str(), nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  GDALGroupH root = GDALDatasetGetRootGroup(made);
  // One dimension of length 4 and no variable on it. The dimension and group handles are released
  // before the dataset is closed.
  GDALDimensionH dimension = GDALGroupCreateDimension(root, "x", nullptr, nullptr, 4, nullptr);
  GDALDimensionRelease(dimension);
  GDALGroupRelease(root);
  GDALClose(made);
  LoadedMesh noBands("NETCDF:\"" + empty + "\"");
  EXPECT_EQ(noBands.handle, nullptr);
  EXPECT_NE(noBands.status, MDAL_Status::None);

  // Not netCDF at all.
  LoadedMesh text("NETCDF:\"" + dir.write("text.nc", "netcdf? no\n") + "\"");
  EXPECT_EQ(text.handle, nullptr);
  EXPECT_EQ(text.status, Err_UnknownFormat);
  // The text starts with the four letters of a GRIB message, but no readable message follows.
  LoadedMesh grib("GRIB:\"" + dir.write("text.grb", "GRIB but short") + "\"");
  EXPECT_EQ(grib.handle, nullptr);
  EXPECT_EQ(grib.status, Err_UnknownFormat);
}

TEST(NetcdfRaster, ValuesStayInTheFileAndTheFileClosesWithTheMesh) {
  TempDir dir;
  const std::string path = writeNetcdfRaster(dir, "open.nc", {{1, 2, 3, 4, 5, 6}});
  // The dataset belongs to the mesh, so this handle is used only inside the block. The mesh is
  // freed at the end of the block and the open file with it, which some systems would otherwise
  // refuse to delete.
  MDAL_DatasetH dataset = nullptr;
  {
    LoadedMesh mesh("NETCDF:\"" + path + "\"");
    ASSERT_NE(mesh.handle, nullptr);
    dataset = MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 0), 0);
    EXPECT_EQ(valuesOf(dataset), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  }
  // Closed with the mesh: the file can be removed and written anew at once.
  EXPECT_TRUE(std::filesystem::remove(path));
}

TEST(NetcdfRaster, MeshesReadInThreadsOfTheirOwnGiveTheirOwnValues) {
  TempDir dir;
  constexpr int kThreads = 4;
  std::vector<std::string> paths;
  // Each file is filled with one value of its own, 0.5, 1.5, 2.5 or 3.5, so a value from another
  // thread's mesh shows at once. The files are complete before the first thread starts.
  for (int t = 0; t < kThreads; ++t)
    paths.push_back(writeNetcdfRaster(dir, "t" + std::to_string(t) + ".nc", {std::vector<double>(6, t + 0.5)}));
  // One int per thread, counting its good rounds; no two threads write the same element, so no
  // lock is needed. A vector of bool would pack several flags into one byte and lose that.
  std::vector<int> right(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The
    // vectors are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      MeshPtr mesh(MDAL_LoadMesh(("NETCDF:\"" + paths[t] + "\"").c_str()));
      // A failed load leaves the count at 0, which the comparison after the join reports.
      if (!mesh) return;
      MDAL_DatasetH dataset = MDAL_G_dataset(MDAL_M_datasetGroup(mesh.get(), 0), 0);
      for (int round = 0; round < 50; ++round) {
        double values[6];
        int flags[2];
        const bool read = MDAL_D_data(dataset, 0, 6, SCALAR_DOUBLE, values) == 6 &&
                          MDAL_D_data(dataset, 0, 2, ACTIVE_INTEGER, flags) == 2;
        // Adds 1 when both reads gave their full count, the six values are right and both faces
        // are active, so a thread without a wrong round ends at 50.
        right[t] += read && std::all_of(values, values + 6, [t](double v) { return v == t + 0.5; }) && flags[0] == 1 &&
                    flags[1] == 1;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(right, std::vector<int>(kThreads, 50));
}

}  // namespace
