// The HDF5 mesh rows read a block per task: at every team size and block size the mesh comes out
// as one thread reading the whole dataset as one block makes it.
#include "drivers/common/hdf5_mesh_rows.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "hdf5_test_files.hpp"
#include "test_support.hpp"
#include "util/task_team.hpp"

namespace {

using mdal::BadFaceNumber;
using mdal::FaceNumbering;
using mdal::Mesh;
using mdal::TaskTeam;
using zorvane_test::TempDir;

constexpr size_t kRows = 60;

// Rows of `width` numbers counting from 0, some padded with -1 (and some too short for a face of
// three), at places that fall inside and across blocks of 7.
std::vector<int> faceRows(size_t width) {
  std::vector<int> numbers;
  for (size_t r = 0; r < kRows; ++r)
    for (size_t k = 0; k < width; ++k) {
      const bool padded = (r % 5 == 1 && k >= 3) || (r % 11 == 4 && k >= 2) || (r >= 30 && r < 38 && k >= 3);
      numbers.push_back(padded ? -1 : static_cast<int>((r * 3 + k * 7) % kRows));
    }
  return numbers;
}

struct Rows {
  std::shared_ptr<mdal::hdf5::File> file;
  mdal::hdf5::DataSet dataSet(const std::string &name) const { return *file->root().dataSet(name); }
};

Rows writeRows(const std::string &path) {
  std::vector<double> xy, xyz;
  std::vector<float> bed32;
  std::vector<double> bed64;
  for (size_t r = 0; r < kRows; ++r) {
    xy.insert(xy.end(), {r + 0.5, r * 2.0});
    xyz.insert(xyz.end(), {r + 0.25, r * 3.0, -1.0 * r});
    bed32.push_back(static_cast<float>(r) / 3.0f);
    bed64.push_back(r / 7.0);
  }
  std::vector<int> bad = faceRows(4);
  bad[4 * 45 + 2] = static_cast<int>(kRows);  // past the last vertex, in block 6 of 7 rows
  bad[4 * 52 + 1] = static_cast<int>(kRows) + 3;
  {
    zorvane_test::Hdf5Writer writer(path);
    writer.dataset<double>("xy", {kRows, 2}, xy)
        .dataset<double>("xyz", {kRows, 3}, xyz)
        .dataset<float>("bed32", {kRows}, bed32)
        .dataset<double>("bed64", {kRows}, bed64)
        .dataset<int>("faces4", {kRows, 4}, faceRows(4))
        .dataset<int>("faces8", {kRows, 8}, faceRows(8))
        .dataset<int>("full", {kRows, 3}, std::vector<int>(kRows * 3, 2))
        .dataset<int>("bad", {kRows, 4}, bad);
  }
  return Rows{mdal::hdf5::File::open(path)};
}

struct Outcome {
  bool read;
  std::optional<BadFaceNumber> bad;
};

// Reads `what` into a fresh mesh (its arrays not empty to start with, as for a second flow area).
Outcome readInto(Mesh &mesh, unsigned threads, size_t rowsPerBlock,
                 const std::function<bool(Mesh &, std::optional<BadFaceNumber> &, TaskTeam &, size_t)> &what) {
  mesh.addVertex(9, 9, 9);
  mesh.faceIndices.push_back(0);
  mesh.faceOffsets.push_back(1);
  TaskTeam team(threads);
  Outcome outcome;
  outcome.read = what(mesh, outcome.bad, team, rowsPerBlock);
  return outcome;
}

void expectSameAtEveryTeam(
    const std::function<bool(Mesh &, std::optional<BadFaceNumber> &, TaskTeam &, size_t)> &what) {
  Mesh reference("test");
  const Outcome expected = readInto(reference, 1, kRows, what);
  for (unsigned threads : {1u, 2u, 3u})
    for (size_t rowsPerBlock : {size_t{1}, size_t{7}, size_t{16}}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", rows per block " + std::to_string(rowsPerBlock));
      Mesh mesh("test");
      const Outcome got = readInto(mesh, threads, rowsPerBlock, what);
      EXPECT_EQ(got.read, expected.read);
      ASSERT_EQ(got.bad.has_value(), expected.bad.has_value());
      if (got.bad) {
        EXPECT_EQ(got.bad->row, expected.bad->row);
        EXPECT_EQ(got.bad->number, expected.bad->number);
      }
      EXPECT_EQ(std::vector<double>(mesh.coordinates.begin(), mesh.coordinates.end()),
                std::vector<double>(reference.coordinates.begin(), reference.coordinates.end()));
      EXPECT_EQ(std::vector<int>(mesh.faceIndices.begin(), mesh.faceIndices.end()),
                std::vector<int>(reference.faceIndices.begin(), reference.faceIndices.end()));
      EXPECT_EQ(std::vector<int>(mesh.faceOffsets.begin(), mesh.faceOffsets.end()),
                std::vector<int>(reference.faceOffsets.begin(), reference.faceOffsets.end()));
      EXPECT_EQ(mesh.faceVerticesMaximumCount, reference.faceVerticesMaximumCount);
    }
}

