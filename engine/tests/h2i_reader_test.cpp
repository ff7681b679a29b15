// The H2I reader on small projects written here: a GeoPackage of polygons (through OGR), a
// time-steps file and result files in both byte orders; and the projects it must refuse.
#include <gdal.h>
#include <ogr_api.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "drivers/h2i/h2i_project.hpp"
#include "drivers/h2i/h2i_results.hpp"
#include "io/gdal_dataset.hpp"
#include "test_support.hpp"

namespace {

using namespace zorvane_test;

// Two unit squares side by side (numbered 2, 1 in file order) and a triangle on top.
const std::vector<std::string> kCells = {"POLYGON ((1 0,2 0,2 1,1 1,1 0))", "POLYGON ((0 0,1 0,1 1,0 1,0 0))",
                                         "POLYGON ((0 1,1 1,0.5 2,0 1))"};
// Pairs with kCells by index. The numbers decide the face order, so the second polygon, numbered
// 1, becomes the first face.
const std::vector<int> kNumbers = {2, 1, 3};

// Creates one layer with a single integer field and one feature per text. numbers is read at each
// index of wkts, so it must be at least as long. The ASSERT returns from this helper only: a
// caller goes on even when the file could not be created.
void writeGeoPackage(const std::string &path, const std::string &layerName, const std::vector<std::string> &wkts,
                     const std::vector<int> &numbers, OGRwkbGeometryType type = wkbPolygon) {
  mdal::ensureGdalRegistered();
  GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GPKG"), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  ASSERT_NE(dataset, nullptr);
  OGRLayerH layer = GDALDatasetCreateLayer(dataset, layerName.c_str(), nullptr, type, nullptr);
  OGRFieldDefnH field = OGR_Fld_Create("number", OFTInteger);
  EXPECT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
  // The layer took its own copy of the definition, so this one is freed here.
  OGR_Fld_Destroy(field);
  for (size_t i = 0; i < wkts.size(); ++i) {
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldInteger(feature, 0, numbers[i]);
    std::string wkt = wkts[i];
    // OGR_G_CreateFromWkt moves the pointer it is given past the text it has read, so it gets a
    // separate pointer into a writable copy.
    char *text = wkt.data();
    OGRGeometryH geometry = nullptr;
    OGR_G_CreateFromWkt(&text, nullptr, &geometry);
    // The feature takes ownership of the geometry, so it is not destroyed here; OGR_F_Destroy
    // frees it with the feature.
    OGR_F_SetGeometryDirectly(feature, geometry);
    EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
    OGR_F_Destroy(feature);
  }
  GDALClose(dataset);
}

// Fortran records of doubles, one per step, in little- or big-endian order.
std::string records(const std::vector<std::vector<double>> &steps, bool bigEndian) {
  std::string bytes;
  // Reversing the bytes of a value makes it big-endian on a little-endian machine. It works on one
  // value at a time; reversing several together would swap their order as well.
  auto put = [&](const void *data, size_t size) {
    std::string chunk(static_cast<const char *>(data), size);
    if (bigEndian) std::reverse(chunk.begin(), chunk.end());
    bytes += chunk;
  };
  for (const auto &values : steps) {
    // The length stands before and after the values and counts bytes: three doubles give 24, and a
    // record of 4 + 24 + 4 = 32 bytes.
    const uint32_t count = static_cast<uint32_t>(values.size() * sizeof(double));
    put(&count, 4);
    for (double value : values) put(&value, 8);
    put(&count, 4);
  }
  return bytes;
}

// Makes one JSON object for the results array, with the default time steps and the unit m. The
// type is "t-" and the layer name, and the vector key appears only when it is true. The arguments
// go in unescaped, so a quote or backslash in them would break the JSON.
std::string resultEntry(const std::string &layer, const std::string &file, const std::string &topology,
                        bool vector = false) {
  return R"({"layer": ")" + layer + R"(", "result_file": ")" + file + R"(", "type": "t-)" + layer +
         R"(", "units": "m", "topology_file": ")" + topology + R"(", "timesteps_file": "default")" +
         (vector ? R"(, "vector": true)" : "") + "}";
}

