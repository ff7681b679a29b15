// The geometry of a SELAFIN mesh stays in the file and is read when the iterators ask for it:
// blocks of any size, across the reader's windows, give what was written; a file cut short after
// the mesh was loaded gives a status; writers and other readers see the same mesh as before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::Geometry;
using zorvane_test::LoadedMesh;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;

// Triangles on a grid of more vertices and indices than one read window of the reader holds,
// with z = 0 (SELAFIN keeps no z).
Geometry triangleGrid() {
  // 150 * 150 = 22500 vertices and 149 * 149 * 2 = 44402 triangles, or 133206 indices. The extent
  // test repeats 149 as the last column and row, so change them together.
  constexpr int kSide = 150;
  Geometry g;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) g.xyz.insert(g.xyz.end(), {1000.5 + 0.25 * i, 2000.25 + 0.5 * j, 0.0});
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i) {
      // v is the cell's corner with the lowest column and row. Both triangles share the diagonal
      // from v to v + kSide + 1: cell 0 gives 0, 1, 151 and 0, 151, 150. The grid steps of 0.25
      // and 0.5 are exact in binary, which lets the tests compare coordinates with ==.
      const int v = j * kSide + i;
      g.faceIndices.insert(g.faceIndices.end(), {v, v + 1, v + kSide + 1, v, v + kSide + 1, v + kSide});
      g.faceSizes.insert(g.faceSizes.end(), {3, 3});
    }
  return g;
}

// The mesh is built in memory under the 2DM driver and only saved as SELAFIN. It is released on
// return, so what the tests see comes from the file.
std::string writeGrid(const TempDir &dir) {
  MeshPtr mesh = zorvane_test::createMesh("2DM", triangleGrid());
  const std::string file = dir.file("grid.slf");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "SELAFIN");
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  return file;
}

// `block` may exceed what is left, or the whole mesh: the buffer holds exactly the mesh's vertices
// and relies on the iterator never returning more than remain.
std::vector<double> verticesInBlocks(MDAL_MeshH mesh, int block) {
  std::vector<double> xyz(3 * static_cast<size_t>(MDAL_M_vertexCount(mesh)));
  MDAL_MeshVertexIteratorH it = MDAL_M_vertexIterator(mesh);
  size_t read = 0;
  while (int n = MDAL_VI_next(it, block, xyz.data() + 3 * read)) read += static_cast<size_t>(n);
  MDAL_VI_close(it);
  // A failed read also returns 0 and ends the loop, so this count separates a complete read from
  // one that stopped early.
  EXPECT_EQ(read, xyz.size() / 3);
  return xyz;
}

TEST(SelafinGeometry, IteratorsInBlocksOfAnySizeGiveTheWrittenMesh) {
  TempDir dir;
  const std::string file = writeGrid(dir);
  const Geometry expected = triangleGrid();
  LoadedMesh mesh(file);
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), static_cast<int>(expected.xyz.size() / 3));
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), static_cast<int>(expected.faceSizes.size()));
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.handle), 3);
  // The sizes run from single vertices, through 7, which does not divide 22500, to 1 << 20, which
  // asks for more than the mesh has.
  for (int block : {1, 7, 1000, 16385, 1 << 20}) EXPECT_EQ(verticesInBlocks(mesh.handle, block), expected.xyz);
  // Face blocks limited by the offsets buffer, then by an index buffer that is no multiple of 3.
  for (int facesPerCall : {1, 5, 999, 40000}) {
    // Even 40000 is below the 44402 faces, so no size here covers the mesh in one block.
    const Geometry g = zorvane_test::readGeometry(mesh.handle, facesPerCall);
    EXPECT_EQ(g.faceIndices, expected.faceIndices) << facesPerCall << " faces per call";
    EXPECT_EQ(g.faceSizes, expected.faceSizes);
  }
  std::vector<int> offsets(100), indices(3 * 7 + 2);
  MDAL_MeshFaceIteratorH faces = MDAL_M_faceIterator(mesh.handle);
  // Returning 0 for lack of room must not move the iterator: the next call still has to deliver
  // the mesh's first faces.
  EXPECT_EQ(MDAL_FI_next(faces, 100, offsets.data(), 2, indices.data()), 0);  // not one face fits
  // There is room for 100 offsets but only 23 indices, so 7 whole triangles fit in 21 and the last
  // 2 places stay unused.
  EXPECT_EQ(MDAL_FI_next(faces, 100, offsets.data(), static_cast<int>(indices.size()), indices.data()), 7);
  // An offset marks the end of its face in the index buffer, so the seventh is 7 * 3 = 21.
  EXPECT_EQ(offsets[6], 21);
  EXPECT_EQ(std::vector<int>(indices.begin(), indices.begin() + 21),
            std::vector<int>(expected.faceIndices.begin(), expected.faceIndices.begin() + 21));
  MDAL_FI_close(faces);

  double minX, maxX, minY, maxY;
  MDAL_M_extent(mesh.handle, &minX, &maxX, &minY, &maxY);
  EXPECT_EQ(minX, 1000.5);
  EXPECT_EQ(maxX, 1000.5 + 0.25 * 149);
  EXPECT_EQ(minY, 2000.25);
  EXPECT_EQ(maxY, 2000.25 + 0.5 * 149);
}

