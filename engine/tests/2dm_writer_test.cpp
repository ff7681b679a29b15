// Saving meshes as 2DM: MDAL's writer layout, every face size 2DM has, exact round trips, and
// failures that leave the target alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "mdal.h"

namespace {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-2dm-write-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string path(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string contents(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A mesh made through the C API, as a program would build it.
struct Geometry {
  std::vector<double> xyz;
  std::vector<int> faceSizes;
  std::vector<int> faceIndices;
  std::vector<int> edgeStart, edgeEnd;
};

class OwnedMesh {
 public:
  explicit OwnedMesh(MDAL_MeshH handle) : handle_(handle) {}
  ~OwnedMesh() { MDAL_CloseMesh(handle_); }
  OwnedMesh(const OwnedMesh &) = delete;
  MDAL_MeshH get() const { return handle_; }

 private:
  MDAL_MeshH handle_;
};

MDAL_MeshH create(const Geometry &g) {
  MDAL_MeshH mesh = MDAL_CreateMesh(MDAL_driverFromName("2DM"));
  MDAL_M_addVertices(mesh, static_cast<int>(g.xyz.size() / 3), const_cast<double *>(g.xyz.data()));
  if (!g.faceSizes.empty())
    MDAL_M_addFaces(mesh, static_cast<int>(g.faceSizes.size()), const_cast<int *>(g.faceSizes.data()),
                    const_cast<int *>(g.faceIndices.data()));
  if (!g.edgeStart.empty())
    MDAL_M_addEdges(mesh, static_cast<int>(g.edgeStart.size()), const_cast<int *>(g.edgeStart.data()),
                    const_cast<int *>(g.edgeEnd.data()));
  return mesh;
}

Geometry read(MDAL_MeshH mesh) {
  Geometry g;
  g.xyz.resize(3 * MDAL_M_vertexCount(mesh));
  MDAL_MeshVertexIteratorH vi = MDAL_M_vertexIterator(mesh);
  for (int read = 0, n; (n = MDAL_VI_next(vi, 1024, g.xyz.data() + 3 * read)) > 0;) read += n;
  MDAL_VI_close(vi);

  int maximum = MDAL_M_faceVerticesMaximumCount(mesh);
  std::vector<int> offsets(64), indices(64 * maximum);
  MDAL_MeshFaceIteratorH fi = MDAL_M_faceIterator(mesh);
  while (int n = MDAL_FI_next(fi, 64, offsets.data(), static_cast<int>(indices.size()), indices.data())) {
    for (int i = 0, begin = 0; i < n; begin = offsets[i++]) {
      g.faceSizes.push_back(offsets[i] - begin);
      g.faceIndices.insert(g.faceIndices.end(), indices.begin() + begin, indices.begin() + offsets[i]);
    }
  }
  MDAL_FI_close(fi);

  int edges = MDAL_M_edgeCount(mesh);
  g.edgeStart.resize(edges);
  g.edgeEnd.resize(edges);
  MDAL_MeshEdgeIteratorH ei = MDAL_M_edgeIterator(mesh);
  if (edges > 0) MDAL_EI_next(ei, edges, g.edgeStart.data(), g.edgeEnd.data());
  MDAL_EI_close(ei);
  return g;
}

// Bitwise equality, so NaN equals NaN and -0 differs from 0.
void expectSameCoordinates(const std::vector<double> &actual, const std::vector<double> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(actual[i])) << "coordinate " << i;
    else
      EXPECT_TRUE(actual[i] == expected[i] && std::signbit(actual[i]) == std::signbit(expected[i]))
          << "coordinate " << i << ": " << actual[i] << " != " << expected[i];
  }
}

TEST(TwoDmWriter, WritesMdalsLayout) {
  TempDir dir;
  Geometry g{{0, 0, 1.5, 123456.123456789, 4200000.25, 99.999999, 10, 0.1, -3, 1e20, 1e-5, 0, 5, 5, 5, 6, 6, 6},
             {3, 4},
             {0, 1, 2, 1, 3, 4, 2},
             {4, 5},
             {5, 0}};
  OwnedMesh mesh(create(g));
  std::string file = dir.path("layout.2dm");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  EXPECT_EQ(contents(file),
            "MESH2D\n"
            "ND 1 0 0 1.5\n"
            "ND 2 123456.123456789 4200000.25 99.999999\n"
            "ND 3 10 0.1 -3\n"
            "ND 4 1e+20 1e-05 0\n"
            "ND 5 5 5 5\n"
            "ND 6 6 6 6\n"
            "E3T 1 1 2 3\n"
            "E4Q 2 2 4 5 3\n"
            "E2L 3 5 6 1\n"
            "E2L 4 6 1 1\n");
}

struct RoundTripCase {
  const char *name;
  Geometry geometry;
};

class TwoDmRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(TwoDmRoundTrip, LoadsBackEqual) {
  TempDir dir;
  const Geometry &original = GetParam().geometry;
  OwnedMesh mesh(create(original));
  std::string file = dir.path("round.2dm");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);

