// The vertex, edge and face iterators: blocks, boundaries and the face iterator's stop rule.
#include <gtest/gtest.h>

#include <vector>

#include "api_test_support.hpp"
#include "core/mesh.hpp"

namespace {

using zorvane_test::LogRecorder;

// Built in the core so the face-vertex maximum can be set like a loader would.
std::unique_ptr<mdal::Mesh> meshWithVertices(size_t count) {
  auto mesh = std::make_unique<mdal::Mesh>("PLY");
  // The three axes grow at different rates, so swapped or shifted coordinates show up; vertex 5 is
  // (5, 10, 15).
  for (size_t i = 0; i < count; ++i) mesh->addVertex(double(i), double(2 * i), double(3 * i));
  return mesh;
}

// Uses consecutive vertices from seed on, wrapping at the vertex count: with 10 vertices, seed 8
// and size 4 give 8, 9, 0, 1. The mesh needs at least one vertex unless size is 0, or the
// remainder divides by zero.
void addFaceOfSize(mdal::Mesh &mesh, int size, int seed) {
  std::vector<int> vertices(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) vertices[static_cast<size_t>(i)] = (seed + i) % static_cast<int>(mesh.vertexCount());
  mesh.addFace(vertices.data(), size);
}

TEST(VertexIterator, BlocksAcrossThe1024Boundary) {
  auto mesh = meshWithVertices(2500);
  MDAL_MeshVertexIteratorH it = MDAL_M_vertexIterator(mesh.get());
  std::vector<double> block(3 * 1024);
  std::vector<int> returned;
  std::vector<double> all;
  // A return of 0 ends the walk; a short block does not have to be treated as the end.
  while (int n = MDAL_VI_next(it, 1024, block.data())) {
    returned.push_back(n);
    // Only the first 3 * n doubles belong to this call. In the last block n is 452, and the rest
    // of the buffer still holds values from the block before.
    all.insert(all.end(), block.begin(), block.begin() + 3 * n);
  }
  MDAL_VI_close(it);
  EXPECT_EQ(returned, (std::vector<int>{1024, 1024, 452}));
  EXPECT_EQ(all, mesh->coordinates);
}

// The order of the checks is visible here: first the count, then the iterator, then the buffer.
TEST(VertexIterator, ArgumentChecksAndLiveMesh) {
  auto mesh = meshWithVertices(2);
  MDAL_MeshVertexIteratorH it = MDAL_M_vertexIterator(mesh.get());
  double xyz[9];
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_VI_next(it, 0, xyz), 0);
  EXPECT_EQ(MDAL_VI_next(nullptr, 0, xyz), 0);
  EXPECT_EQ(MDAL_LastStatus(), None) << "a count below 1 is checked first and records nothing";
  EXPECT_EQ(MDAL_VI_next(nullptr, 3, xyz), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(log.lastMessage(), "Mesh Vertex Iterator is not valid (null)");
  EXPECT_EQ(MDAL_VI_next(it, 3, nullptr), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Coordinates pointer is not valid (null)");

  // The refused calls above did not move the iterator: this call and the next together return the
  // two original vertices and the added one.
  EXPECT_EQ(MDAL_VI_next(it, 1, xyz), 1);
  mesh->addVertex(7, 8, 9);  // appended after the iterator was made
  // Asks for 3 and gets the 2 that remain, so the end is taken from the mesh at call time and not
  // fixed when the iterator is made. The second vertex returned starts at xyz[3], which is the x
  // of the new one.
  EXPECT_EQ(MDAL_VI_next(it, 3, xyz), 2);
  EXPECT_EQ(xyz[3], 7);
  EXPECT_EQ(MDAL_VI_next(it, 3, xyz), 0);
  MDAL_VI_close(it);
  MDAL_VI_close(nullptr);
}

TEST(EdgeIterator, BlocksAndArgumentChecks) {
  auto mesh = meshWithVertices(3);
  // With three vertices the same three edges repeat 700 times; the block sizes 1024 + 1024 + 52
  // show that duplicates are kept.
  for (int i = 0; i < 2100; ++i) mesh->addEdge(i % 3, (i + 1) % 3);
  MDAL_MeshEdgeIteratorH it = MDAL_M_edgeIterator(mesh.get());
  std::vector<int> start(1024), end(1024);
  std::vector<int> returned;
  size_t seen = 0;
  while (int n = MDAL_EI_next(it, 1024, start.data(), end.data())) {
    returned.push_back(n);
    // seen runs on across blocks while i restarts, which ties each block entry to its place in the
    // mesh arrays.
    for (int i = 0; i < n; ++i, ++seen) {
      ASSERT_EQ(start[static_cast<size_t>(i)], mesh->edgeStart[seen]);
      ASSERT_EQ(end[static_cast<size_t>(i)], mesh->edgeEnd[seen]);
    }
  }
  EXPECT_EQ(returned, (std::vector<int>{1024, 1024, 52}));
  LogRecorder log(Error);
  // The iterator is already at its end, yet the null pointer is reported, so the buffers are
  // checked before the remaining edges.
  EXPECT_EQ(MDAL_EI_next(it, 4, nullptr, end.data()), 0);
  EXPECT_EQ(log.lastMessage(), "Start or End Vertex Index is not valid (null)");
  EXPECT_EQ(MDAL_EI_next(nullptr, 4, start.data(), end.data()), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(log.lastMessage(), "Mesh Edge Iterator is not valid (null)");
  MDAL_EI_close(it);
  MDAL_EI_close(nullptr);
}

// One face iterator call: the face sizes to build, the two buffer lengths to offer and the number
// of faces that must come back.
struct FaceProbe {
  std::vector<int> sizes;
  int offsetLength;
  int indexLength;
  int expectedFaces;
};

class FaceIteratorStopTest : public ::testing::TestWithParam<FaceProbe> {};

// Before each face the iterator wants a free offset slot and index room for the largest face of
// the mesh, not just for the face that comes next. A call can therefore stop although the next
// face would still fit.
TEST_P(FaceIteratorStopTest, StopsWhenEitherBufferIsFullJudgedByTheMeshMaximum) {
  const FaceProbe &probe = GetParam();
  auto mesh = meshWithVertices(10);
  for (size_t i = 0; i < probe.sizes.size(); ++i) addFaceOfSize(*mesh, probe.sizes[i], static_cast<int>(i));
  MDAL_MeshFaceIteratorH it = MDAL_M_faceIterator(mesh.get());
  // Canaries after both buffers catch any write past the lengths given.
  std::vector<int> offsets(static_cast<size_t>(probe.offsetLength) + 4, -7);
  // -7 can be neither an offset nor a vertex index, so a changed value past the length is a stray
  // write.
  std::vector<int> indices(static_cast<size_t>(probe.indexLength) + 4, -7);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_FI_next(it, probe.offsetLength, offsets.data(), probe.indexLength, indices.data()),
            probe.expectedFaces);
  // Stopping early is not an error. Even a call that returns 0 for lack of room leaves None, which
  // looks the same as the end of the faces.
  EXPECT_EQ(MDAL_LastStatus(), None);
  for (size_t i = static_cast<size_t>(probe.offsetLength); i < offsets.size(); ++i) EXPECT_EQ(offsets[i], -7);
  for (size_t i = static_cast<size_t>(probe.indexLength); i < indices.size(); ++i) EXPECT_EQ(indices[i], -7);
  MDAL_FI_close(it);
}

// With sizes 3, 3, 3, 4 the maximum is 4. Index length 8 stops after two faces, as 6 are used and
// 2 are left; length 10 still has 4 left there and takes a third; length 13 has 4 left after 9 and
// takes all four. Length 3 gives none, though the first triangle would fit. Empty faces use an
// offset slot but no index room, so 0, 0, 2 fits into 2 indices.
INSTANTIATE_TEST_SUITE_P(Probes, FaceIteratorStopTest,
                         ::testing::Values(FaceProbe{{3, 3, 3, 4}, 10, 7, 2}, FaceProbe{{3, 3, 3, 4}, 10, 8, 2},
                                           FaceProbe{{3, 3, 3, 4}, 10, 10, 3}, FaceProbe{{3, 3, 3, 4}, 10, 13, 4},
                                           FaceProbe{{3, 3, 3, 4}, 3, 100, 3}, FaceProbe{{3, 3, 3, 4}, 10, 3, 0},
                                           FaceProbe{{3, 3, 3, 4}, 1, 4, 1}, FaceProbe{{}, 4, 4, 0},
                                           FaceProbe{{0, 0, 2}, 10, 2, 3}),
                         [](const testing::TestParamInfo<FaceProbe> &info) {
                           return zorvane_test::caseName(
                               info.index, "offsets " + std::to_string(info.param.offsetLength) + " indices " +
                                               std::to_string(info.param.indexLength));
                         });

// An offset is the end of its face within the block of this call, and counting restarts with each
// call: sizes 3, 4, 3 give 3, 7, 10.
TEST(FaceIterator, OffsetsAreCumulativePerCallAndBlocksCoverAllFaces) {
  auto mesh = meshWithVertices(10);
  std::vector<int> sizes;
  for (int i = 0; i < 3000; ++i) sizes.push_back(3 + i % 2);
  for (size_t i = 0; i < sizes.size(); ++i) addFaceOfSize(*mesh, sizes[i], static_cast<int>(i));
  MDAL_MeshFaceIteratorH it = MDAL_M_faceIterator(mesh.get());
  // Four indices for each of the 1024 offset slots, with 4 the largest face, so the offsets run
  // out first and full blocks hold exactly 1024 faces.
  std::vector<int> offsets(1024), indices(4 * 1024);
  std::vector<int> allIndices, returned;
  size_t face = 0;
  while (int n = MDAL_FI_next(it, 1024, offsets.data(), 4 * 1024, indices.data())) {
    returned.push_back(n);
    int previous = 0;
    for (int i = 0; i < n; ++i, ++face) {
      ASSERT_EQ(offsets[static_cast<size_t>(i)] - previous, sizes[face]);
      previous = offsets[static_cast<size_t>(i)];
    }
    // After the loop previous is the last offset, which is the number of indices this call wrote.
    allIndices.insert(allIndices.end(), indices.begin(), indices.begin() + previous);
  }
  MDAL_FI_close(it);
  EXPECT_EQ(returned, (std::vector<int>{1024, 1024, 952}));
  EXPECT_EQ(allIndices, mesh->faceIndices);
}

// A caller that loops until 0 would end here with no face read and no progress, so the index
// buffer must hold at least the mesh maximum. The larger buffer then gets both faces, which shows
// that the failed attempts skipped nothing.
TEST(FaceIterator, IndexBufferBelowTheMaximumNeverProgresses) {
  auto mesh = meshWithVertices(10);
  addFaceOfSize(*mesh, 3, 0);
  addFaceOfSize(*mesh, 4, 0);
  MDAL_MeshFaceIteratorH it = MDAL_M_faceIterator(mesh.get());
  int offsets[4], indices[3];
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(MDAL_FI_next(it, 4, offsets, 3, indices), 0);
  int bigger[8];
  EXPECT_EQ(MDAL_FI_next(it, 4, offsets, 8, bigger), 2);
  MDAL_FI_close(it);
}

// The recorded maximum alone cannot protect the buffer, so the real face size is checked too. The
// first call writes the triangle and stops with 2 of 5 indices left, below the maximum of 3. The
// second passes that test with 5 free, but the face needs 6, so it returns 0 and stays in place
// until a buffer of 6 arrives.
TEST(FaceIterator, UnderstatedMaximumNeverWritesPastTheBuffer) {
  auto mesh = meshWithVertices(10);
  addFaceOfSize(*mesh, 3, 0);
  addFaceOfSize(*mesh, 6, 0);
  mesh->faceVerticesMaximumCount = 3;  // as a loader might record it
  MDAL_MeshFaceIteratorH it = MDAL_M_faceIterator(mesh.get());
  int offsets[4];
  std::vector<int> indices(5 + 4, -7);
  EXPECT_EQ(MDAL_FI_next(it, 4, offsets, 5, indices.data()), 1);
  EXPECT_EQ(MDAL_FI_next(it, 4, offsets, 5, indices.data()), 0);
  for (size_t i = 5; i < indices.size(); ++i) EXPECT_EQ(indices[i], -7);
  std::vector<int> enough(6);
  EXPECT_EQ(MDAL_FI_next(it, 4, offsets, 6, enough.data()), 1);
  // 6 and not 9: the triangle from the earlier call is not counted in.
  EXPECT_EQ(offsets[0], 6);
  MDAL_FI_close(it);
}

TEST(FaceIterator, ArgumentChecks) {
  auto mesh = meshWithVertices(3);
  addFaceOfSize(*mesh, 3, 0);
  MDAL_MeshFaceIteratorH it = MDAL_M_faceIterator(mesh.get());
  int offsets[1], indices[3];
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_FI_next(it, 0, offsets, 3, indices), 0);
  // Both the iterator and the index length are bad here; the length is tested first, so nothing is
  // recorded.
  EXPECT_EQ(MDAL_FI_next(nullptr, 1, offsets, 0, indices), 0);
  EXPECT_EQ(MDAL_LastStatus(), None);
  EXPECT_EQ(MDAL_FI_next(nullptr, 1, offsets, 3, indices), 0);
  EXPECT_EQ(log.lastMessage(), "Mesh Face Iterator is not valid (null)");
  EXPECT_EQ(MDAL_FI_next(it, 1, nullptr, 3, indices), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(MDAL_FI_next(it, 1, offsets, 3, indices), 1) << "a refused call does not advance";
  MDAL_FI_close(it);
  MDAL_FI_close(nullptr);
}

}  // namespace