TEST(SelafinGeometry, IteratorsOnOneMeshAndOnAnotherFromThreeThreads) {
  TempDir dir;
  const std::string file = writeGrid(dir);
  const std::string copy = dir.write("copy.slf", zorvane_test::contentsOf(file));
  LoadedMesh mesh(file);
  ASSERT_NE(mesh.handle, nullptr);
  const Geometry expected = triangleGrid();
  // Each thread writes to its own result, and the results are read after the joins, so the test
  // adds no sharing beyond the mesh handle used by threads a and b.
  std::vector<double> first, second;
  Geometry other;
  std::thread a([&] { first = verticesInBlocks(mesh.handle, 333); });
  std::thread b([&] { second = verticesInBlocks(mesh.handle, 1024); });
  std::thread c([&] {
    LoadedMesh another(copy);
    // A failed load leaves `other` empty, and the comparisons after the joins then fail on the
    // main thread.
    if (another.handle != nullptr) other = zorvane_test::readGeometry(another.handle, 100);
  });
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(first, expected.xyz);
  EXPECT_EQ(second, expected.xyz);
  EXPECT_EQ(other.xyz, expected.xyz);
  EXPECT_EQ(other.faceIndices, expected.faceIndices);
}

TEST(SelafinGeometry, SavedToAnotherFormatAsTheMeshInMemoryIs) {
  TempDir dir;
  const std::string file = writeGrid(dir);
  // The reference has the same geometry but never passed through a SELAFIN file, so equal 2DM
  // bytes show that the sourced mesh saves the same.
  MeshPtr inMemory = zorvane_test::createMesh("2DM", triangleGrid());
  MDAL_SaveMesh(inMemory.get(), dir.file("memory.2dm").c_str(), "2DM");
  LoadedMesh sourced(file);
  ASSERT_NE(sourced.handle, nullptr);
  MDAL_SaveMesh(sourced.handle, dir.file("sourced.2dm").c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  EXPECT_EQ(zorvane_test::contentsOf(dir.file("sourced.2dm")), zorvane_test::contentsOf(dir.file("memory.2dm")));
  // Iterators read on after the mesh was brought into memory for the save.
  EXPECT_EQ(verticesInBlocks(sourced.handle, 1000), triangleGrid().xyz);
}

TEST(SelafinGeometry, AFileCutShortAfterLoadingGivesAStatus) {
  TempDir dir;
  const std::string file = writeGrid(dir);
  LoadedMesh mesh(file);
  ASSERT_NE(mesh.handle, nullptr);
  // The cut comes after the load, so the mesh already knows its counts while the data behind them
  // is gone; 200 bytes cannot hold 22500 vertices.
  ASSERT_EQ(::truncate(file.c_str(), 200), 0);

  std::vector<double> xyz(3 * 10);
  MDAL_MeshVertexIteratorH vertices = MDAL_M_vertexIterator(mesh.handle);
  // A count of 0 is also the normal end of iteration; the status is what marks it as a failure.
  EXPECT_EQ(MDAL_VI_next(vertices, 10, xyz.data()), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  MDAL_VI_close(vertices);

  std::vector<int> offsets(10), indices(30);
  // Clears the error left by the vertex read, which would otherwise satisfy the check after the
  // face read.
  MDAL_ResetStatus();
  MDAL_MeshFaceIteratorH faces = MDAL_M_faceIterator(mesh.handle);
  EXPECT_EQ(MDAL_FI_next(faces, 10, offsets.data(), 30, indices.data()), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  MDAL_FI_close(faces);

  // Starting from 0 proves that the NaN results were written by the call.
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  MDAL_ResetStatus();
  MDAL_M_extent(mesh.handle, &minX, &maxX, &minY, &maxY);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_TRUE(std::isnan(minX) && std::isnan(maxY));

  MDAL_SaveMesh(mesh.handle, dir.file("copy.2dm").c_str(), "2DM");
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  // A save that cannot read its source must not leave a partial target behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("copy.2dm")));
}

}  // namespace
