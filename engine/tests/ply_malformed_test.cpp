// Broken PLY files: each is refused with a status, never a crash, a hang or a wild read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "mdal.h"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

using zorvane_test::TempDir;

// Loads through the PLY driver; returns the status and whether a mesh came back.
MDAL_Status loadStatus(const std::string &path, bool &loaded, const char *driver = "PLY:") {
  // Clears what an earlier load left behind, so that the status read below belongs to this load.
  MDAL_ResetStatus();
  // The path is quoted in either case: the default driver gives PLY:"path", an empty one only
  // "path", which leaves the choice of driver to the library.
  MDAL_MeshH mesh = MDAL_LoadMesh((std::string(driver) + "\"" + path + "\"").c_str());
  // Taken before the mesh is closed, so that nothing the closing does can stand in for the result
  // of the load. The close is reached after a failed load too, with a null handle.
  const MDAL_Status status = MDAL_LastStatus();
  loaded = mesh != nullptr;
  MDAL_CloseMesh(mesh);
  return status;
}

// Ends in a newline and leaves out end_header, so a case can append further elements, or further
// properties, which then belong to the vertex element.
const std::string kVertexHeader = "element vertex 3\nproperty double x\nproperty double y\nproperty double z\n";
// The ASCII body that matches kVertexHeader: three lines of three values, which makes 0 to 2 the
// valid vertex indices.
const std::string kVertices = "0 0 0\n1 0 0\n0 1 0\n";

