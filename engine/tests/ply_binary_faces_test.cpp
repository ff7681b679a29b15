// Binary face lists take a fast path (read in windows straight into the index array, then runs of
// triangles compacted in one loop, other faces one by one; the index array, sized for triangles,
// grown when longer faces need more): whatever the mix, the faces come back as written, what
// follows them is read as it should, and a cut file or an index that names no vertex still
// refuses the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::Geometry;
using zorvane_test::LoadedMesh;
using zorvane_test::TempDir;

template <typename T>
void put(std::string &out, T value, bool bigEndian = false) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if (bigEndian) std::reverse(bytes, bytes + sizeof(T));
  out.append(bytes, sizeof(T));
}

// A binary PLY (little-endian unless asked) of `vertices` vertices on a line and the given
// faces, list lengths stored as `Count`, then `edges` edges (vertex i to i + 1).
template <typename Count>
std::string binaryPly(int vertices, const std::vector<std::vector<int32_t>> &faces, const char *countType,
                      int edges = 0, bool bigEndian = false) {
  std::string file =
      std::string("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
      " 1.0\nelement vertex " + std::to_string(vertices) +
      "\nproperty double x\nproperty double y\nproperty double z\nelement face " + std::to_string(faces.size()) +
      "\nproperty list " + countType + " int vertex_indices\n" +
      (edges > 0 ? "element edge " + std::to_string(edges) + "\nproperty int vertex1\nproperty int vertex2\n" : "") +
      "end_header\n";
  for (int i = 0; i < vertices; ++i) {
    put(file, static_cast<double>(i), bigEndian);
    put(file, 0.0, bigEndian);
    put(file, 1.0, bigEndian);
  }
  for (const std::vector<int32_t> &face : faces) {
    put(file, static_cast<Count>(face.size()), bigEndian);
    for (int32_t index : face) put(file, index, bigEndian);
  }
  for (int32_t i = 0; i < edges; ++i) {
    put(file, i, bigEndian);
    put(file, i + 1, bigEndian);
  }
  return file;
}

// Long runs of triangles broken by quads, short faces (0 to 2 vertices) and, when the count type
// can say so, a face longer than all the triangles together, which outgrows the index array;
// more faces than one window of the input holds.
std::vector<std::vector<int32_t>> mixedFaces(int vertices, bool longFaces) {
  std::vector<std::vector<int32_t>> faces;
  for (int i = 0; i < 9000; ++i) {
    const int a = i % (vertices - 4);
    if (i % 997 == 0)
      faces.push_back({a, a + 1, a + 2, a + 3});
    else if (i % 1999 == 0)
      faces.push_back({});
    else if (i % 2999 == 0)
      faces.push_back({a, a + 1});
    else if (i % 3001 == 0)
      faces.push_back({a});
    else
      faces.push_back({a, a + 1, a + 2});
    if (longFaces && i == 5000) {
      std::vector<int32_t> ring(20000);
      for (int k = 0; k < 20000; ++k) ring[k] = k % vertices;
      faces.push_back(ring);
    }
  }
  return faces;
}

Geometry expectedGeometry(const std::vector<std::vector<int32_t>> &faces) {
  Geometry g;
  for (const std::vector<int32_t> &face : faces) {
    g.faceSizes.push_back(static_cast<int>(face.size()));
    g.faceIndices.insert(g.faceIndices.end(), face.begin(), face.end());
  }
  return g;
}

void expectFacesRoundTrip(const std::string &file, const std::vector<std::vector<int32_t>> &faces) {
  const TempDir dir;
  const std::string path = dir.write("faces.ply", file);
  MDAL_ResetStatus();
  LoadedMesh mesh("PLY:\"" + path + "\"");
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, None);
  const Geometry read = zorvane_test::readGeometry(mesh.handle, 1024);
  const Geometry expected = expectedGeometry(faces);
  EXPECT_EQ(read.faceSizes, expected.faceSizes);
  EXPECT_EQ(read.faceIndices, expected.faceIndices);
}

TEST(PlyBinaryFacesTest, MixedFacesWithByteCountsComeBackAsWritten) {
  const auto faces = mixedFaces(30000, false);
  expectFacesRoundTrip(binaryPly<uint8_t>(30000, faces, "uchar"), faces);
}