// A project of the three cells with two time steps and the given result entries.
std::string writeProject(const TempDir &dir, const std::string &results, bool withTimesteps = true) {
  std::filesystem::create_directories(dir.path() / "grids");
  writeGeoPackage(dir.file("grids/grid.gpkg"), "node_mesh", kCells, kNumbers);
  // The second column is a time in seconds: 90 reads back as 90 / 3600 = 0.025 hours.
  if (withTimesteps) dir.write("timesteps.asc", "       0      0.0\n       1     90.0\n\n");
  // With a byte-order mark, as Windows editors save JSON.
  return dir.write("metadata.json",
                   "\xEF\xBB\xBF"
                   R"({"name": "small case", "crs": "epsg:28992",
    "timesteps": {"default": {"timesteps_file": "timesteps.asc", "start_datetime": "2001-02-03T04:05:06Z"}},
    "mesh": {"nodes_mesh": {"file": "grids/grid.gpkg", "layer": "node_mesh"}},
    "results": [)" + results +
                       "]}");
}

TEST(H2iReader, ProjectLoadsWithSharedVerticesFacesByNumberAndResultGroups) {
  TempDir dir;
  dir.write("depth.dat", records({{1, 2, 3}, {4, 5, 6}}, false));
  const double pi = std::acos(-1.0);
  // Magnitude 2 at pi/2 (x = 0, y = -2: directions turn clockwise), then magnitude 1 at 0.
  dir.write("velocity.dat", records({{2, 2, 2}, {pi / 2, pi / 2, pi / 2}, {1, 1, 1}, {0, 0, 0}}, true));
  dir.write("links.dat", records({{9, 9}}, false));
  const std::string project = writeProject(dir, resultEntry("depth", "depth.dat", "2d_nodes") + "," +
                                                    resultEntry("velocity", "velocity.dat", "2d_nodes", true) + "," +
                                                    resultEntry("flow", "links.dat", "2d_links") + "," +
                                                    resultEntry("missing", "missing.dat", "2d_nodes"));

  MDAL_ResetStatus();
  EXPECT_EQ(std::string(MDAL_MeshNames(project.c_str())), "H2I:\"" + project + "\":small case");
  LoadedMesh mesh(project);
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  EXPECT_STREQ(MDAL_M_driverName(mesh.handle), "H2I");
  EXPECT_STREQ(MDAL_M_projection(mesh.handle), "epsg:28992");
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.handle), 4);
  const Geometry geometry = readGeometry(mesh.handle);
  // Vertices in the order the polygons meet them, shared where the polygons touch.
  EXPECT_EQ(geometry.xyz, (std::vector<double>{1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0.5, 2, 0}));
  // Face 1 is the feature numbered 1 (the left square), whatever the order in the layer.
  EXPECT_EQ(flatFaces(geometry), (std::vector<int>{4, 4, 0, 3, 5, 4, 0, 1, 2, 3, 3, 5, 3, 6}));

  // flow lies on links instead of faces and missing.dat does not exist; both are left out while
  // the load still reports no error.
  ASSERT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"depth", "velocity"}));
  MDAL_DatasetGroupH depth = MDAL_M_datasetGroup(mesh.handle, 0);
  EXPECT_EQ(MDAL_G_dataLocation(depth), DataOnFaces);
  EXPECT_STREQ(MDAL_G_uri(depth), "depth.dat");
  // The Z that ends the start time in the project is not part of the answer.
  EXPECT_STREQ(MDAL_G_referenceTime(depth), "2001-02-03T04:05:06");
  EXPECT_EQ(groupMetadata(depth),
            (std::vector<std::pair<std::string, std::string>>{{"name", "depth"}, {"units", "m"}, {"type", "t-depth"}}));
  ASSERT_EQ(MDAL_G_datasetCount(depth), 2);
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(depth, 1)), 0.025);
  EXPECT_EQ(valuesOf(MDAL_G_dataset(depth, 1)), (std::vector<double>{4, 5, 6}));
  EXPECT_FALSE(MDAL_D_hasActiveFlagCapability(MDAL_G_dataset(depth, 0)));

  // A vector result takes two records per step, first the magnitudes of all faces and then their
  // directions, so the four records make two steps.
  MDAL_DatasetGroupH velocity = MDAL_M_datasetGroup(mesh.handle, 1);
  ASSERT_FALSE(MDAL_G_hasScalarData(velocity));
  const std::vector<double> first = valuesOf(MDAL_G_dataset(velocity, 0));
  ASSERT_EQ(first.size(), 6u);
  // In doubles cos(pi / 2) is about 6e-17 and not 0, hence the tolerance; the angle 0 of the
  // second step gives exact values.
  EXPECT_NEAR(first[0], 0, 1e-12);
  EXPECT_NEAR(first[1], -2, 1e-12);
  EXPECT_EQ(valuesOf(MDAL_G_dataset(velocity, 1)), (std::vector<double>{1, 0, 1, 0, 1, 0}));
}