// One broken file and the status it must give. `name` serves both as the file's name and as the
// test's name, so it must be unique within the list and keep to letters, digits and underscores,
// as GoogleTest requires.
struct MalformedCase {
  const char *name;
  std::string content;
  MDAL_Status status;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct. It has to stay in the namespace of MalformedCase to be found.
std::ostream &operator<<(std::ostream &out, const MalformedCase &c) { return out << c.name; }

class PlyMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

// Loads the same file twice, first with the PLY driver named and then without. Only the first load
// can tell one kind of damage from another, so the status in the case applies to that one alone.
TEST_P(PlyMalformedTest, IsRefusedWithItsStatus) {
  const MalformedCase &c = GetParam();
  const TempDir dir;
  const std::string path = dir.write(std::string(c.name) + ".ply", c.content);
  // Starts as the wrong answer, so the expectation below holds only if loadStatus has really
  // reported that no mesh came back.
  bool loaded = true;
  EXPECT_EQ(loadStatus(path, loaded), c.status);
  EXPECT_FALSE(loaded);
  // Without the driver in the URI every failure reads as an unknown format.
  EXPECT_EQ(loadStatus(path, loaded, ""), Err_UnknownFormat);
  EXPECT_FALSE(loaded);
}

// Goes after kVertexHeader and, like it, leaves end_header to the case. In a binary body the list
// length is a single byte, followed by four bytes for each index.
const std::string kFace = "element face 1\nproperty list uchar int vertex_indices\n";

// Damage in the body under a readable header gives Err_InvalidData; damage in the header gives
// either status, depending on the line. Some sizes are chosen with care. 4294967297 is 2^32 + 1,
// which cut to 32 bits would pass for vertex 1. Three binary vertices take 3 * 3 * 8 = 72 bytes,
// so 50 end inside the third. In the last case the 72 bytes are complete, and the length byte 0xff
// then asks for 255 * 4 = 1020 bytes where 12 are left.
INSTANTIATE_TEST_SUITE_P(
    Files, PlyMalformedTest,
    ::testing::Values(
        MalformedCase{"first_line_not_ply", "plyx\nformat ascii 1.0\n" + kVertexHeader + "end_header\n" + kVertices,
                      Err_UnknownFormat},
        MalformedCase{"unsupported_format", "ply\nformat ascii 2.0\n" + kVertexHeader + "end_header\n" + kVertices,
                      Err_UnknownFormat},
        MalformedCase{"element_without_count", "ply\nformat ascii 1.0\nelement vertex\nend_header\n", Err_InvalidData},
        MalformedCase{"element_negative_count",
                      "ply\nformat ascii 1.0\nelement vertex -3\nproperty double x\nend_header\n", Err_InvalidData},
        MalformedCase{"element_count_not_a_number", "ply\nformat ascii 1.0\nelement vertex 3x\nend_header\n",
                      Err_InvalidData},
        MalformedCase{"property_too_few_tokens",
                      "ply\nformat ascii 1.0\nelement vertex 1\nproperty double\nend_header\n0\n", Err_InvalidData},
        MalformedCase{"property_before_element",
                      "ply\nformat ascii 1.0\nproperty double x\n" + kVertexHeader + "end_header\n" + kVertices,
                      Err_InvalidData},
        MalformedCase{"unknown_property_type",
                      "ply\nformat ascii 1.0\nelement vertex 1\nproperty int64 x\nend_header\n0\n", Err_UnknownFormat},
        MalformedCase{"unknown_list_count_type",
                      "ply\nformat ascii 1.0\n" + kVertexHeader +
                          "element face 1\nproperty list long int vertex_indices\nend_header\n" + kVertices +
                          "3 0 1 2\n",
                      Err_UnknownFormat},
        MalformedCase{"missing_end_header", "ply\nformat ascii 1.0\n" + kVertexHeader, Err_UnknownFormat},
        MalformedCase{"blank_header_line", "ply\nformat ascii 1.0\n\n" + kVertexHeader + "end_header\n" + kVertices,
                      Err_UnknownFormat},
        MalformedCase{"overlong_header_line",
                      "ply\nformat ascii 1.0\ncomment " + std::string(size_t{5} << 20, 'x') + "\n" + kVertexHeader +
                          "end_header\n" + kVertices,
                      Err_UnknownFormat},
        MalformedCase{"no_element", "ply\nformat ascii 1.0\ncomment empty\nend_header\n", Err_UnknownFormat},
        MalformedCase{"unknown_keyword", "ply\nformat ascii 1.0\nelemnt vertex 3\nend_header\n", Err_UnknownFormat},
        MalformedCase{
            "duplicate_vertex_element",
            "ply\nformat ascii 1.0\n" + kVertexHeader + kVertexHeader + "end_header\n" + kVertices + kVertices,
            Err_UnknownFormat},
        MalformedCase{"too_few_values", "ply\nformat ascii 1.0\n" + kVertexHeader + "end_header\n0 0 0\n1 0\n0 1 0\n",
                      Err_InvalidData},
        MalformedCase{"fewer_lines_than_counted",
                      "ply\nformat ascii 1.0\n" + kVertexHeader + "end_header\n0 0 0\n1 0 0\n", Err_InvalidData},
        MalformedCase{"count_far_beyond_the_file",
                      "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty double x\nend_header\n1\n",
                      Err_InvalidData},
        MalformedCase{"list_shorter_than_its_count",
                      "ply\nformat ascii 1.0\n" + kVertexHeader + kFace + "end_header\n" + kVertices + "3 0 1\n",
                      Err_InvalidData},
        MalformedCase{"negative_list_count",
                      "ply\nformat ascii 1.0\n" + kVertexHeader + kFace + "end_header\n" + kVertices + "-3 0 1 2\n",
                      Err_InvalidData},
        MalformedCase{"face_index_past_the_vertices",
                      "ply\nformat ascii 1.0\n" + kVertexHeader + kFace + "end_header\n" + kVertices + "3 0 1 3\n",
                      Err_InvalidData},
        MalformedCase{"negative_face_index",
                      "ply\nformat ascii 1.0\n" + kVertexHeader + kFace + "end_header\n" + kVertices + "3 0 -1 2\n",
                      Err_InvalidData},
        MalformedCase{
            "face_index_beyond_int",
            "ply\nformat ascii 1.0\n" + kVertexHeader + kFace + "end_header\n" + kVertices + "3 0 1 4294967297\n",
            Err_InvalidData},
        MalformedCase{"edge_index_past_the_vertices",
                      "ply\nformat ascii 1.0\n" + kVertexHeader +
                          "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n" + kVertices +
                          "0 7\n",
                      Err_InvalidData},
        MalformedCase{"vertex_indices_not_a_list",
                      "ply\nformat ascii 1.0\n" + kVertexHeader +
                          "element face 1\nproperty int vertex_indices\nend_header\n" + kVertices + "0\n",
                      Err_InvalidData},
        MalformedCase{"binary_truncated_vertices",
                      "ply\nformat binary_little_endian 1.0\n" + kVertexHeader + "end_header\n" + std::string(50, '\0'),
                      Err_InvalidData},
        MalformedCase{"binary_list_count_past_the_end",
                      "ply\nformat binary_little_endian 1.0\n" + kVertexHeader + kFace + "end_header\n" +
                          std::string(72, '\0') + "\xff" + std::string(12, '\0'),
                      Err_InvalidData}),
    [](const ::testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.name); });