  OwnedMesh loaded(MDAL_LoadMesh(("2DM:\"" + file + "\"").c_str()));
  ASSERT_NE(loaded.get(), nullptr) << MDAL_LastStatus();
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  Geometry back = read(loaded.get());
  expectSameCoordinates(back.xyz, original.xyz);
  EXPECT_EQ(back.faceSizes, original.faceSizes);
  EXPECT_EQ(back.faceIndices, original.faceIndices);
  EXPECT_EQ(back.edgeStart, original.edgeStart);
  EXPECT_EQ(back.edgeEnd, original.edgeEnd);
  // Nodes 1..N and faces 1..F read back as the mesh's own numbering; edges numbered on after the
  // faces read back as native edge ids, as in MDAL.
  bool edgesAfterFaces = !original.faceSizes.empty() && !original.edgeStart.empty();
  EXPECT_EQ(MDAL_M_datasetGroupCount(loaded.get()), edgesAfterFaces ? 2 : 1);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Meshes, TwoDmRoundTrip,
    testing::Values(
        RoundTripCase{"Triangles", {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {3, 3}, {0, 1, 2, 1, 3, 2}, {}, {}}},
        RoundTripCase{"SixNodeTriangleBesideQuadsAndEdges",
                      {{0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 0, 2, 0},
                       {6, 4, 3},
                       {0, 1, 2, 5, 4, 3, 3, 4, 5, 6, 0, 4, 6},
                       {0, 6},
                       {6, 2}}},
        RoundTripCase{"CoordinatesNeedingAllDigits",
                      {{0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 4200000.123456789012, -6378137.000000001, 35.80400000000001,
                        1e-310, -1e300, 5e-324, -0.0, 1234.56789, std::nextafter(1.0, 2.0)},
                       {},
                       {},
                       {0},
                       {3}}},
        RoundTripCase{"NanAndInfiniteElevation", {{0, 0, kNaN, 1, 0, HUGE_VAL, 0, 1, -HUGE_VAL}, {3}, {0, 1, 2}, {}, {}}},
        RoundTripCase{"VerticesOnly", {{7, 8, 9}, {}, {}, {}, {}}}),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

class TwoDmUnwritableFaces : public testing::TestWithParam<int> {};

TEST_P(TwoDmUnwritableFaces, RefuseTheSaveAndKeepTheOldFile) {
  int size = GetParam();
  TempDir dir;
  Geometry g;
  for (int i = 0; i < 6; ++i) g.xyz.insert(g.xyz.end(), {double(i), double(i * i), 0});
  g.faceSizes = {3, size};
  g.faceIndices = {0, 1, 2};
  for (int i = 0; i < size; ++i) g.faceIndices.push_back(i);
  OwnedMesh mesh(create(g));
  ASSERT_EQ(MDAL_M_faceCount(mesh.get()), 2);
  std::string file = dir.path("old.2dm");
  std::ofstream(file) << "previous content\n";
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(contents(file), "previous content\n");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path("")) == std::filesystem::directory_iterator(), false);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("")), std::filesystem::directory_iterator()), 1)
      << "a temporary file was left behind";
}

// 2DM has no element of 1, 2 or 5 nodes.
INSTANTIATE_TEST_SUITE_P(Sizes, TwoDmUnwritableFaces, testing::Values(1, 2, 5));

TEST(TwoDmWriter, UnwritableTargetRecordsFailToWriteToDisk) {
  TempDir dir;
  OwnedMesh mesh(create({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2}, {}, {}}));
  MDAL_SaveMesh(mesh.get(), dir.path("missing/dir/out.2dm").c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), Err_FailToWriteToDisk);
}

TEST(TwoDmWriter, ReplacesAnExistingFileAndLeavesTheMeshUnchanged) {
  TempDir dir;
  std::string file = dir.path("mesh.2dm");
  std::ofstream(file) << "MESH2D\nND 1 9 9 9\n";
  OwnedMesh mesh(create({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2}, {}, {}}));
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  EXPECT_EQ(contents(file), "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3\n");
  EXPECT_STREQ(MDAL_M_driverName(mesh.get()), "2DM");
  EXPECT_EQ(MDAL_M_vertexCount(mesh.get()), 3);
}

TEST(TwoDmWriter, LoadedFileWithGapsWritesRenumbered) {
  TempDir dir;
  std::string source = dir.path("gaps.2dm");
  std::ofstream(source) << "MESH2D\nND 5 0 0 1\nND 9 1 0 2\nND 12 0 1 3\nE3T 7 12 9 5 3 4.5\n";
  OwnedMesh mesh(MDAL_LoadMesh(source.c_str()));
  ASSERT_NE(mesh.get(), nullptr);
  std::string file = dir.path("renumbered.2dm");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "2DM");
  EXPECT_EQ(contents(file), "MESH2D\nND 1 0 0 1\nND 2 1 0 2\nND 3 0 1 3\nE3T 1 3 2 1\n");
}

}  // namespace