TEST(PlyBinaryFacesTest, FacesThatOutgrowTheIndexArrayComeBackAsWritten) {
  const auto faces = mixedFaces(30000, true);
  expectFacesRoundTrip(binaryPly<uint32_t>(30000, faces, "uint"), faces);
  expectFacesRoundTrip(binaryPly<int16_t>(30000, faces, "short"), faces);
}

// The other byte order takes the same path, each length and index swapped on the way.
TEST(PlyBinaryFacesTest, BigEndianFacesComeBackAsWritten) {
  const auto faces = mixedFaces(30000, false), withLongFace = mixedFaces(30000, true);
  expectFacesRoundTrip(binaryPly<uint8_t>(30000, faces, "uchar", 0, true), faces);
  expectFacesRoundTrip(binaryPly<uint32_t>(30000, withLongFace, "uint", 0, true), withLongFace);
}

// The faces are read in windows straight into the index array: the bytes read past the last face
// are the next element's, and must reach it.
TEST(PlyBinaryFacesTest, AnElementAfterTheFacesGetsItsBytes) {
  const auto faces = mixedFaces(30000, false);
  const TempDir dir;
  const std::string path = dir.write("edges.ply", binaryPly<uint8_t>(30000, faces, "uchar", 5));
  MDAL_ResetStatus();
  LoadedMesh mesh("PLY:\"" + path + "\"");
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, None);
  const Geometry read = zorvane_test::readGeometry(mesh.handle, 1024);
  EXPECT_EQ(read.faceIndices, expectedGeometry(faces).faceIndices);
  EXPECT_EQ(read.edgeStart, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(read.edgeEnd, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A file cut inside the faces (in a run of triangles, inside the face longer than a window, in a
// list length) is refused, however the cut falls against the windows.
TEST(PlyBinaryFacesTest, AFileCutInsideTheFacesIsRefused) {
  const auto faces = mixedFaces(30000, true);
  const std::string file = binaryPly<uint16_t>(30000, faces, "ushort");
  const size_t facesStart = file.find("end_header\n") + 11 + 30000 * 24;
  const TempDir dir;
  for (size_t cut : {facesStart + 1, facesStart + 70001, facesStart + 5000 * 14 + 2 + 4000, file.size() - 1}) {
    const std::string path = dir.write("cut.ply", file.substr(0, cut));
    MDAL_ResetStatus();
    LoadedMesh mesh("PLY:\"" + path + "\"");
    EXPECT_EQ(mesh.handle, nullptr) << "cut at " << cut;
    EXPECT_EQ(mesh.status, Err_InvalidData) << "cut at " << cut;
  }
}

// Faces with other properties take the general path, records measured before they are decoded:
// a list length past the end of the file refuses it at once, before anything is sized for it.
TEST(PlyBinaryFacesTest, AListLengthPastTheEndIsRefused) {
  std::string file =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty double x\nproperty double y\n"
      "property double z\nelement face 2\nproperty list uint int vertex_indices\nproperty uchar flag\nend_header\n";
  for (int i = 0; i < 9; ++i) put(file, static_cast<double>(i));
  put(file, uint32_t{3});
  for (int32_t index : {0, 1, 2}) put(file, index);
  put(file, uint8_t{7});
  put(file, uint32_t{1} << 30);
  file.append(64, '\0');
  const TempDir dir;
  const std::string path = dir.write("long.ply", file);
  MDAL_ResetStatus();
  LoadedMesh mesh("PLY:\"" + path + "\"");
  EXPECT_EQ(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, Err_InvalidData);
}

class PlyBinaryBadIndexTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(PlyBinaryBadIndexTest, AnIndexThatNamesNoVertexRefusesTheFile) {
  auto faces = mixedFaces(30000, false);
  faces[7777] = {1, GetParam(), 2};
  const TempDir dir;
  for (bool bigEndian : {false, true}) {
    const std::string path = dir.write("bad.ply", binaryPly<uint8_t>(30000, faces, "uchar", 0, bigEndian));
    MDAL_ResetStatus();
    LoadedMesh mesh("PLY:\"" + path + "\"");
    EXPECT_EQ(mesh.handle, nullptr) << (bigEndian ? "big-endian" : "little-endian");
    EXPECT_EQ(mesh.status, Err_InvalidData) << (bigEndian ? "big-endian" : "little-endian");
  }
}

INSTANTIATE_TEST_SUITE_P(Indices, PlyBinaryBadIndexTest, ::testing::Values(30000, -1, INT32_MAX),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                           return zorvane_test::caseName(info.index, std::to_string(info.param));
                         });

}  // namespace