// Every prefix of a valid binary file is either the whole file or refused: truncation anywhere
// (header, coordinates, list counts, list values) must never read past the data.
TEST(PlyTruncationTest, EveryPrefixOfABinaryFileIsHandled) {
  std::string body;
  // Appends the bytes as they lie in memory. The header declares them little-endian, so the test
  // relies on a host of that byte order.
  auto put = [&body](const void *data, size_t size) { body.append(static_cast<const char *>(data), size); };
  for (int v = 0; v < 3; ++v) {
    const double xyz[3] = {static_cast<double>(v), static_cast<double>(v * v), 1.0};
    put(xyz, sizeof(xyz));
    // A list inside the vertex record means its size cannot be known from the header alone. Here
    // each record has 24 bytes of coordinates, 2 of list length and 8 of floats, 34 in all.
    const uint16_t two = 2;
    const float pair[2] = {1.5f, -2.5f};
    put(&two, 2);
    put(pair, sizeof(pair));
  }
  // The face adds 4 + 12 = 16 bytes, which brings the body to 3 * 34 + 16 = 118. The indices name
  // the three vertices above, so the complete file is valid.
  const uint32_t three = 3, indices[3] = {0, 1, 2};
  put(&three, 4);
  put(indices, sizeof(indices));
  // The `flow` line comes straight after kVertexHeader and so extends the vertex element. The
  // order of the properties must match the order in which the loop above writes them.
  const std::string file = "ply\nformat binary_little_endian 1.0\n" + kVertexHeader +
                           "property list ushort float flow\n"
                           "element face 1\nproperty list uint uint vertex_indices\nend_header\n" +
                           body;
  const TempDir dir;
  // Runs from the empty file up to and including the full length. The last round shows that the
  // file itself loads; without it, a mistake in building the file would make every refusal
  // meaningless.
  for (size_t length = 0; length <= file.size(); ++length) {
    const std::string path = dir.write("prefix.ply", file.substr(0, length));
    bool loaded = false;
    const MDAL_Status status = loadStatus(path, loaded);
    if (length == file.size()) {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(status, None);
    } else {
      EXPECT_FALSE(loaded) << "prefix of " << length << " bytes";
      // Which status comes back depends on where the cut falls: a header without its end is an
      // unknown format, a body that stops early is invalid data. So only the absence of success is
      // checked.
      EXPECT_NE(status, None) << "prefix of " << length << " bytes";
    }
  }
}

// A path with nothing behind it has a status of its own, while a directory, which does exist, is
// refused as an unknown format. The system's temporary directory serves as one that is sure to be
// there.
TEST(PlyMalformedFileTest, MissingFileAndDirectoryAreRefused) {
  const TempDir dir;
  bool loaded = true;
  EXPECT_EQ(loadStatus(dir.file("does_not_exist.ply"), loaded), Err_FileNotFound);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loadStatus(fs::temp_directory_path().string(), loaded), Err_UnknownFormat);
  EXPECT_FALSE(loaded);
}

}  // namespace
