// Esri TIN folders written file by file: the kept triangles and their nodes, the heights as
// "Altitude", the CRS, and damaged folders refused with a status.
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

// Builds an Esri TIN folder out of big-endian byte strings, loads it through the MDAL C API and
// compares the mesh with hand-worked numbers. TinFiles starts as a valid TIN with one string per
// changeable file; a test alters those strings first and then calls writeInto, which puts them on
// disk as they are at that moment. The damage table takes the same path and expects a null handle
// with Err_UnknownFormat.
std::string bigEndian(const std::vector<int32_t> &values) {
  std::string bytes;
  for (int32_t v : values)
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xff);
  return bytes;
}

std::string bigEndianDoubles(const std::vector<double> &values) {
  std::string bytes;
  for (double v : values) {
    uint64_t raw;
    // Copies the bit pattern instead of converting the number: 1.0 gives 0x3FF0000000000000, whose
    // bytes the shifts emit from the highest down, whatever the byte order of the machine.
    std::memcpy(&raw, &v, 8);
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((raw >> shift) & 0xff);
  }
  return bytes;
}

std::string bigEndianFloats(const std::vector<float> &values) {
  std::vector<int32_t> raw;
  for (float v : values) {
    int32_t bits;
    // 1.5f has the bits 0x3FC00000, so bigEndian turns it into 3F C0 00 00.
    std::memcpy(&bits, &v, 4);
    raw.push_back(bits);
  }
  return bigEndian(raw);
}

// Five nodes (node 5 used only by the masked third triangle) and three triangles.
struct TinFiles {
  std::string xy = bigEndianDoubles({0, 0, 10, 0, 10, 10, 0, 10, 99, 99});
  std::string z = bigEndianFloats({1.5f, 2.5f, 3.5f, 4.5f, 9.0f});
  // Node numbers count from 1: the triple 1, 2, 3 comes out of the reader as the face 0, 1, 2.
  std::string triangles = bigEndian({1, 2, 3, 1, 3, 4, 3, 5, 4});
  // tmsk: a 100-byte header, then the mask record (count, unused, bits, words) at its end;
  // tmsx names its length in 16-bit words last.
  std::string mask = std::string(100, '\0') + bigEndian({1, 0, 3, 0b100});
  // Eight 16-bit words are 16 bytes, the four integers of the mask record, so the record begins at
  // byte 100 of the 116 in tmsk.
  std::string maskIndex = std::string(100, '\0') + bigEndian({8});
  std::string prj = "PROJCS[\"test\"]\r\nsecond line\n";

  std::string writeInto(const TempDir &dir) const {
    dir.write("tnz.adf", z);
    dir.write("tnod.adf", triangles);
    dir.write("thul.adf", bigEndian({1, 2, 3, 4}));
    dir.write("tmsk.adf", mask);
    dir.write("tmsx.adf", maskIndex);
    dir.write("prj.adf", prj);
    return dir.write("tnxy.adf", xy);
  }
};

TEST(EsriTinReader, ReadsTheKeptTrianglesTheirNodesHeightsAndCrs) {
  TempDir dir;
  const std::string file = TinFiles().writeInto(dir);
  LoadedMesh mesh(dir.file("thul.adf"));  // any file of the folder names the TIN
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_STREQ(MDAL_M_driverName(mesh.handle), "ESRI_TIN");
  EXPECT_STREQ(MDAL_M_projection(mesh.handle), "PROJCS[\"test\"]");
  const zorvane_test::Geometry g = zorvane_test::readGeometry(mesh.handle);
  // Only bit 2 of the mask is set, which drops the third triangle; node 5 at (99, 99) then has no
  // triangle left and goes too.
  EXPECT_EQ(g.xyz, (std::vector<double>{0, 0, 1.5, 10, 0, 2.5, 10, 10, 3.5, 0, 10, 4.5}));
  EXPECT_EQ(g.faceIndices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(zorvane_test::groupNames(mesh.handle), (std::vector<std::string>{"Altitude"}));
  EXPECT_EQ(zorvane_test::valuesOf(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 0), 0)),
            (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
}

TEST(EsriTinReader, WithoutMaskOrCrsEveryTriangleIsKept) {
  TempDir dir;
  TinFiles files;
  files.prj = "{B286C06B-0879-11D2-AACA-00C04FA33C20}";
  files.writeInto(dir);
  // writeInto always writes tmsk.adf, so the mask has to be deleted afterwards. All three
  // triangles then count, and node 5 stays as the fifth vertex.
  std::filesystem::remove(dir.file("tmsk.adf"));
  LoadedMesh mesh(dir.file("tnxy.adf"));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), 3);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), 5);
  EXPECT_STREQ(MDAL_M_projection(mesh.handle), "");
}

struct Damage {
  const char *label;
  void (*apply)(TinFiles &);
};

// Eight bytes of heights are two floats for five nodes; 77 bytes of coordinates are no multiple of
// the 16 a node takes; 1000 words would be 2000 bytes of a 116-byte tmsk.
const Damage kDamage[] = {
    {"node number past the nodes",
     [](TinFiles &f) {
       f.triangles = bigEndian({1, 2, 6});
     }},
    {"node number 0",
     [](TinFiles &f) {
       f.triangles = bigEndian({0, 2, 3});
     }},
    {"fewer heights than nodes", [](TinFiles &f) { f.z.resize(8); }},
    {"partial node record", [](TinFiles &f) { f.xy.resize(f.xy.size() - 3); }},
    {"mask record longer than tmsk", [](TinFiles &f) { f.maskIndex = bigEndian({1000}); }},
    {"mask bits beyond its words",
     [](TinFiles &f) {
       // 999 bits need 32 words of 32 bits, but the record announces one.
       f.mask = std::string(100, '\0') + bigEndian({1, 0, 999, 0});
     }},
    {"mask word count beyond the record",
     [](TinFiles &f) {
       // Read as unsigned, a count of -1 is 4294967295 words, where a single one follows.
       f.mask = std::string(100, '\0') + bigEndian({-1, 0, 3, 0});
     }},
};

class EsriTinDamagedFolders : public ::testing::TestWithParam<Damage> {};

TEST_P(EsriTinDamagedFolders, GiveAStatus) {
  TempDir dir;
  TinFiles files;
  GetParam().apply(files);
  const std::string file = files.writeInto(dir);
  LoadedMesh mesh("ESRI_TIN:\"" + file + "\"");
  EXPECT_EQ(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, Err_UnknownFormat);
}

INSTANTIATE_TEST_SUITE_P(Table, EsriTinDamagedFolders, ::testing::ValuesIn(kDamage),
                         [](const auto &info) { return zorvane_test::caseName(info.index, info.param.label); });

TEST(EsriTinReader, EveryTriangleMaskedGivesAnEmptyMesh) {
  TempDir dir;
  TinFiles files;
  // Bits 0 to 2 mask all three triangles. That is still a valid TIN, so the load gives a handle
  // and not a failure.
  files.mask = std::string(100, '\0') + bigEndian({1, 0, 3, 0b111});
  LoadedMesh mesh(files.writeInto(dir));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), 0);
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), 0);
}

TEST(EsriTinReader, AFolderWithoutTheTinFilesIsNotOne) {
  TempDir dir;
  dir.write("tnxy.adf", "x");
  EXPECT_EQ(LoadedMesh(dir.file("tnxy.adf")).handle, nullptr);
}

}  // namespace