TEST(H2iReader, ResultFilesThatDoNotFitAreLeftOutOrCutToTheirCompleteSteps) {
  TempDir dir;
  // Two records of 32 bytes each. Without its last 5 bytes the second is incomplete, and just the
  // first step remains.
  std::string cut = records({{1, 2, 3}, {4, 5, 6}}, false);
  cut.resize(cut.size() - 5);  // the second step loses its end
  dir.write("cut.dat", cut);
  // Records of two values are 16 bytes long, where three faces need 24.
  dir.write("other_mesh.dat", records({{1, 2}, {3, 4}}, false));
  dir.write("empty.dat", "");
  const std::string project = writeProject(dir, resultEntry("cut", "cut.dat", "2d_nodes") + "," +
                                                    resultEntry("other", "other_mesh.dat", "2d_nodes") + "," +
                                                    resultEntry("empty", "empty.dat", "2d_nodes"));
  LoadedMesh mesh(project);
  ASSERT_NE(mesh.handle, nullptr);
  // Leaving a result out is not an error: the mesh loads with the groups that fit.
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  ASSERT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"cut"}));
  MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh.handle, 0);
  ASSERT_EQ(MDAL_G_datasetCount(group), 1);
  EXPECT_EQ(valuesOf(MDAL_G_dataset(group, 0)), (std::vector<double>{1, 2, 3}));
}

TEST(H2iReader, AResultFileCutAfterTheLoadGivesAStatusNotValues) {
  TempDir dir;
  const std::string values = dir.write("depth.dat", records({{1, 2, 3}, {4, 5, 6}}, false));
  LoadedMesh mesh(writeProject(dir, resultEntry("depth", "depth.dat", "2d_nodes")));
  ASSERT_NE(mesh.handle, nullptr);
  // 20 bytes end inside the first record, while step 1 begins at byte 32. The load has already
  // succeeded, so the cut has to be noticed when the values are asked for.
  std::filesystem::resize_file(values, 20);
  MDAL_ResetStatus();
  double out[3];
  MDAL_D_data(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 0), 1), 0, 3, SCALAR_DOUBLE, out);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
}

struct BadProjectCase {
  const char *name;
  const char *json;
};

class H2iBadProjects : public ::testing::TestWithParam<BadProjectCase> {};

TEST_P(H2iBadProjects, AreRefusedWithStatus3) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "grids");
  // The GeoPackage and the time steps are good here, so a refusal comes from the project text
  // alone.
  writeGeoPackage(dir.file("grids/grid.gpkg"), "node_mesh", kCells, kNumbers);
  dir.write("timesteps.asc", "0 0\n");
  const std::string project = dir.write("metadata.json", GetParam().json);
  // Loaded with the driver named and again by its bare path; both ways must end with the same
  // status.
  LoadedMesh explicitDriver("H2I:\"" + project + "\"");
  EXPECT_EQ(explicitDriver.handle, nullptr);
  EXPECT_EQ(explicitDriver.status, Err_UnknownFormat);
  LoadedMesh bare(project);
  EXPECT_EQ(bare.handle, nullptr);
  EXPECT_EQ(bare.status, Err_UnknownFormat);
}

// These macros expand to string literals, which the compiler joins with the literals beside them,
// so a case can leave out or replace one part of an otherwise complete project. The commas between
// the parts are in the cases.
#define H2I_MESH R"("mesh": {"nodes_mesh": {"file": "grids/grid.gpkg", "layer": "node_mesh"}})"
#define H2I_STEPS \
  R"("timesteps": {"default": {"timesteps_file": "timesteps.asc", "start_datetime": "2001-01-01T00:00:00"}})"
