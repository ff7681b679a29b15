// Binary vertex records of a fixed size are decoded a batch at a time, property after property,
// x, y, z of one type together: whatever the types, the byte order and the properties around the
// coordinates, every vertex and every property value comes back as written, across batches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::LoadedMesh;
using zorvane_test::TempDir;

struct VertexLayout {
  const char *name;
  const char *coordinateType;  // "float", "double" or "short"
  const char *order;           // the coordinate properties in file order, e.g. "xyz"
  bool bigEndian;
};

template <typename T>
void put(std::string &out, T value, bool bigEndian) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if (bigEndian)
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  out.append(bytes, sizeof(T));
}

// Vertex i: x = i, y = -i / 2, z = i % 100, all exact in every coordinate type used here.
double coordinate(int vertex, char axis) { return axis == 'x' ? vertex : axis == 'y' ? -(vertex / 2) : vertex % 100; }

// A colour byte before the coordinates and an id after them; more vertices than one batch holds.
constexpr int kVertices = 12000;

std::string vertexFile(const VertexLayout &layout) {
  std::string file = std::string("ply\nformat ") + (layout.bigEndian ? "binary_big_endian" : "binary_little_endian") +
                     " 1.0\nelement vertex " + std::to_string(kVertices) + "\nproperty uchar red\n";
  for (const char *axis = layout.order; *axis; ++axis)
    file += std::string("property ") + layout.coordinateType + " " + *axis + "\n";
  file += "property int id\nend_header\n";
  const std::string type = layout.coordinateType;
  for (int i = 0; i < kVertices; ++i) {
    put<uint8_t>(file, static_cast<uint8_t>(i % 251), layout.bigEndian);
    for (const char *axis = layout.order; *axis; ++axis) {
      const double value = coordinate(i, *axis);
      if (type == "float")
        put(file, static_cast<float>(value), layout.bigEndian);
      else if (type == "double")
        put(file, value, layout.bigEndian);
      else
        put(file, static_cast<int16_t>(value), layout.bigEndian);
    }
    put<int32_t>(file, -7 * i, layout.bigEndian);
  }
  return file;
}

class PlyBinaryVertexLayoutTest : public ::testing::TestWithParam<VertexLayout> {};

TEST_P(PlyBinaryVertexLayoutTest, EveryValueComesBackAsWritten) {
  const VertexLayout &layout = GetParam();
  const TempDir dir;
  const std::string path = dir.write("vertices.ply", vertexFile(layout));
  MDAL_ResetStatus();
  LoadedMesh mesh("PLY:\"" + path + "\"");
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, None);
  const std::vector<double> xyz = zorvane_test::readGeometry(mesh.handle).xyz;
  ASSERT_EQ(xyz.size(), 3u * kVertices);
  std::vector<double> red, id;
  for (int i = 0; i < kVertices; ++i) {
    for (int axis = 0; axis < 3; ++axis)
      ASSERT_EQ(xyz[3 * i + axis], coordinate(i, "xyz"[axis])) << "vertex " << i << " axis " << axis;
    red.push_back(i % 251);
    id.push_back(-7.0 * i);
  }
  EXPECT_EQ(zorvane_test::valuesOf(MDAL_G_dataset(zorvane_test::groupNamed(mesh.handle, "red"), 0)), red);
  EXPECT_EQ(zorvane_test::valuesOf(MDAL_G_dataset(zorvane_test::groupNamed(mesh.handle, "id"), 0)), id);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlyBinaryVertexLayoutTest,
                         ::testing::Values(VertexLayout{"float_xyz_little", "float", "xyz", false},
                                           VertexLayout{"float_xyz_big", "float", "xyz", true},
                                           VertexLayout{"double_xyz_big", "double", "xyz", true},
                                           VertexLayout{"short_xyz_little", "short", "xyz", false},
                                           // Not a run of x, y, z: each coordinate on its own.
                                           VertexLayout{"float_yxz_little", "float", "yxz", false},
                                           VertexLayout{"double_xzy_big", "double", "xzy", true}),
                         [](const ::testing::TestParamInfo<VertexLayout> &info) {
                           return zorvane_test::caseName(info.index, info.param.name);
                         });

// A file cut inside the vertex records, in a later batch, is refused.
TEST(PlyBinaryVerticesTest, AFileCutInsideTheVerticesIsRefused) {
  const std::string file = vertexFile({"float_xyz_little", "float", "xyz", false});
  const TempDir dir;
  const std::string path = dir.write("cut.ply", file.substr(0, file.size() - 100));
  MDAL_ResetStatus();
  LoadedMesh mesh("PLY:\"" + path + "\"");
  EXPECT_EQ(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, Err_InvalidData);
}

}  // namespace