TEST(Hdf5MeshRows, VerticesAndBedReadTheSameAtEveryTeamSize) {
  TempDir dir;
  const Rows rows = writeRows(dir.file("rows.h5"));
  for (const char *name : {"xy", "xyz"}) {
    const size_t width = name[2] == 'z' ? 3 : 2;
    SCOPED_TRACE(name);
    expectSameAtEveryTeam([&](Mesh &mesh, std::optional<BadFaceNumber> &, TaskTeam &team, size_t block) {
      return mdal::appendVertexRows(rows.dataSet(name), kRows, width, mesh, team, block);
    });
  }
  Mesh first("test");
  TaskTeam one(1);
  ASSERT_TRUE(mdal::appendVertexRows(rows.dataSet("xy"), kRows, 2, first, one));
  EXPECT_EQ(first.coordinates[3 * 59], 59.5);
  EXPECT_EQ(first.coordinates[3 * 59 + 1], 118.0);
  EXPECT_EQ(first.coordinates[3 * 59 + 2], 0.0);
  // Bed elevations: float32 widened exactly, doubles as stored, after values already there.
  for (const char *name : {"bed32", "bed64"})
    for (unsigned threads : {1u, 2u, 3u}) {
      mdal::MeshArray<double> values{42.0};
      TaskTeam team(threads);
      ASSERT_TRUE(mdal::appendValueRows(rows.dataSet(name), values, team, 7));
      ASSERT_EQ(values.size(), kRows + 1);
      EXPECT_EQ(values[0], 42.0);
      EXPECT_EQ(values[60], name[3] == '3' ? double(59.0f / 3.0f) : 59 / 7.0);
    }
}

TEST(Hdf5MeshRows, FacesReadTheSameAtEveryTeamSize) {
  TempDir dir;
  const Rows rows = writeRows(dir.file("rows.h5"));
  // HEC-RAS numbering (from 0, every row a face) and XMDF's (from 1, rows of fewer than three left
  // out), over padded rows of four and of eight, full rows, and rows naming vertices out of range.
  const FaceNumbering hec{0, static_cast<int>(kRows) - 1, 1, 0};
  const FaceNumbering xmdf{1, static_cast<int>(kRows) - 1, 1, 3};
  for (const char *name : {"faces4", "faces8", "full", "bad"})
    for (const FaceNumbering &numbering : {hec, xmdf}) {
      SCOPED_TRACE(std::string(name) + (numbering.minimumSize ? " xmdf" : " hec"));
      expectSameAtEveryTeam([&](Mesh &mesh, std::optional<BadFaceNumber> &bad, TaskTeam &team, size_t block) {
        return mdal::appendFaceRows(rows.dataSet(name), numbering, mesh, bad, team, block);
      });
    }
  // The one-thread result itself: the padding dropped, the numbers shifted, the short rows left out.
  Mesh mesh("test");
  TaskTeam one(1);
  std::optional<BadFaceNumber> bad;
  ASSERT_TRUE(mdal::appendFaceRows(rows.dataSet("faces4"), xmdf, mesh, bad, one, 7));
  const std::vector<int> numbers = faceRows(4);
  std::vector<int> indices, offsets{0};
  for (size_t r = 0; r < kRows; ++r) {
    std::vector<int> face;
    for (size_t k = 0; k < 4; ++k)
      if (numbers[4 * r + k] >= 1) face.push_back(numbers[4 * r + k]);
    if (face.size() < 3) continue;
    indices.insert(indices.end(), face.begin(), face.end());
    offsets.push_back(static_cast<int>(indices.size()));
  }
  EXPECT_EQ(std::vector<int>(mesh.faceIndices.begin(), mesh.faceIndices.end()), indices);
  EXPECT_EQ(std::vector<int>(mesh.faceOffsets.begin(), mesh.faceOffsets.end()), offsets);
  // The first bad row in file order is the one reported, and no face is left appended.
  Mesh refused("test");
  ASSERT_FALSE(mdal::appendFaceRows(rows.dataSet("bad"), hec, refused, bad, one, 7));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->row, 45u);
  EXPECT_EQ(bad->number, static_cast<int>(kRows));
  EXPECT_EQ(refused.faceCount(), 0u);
}

}  // namespace