INSTANTIATE_TEST_SUITE_P(
    Cases, H2iBadProjects,
    ::testing::Values(BadProjectCase{"NotJson", "{ this is not json"}, BadProjectCase{"NoObject", "[1, 2, 3]"},
                      BadProjectCase{"NoName", "{\"crs\": \"epsg:1\", " H2I_MESH ", " H2I_STEPS "}"},
                      BadProjectCase{"NoCrs", "{\"name\": \"a\", " H2I_MESH ", " H2I_STEPS "}"},
                      BadProjectCase{"NoMesh", "{\"name\": \"a\", \"crs\": \"epsg:1\", " H2I_STEPS "}"},
                      BadProjectCase{"NoTimesteps", "{\"name\": \"a\", \"crs\": \"epsg:1\", " H2I_MESH "}"},
                      BadProjectCase{"MeshWithoutLayer",
                                     "{\"name\": \"a\", \"crs\": \"epsg:1\", \"mesh\": {\"nodes_mesh\": "
                                     "{\"file\": \"grids/grid.gpkg\"}}, " H2I_STEPS "}"},
                      BadProjectCase{"LayerNotInGeoPackage",
                                     "{\"name\": \"a\", \"crs\": \"epsg:1\", \"mesh\": {\"nodes_mesh\": "
                                     "{\"file\": \"grids/grid.gpkg\", \"layer\": \"nope\"}}, " H2I_STEPS "}"},
                      BadProjectCase{"GeoPackageMissing",
                                     "{\"name\": \"a\", \"crs\": \"epsg:1\", \"mesh\": {\"nodes_mesh\": "
                                     "{\"file\": \"grids/none.gpkg\", \"layer\": \"node_mesh\"}}, " H2I_STEPS "}"},
                      BadProjectCase{"TimestepsFileMissing", "{\"name\": \"a\", \"crs\": \"epsg:1\", " H2I_MESH
                                                             ", \"timesteps\": {\"default\": "
                                                             "{\"timesteps_file\": \"none.asc\"}}}"},
                      BadProjectCase{"TimestepsWithoutDefault",
                                     "{\"name\": \"a\", \"crs\": \"epsg:1\", " H2I_MESH ", \"timesteps\": {}}"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(H2iReader, LayersThatAreNoPolygonMeshGiveStatus5) {
  // The third entry has two good triangles that both claim number 1; the fourth numbers its single
  // face 7, where only 1 is possible.
  const std::vector<std::pair<std::vector<std::string>, std::vector<int>>> layers = {
      {{"POINT (0 0)"}, {1}},                                                    // not a polygon
      {{"POLYGON ((0 0,1 0,0 0))"}, {1}},                                        // two corners
      {{"POLYGON ((0 0,1 0,1 1,0 0))", "POLYGON ((1 0,2 0,1 1,1 0))"}, {1, 1}},  // number taken twice
      {{"POLYGON ((0 0,1 0,1 1,0 0))"}, {7}},                                    // number past the faces
  };
  for (const auto &[wkts, numbers] : layers) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "grids");
    writeGeoPackage(dir.file("grids/grid.gpkg"), "node_mesh", wkts, numbers,
                    wkts[0].starts_with("POINT") ? wkbPoint : wkbPolygon);
    dir.write("timesteps.asc", "0 0\n");
    const std::string project = dir.write(
        "metadata.json", "{\"name\": \"a\", \"crs\": \"epsg:1\", " H2I_MESH ", " H2I_STEPS ", \"results\": []}");
    LoadedMesh mesh("H2I:\"" + project + "\"");
    EXPECT_EQ(mesh.handle, nullptr) << wkts[0];
    // The project reads well and the layer exists; only its contents do not make a mesh, which
    // gives Err_InvalidData where a bad project gives Err_UnknownFormat.
    EXPECT_EQ(mesh.status, Err_InvalidData) << wkts[0];
  }
}

TEST(H2iResults, TimestepLinesNeedExactlyTwoTokens) {
  // 0, 4 and 12 are the second tokens of the lines with two; the line of three tokens, the blank
  // one and the single word are skipped without an error. Repeated spaces, a tab and a carriage
  // return do no harm, and the times stay in the unit of the file.
  EXPECT_EQ(mdal::parseH2iTimesteps("0 0.0\n1 4.0\r\n  2   8.5 extra\n\nbroken\n3\t12\n"),
            (std::vector<double>{0, 4, 12}));
}

TEST(H2iResults, RecordsAreReadInEitherByteOrderAndCheckedOnEveryRead) {
  TempDir dir;
  for (bool bigEndian : {false, true}) {
    const std::string path = dir.write(bigEndian ? "be.dat" : "le.dat", records({{1.5, -2}, {3, 4}}, bigEndian));
    std::string error;
    // Two is the number of values a record must hold, here 2 x 8 = 16 bytes. The byte order is not
    // passed in, so it has to be found from the file.
    auto file = mdal::H2iResultFile::open(path, 2, error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->recordCount(), 2u);
    double out[2];
    std::string message;
    // Record 1, starting at value 1, one value: the 4 of {3, 4}.
    ASSERT_TRUE(file->readRecord(1, 1, 1, out, message)) << message;
    EXPECT_EQ(out[0], 4);
    // Records count from 0, so with two of them index 2 is past the end and the read returns
    // false.
    EXPECT_FALSE(file->readRecord(2, 0, 1, out, message));
    // Three values would need records of 24 bytes, not the 16 found, so no file object comes back.
    EXPECT_FALSE(mdal::H2iResultFile::open(path, 3, error));  // one value per face of another mesh
  }
}

}  // namespace
