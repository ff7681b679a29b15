// Reading PLY files: what each encoding yields as mesh, groups and metadata.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

// Writes small PLY files, text or binary, opens them through the MDAL C API and checks the
// geometry, dataset groups, metadata and status that come back. A test passes header and body to
// write(), hands the resulting path to load(), and then inspects the mesh through helpers such as
// groupNamed() and values(). The fixture owns the meshes: load() records each non-null handle and
// TearDown() closes them, so tests must not close a mesh themselves or use its groups and datasets
// after the test ends. PlyBinaryCountTest inherits this fixture and adds parameters, while
// BinaryWriter builds its bodies in a chosen byte order.
class PlyReaderTest : public ::testing::Test {
 protected:
  // GoogleTest runs this before the members are destroyed, so the meshes are closed while dir_
  // still exists. It also runs after a failed ASSERT, which returns early from the test body.
  void TearDown() override {
    for (MDAL_MeshH mesh : meshes_) MDAL_CloseMesh(mesh);
  }

  std::string write(const std::string &name, const std::string &bytes) { return dir_.write(name, bytes); }
  MDAL_MeshH load(const std::string &path) {
    // The PLY: prefix names the driver and the quotes delimit the path, so the test exercises this
    // reader and not whichever driver would claim the file.
    MDAL_MeshH mesh = MDAL_LoadMesh(("PLY:\"" + path + "\"").c_str());
    // A failed load is returned as null but not recorded, so the caller has to check the handle
    // before using it.
    if (mesh) meshes_.push_back(mesh);
    return mesh;
  }

  zorvane_test::TempDir dir_;
  std::vector<MDAL_MeshH> meshes_;
};

using zorvane_test::groupNamed;
using zorvane_test::groupNames;

// Keys and values come from one shared string buffer: copy each before asking for the next.
std::map<std::string, std::string> metadataOf(MDAL_MeshH mesh) {
  std::map<std::string, std::string> metadata;
  for (int i = 0; i < MDAL_M_metadataCount(mesh); ++i) {
    const std::string key = MDAL_M_metadataKey(mesh, i);
    // The key was copied into a std::string on the line above, so fetching the value may overwrite
    // the shared buffer. Equal keys would collapse into one map entry here, so a test that cares
    // about duplicates must also check MDAL_M_metadataCount.
    metadata[key] = MDAL_M_metadataValue(mesh, i);
  }
  return metadata;
}

// Reads the whole of the group's first dataset, so the group must have at least one. The type must
// suit the data: the scalar default does not fit a vector group or one on volumes.
std::vector<double> values(MDAL_DatasetGroupH group, MDAL_DataType type = SCALAR_DOUBLE) {
  MDAL_DatasetH dataset = MDAL_G_dataset(group, 0);
  const int items = MDAL_D_valueCount(dataset);
  // Vectors arrive as interleaved x, y pairs. The API counts items, not doubles: 4 vertices with
  // 2D vectors need a buffer of 8 doubles, yet the call takes and returns 4.
  const int perItem = (type == VECTOR_2D_DOUBLE || type == VECTOR_2D_VOLUMES_DOUBLE) ? 2 : 1;
  std::vector<double> out(static_cast<size_t>(items * perItem));
  EXPECT_EQ(MDAL_D_data(dataset, 0, items, type, out.data()), items);
  return out;
}

// The vertical structure of a volume dataset: per face its level count and first volume, and
// the mesh's level values.
struct VerticalStructure {
  std::vector<int> levelCounts, firstVolumes;
  std::vector<double> levelValues;
};

// The levelValues argument is a count that the caller works out. A stack of n volumes has n + 1
// level values, so the total is volumes plus faces: 3 volumes on 2 faces give 5.
VerticalStructure verticalStructure(MDAL_DatasetH dataset, int faces, int levelValues) {
  // The parentheses make vectors of the given size filled with zeros, so the calls below have room
  // to write. The three initialisers follow the member order: level counts, first volumes, level
  // values.
  VerticalStructure structure{std::vector<int>(faces), std::vector<int>(faces), std::vector<double>(levelValues)};
  EXPECT_EQ(MDAL_D_data(dataset, 0, faces, VERTICAL_LEVEL_COUNT_INTEGER, structure.levelCounts.data()), faces);
  EXPECT_EQ(MDAL_D_data(dataset, 0, faces, FACE_INDEX_TO_VOLUME_INDEX_INTEGER, structure.firstVolumes.data()), faces);
  EXPECT_EQ(MDAL_D_data(dataset, 0, levelValues, VERTICAL_LEVEL_DOUBLE, structure.levelValues.data()), levelValues);
  return structure;
}

// size, indices..., size, indices...
std::vector<int> faceList(MDAL_MeshH mesh) { return zorvane_test::flatFaces(zorvane_test::readGeometry(mesh)); }

// The rows mix number forms on purpose of coverage: a tab as separator, a leading plus, exponents,
// nan and inf. A list is written as its length and then its items, so the first vertex row reads
// as x 0, y 0, z 1.5, class 1, then 2 flow values, 0.5 and -0.5. The edge row joins vertices 0 and
// 2 with width 7.
const char *kAsciiMesh =
    "ply\n"
    "format ascii 1.0\n"
    "comment made by hand\n"
    "comment author: someone\n"
    "comment author: ignored, the first one wins\n"
    "comment crs:  EPSG:32633  \n"
    "element vertex 4\n"
    "property double x\n"
    "property double y\n"
    "property float z\n"
    "property uchar class\n"
    "property list uchar float flow\n"
    "element face 2\n"
    "property list uchar int vertex_indices\n"
    "property double depth\n"
    "element edge 1\n"
    "property int vertex1\n"
    "property int vertex2\n"
    "property short width\n"
    "end_header\n"
    "0 0 1.5 1 2 0.5 -0.5\n"
    "10 0 +2.5 2 2 1e+2 -2e+2\n"
    "10\t10 nan 3 2 inf -inf\n"
    "0 10 4 4 2 1 2 7\n"
    "3 0 1 2 1.25\n"
    "3 0 2 3 -1e-3\n"
    "0 2 7\n";

TEST_F(PlyReaderTest, AsciiMeshGivesGeometryGroupsAndMetadata) {
  MDAL_MeshH mesh = load(write("a.ply", kAsciiMesh));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), None);
  EXPECT_EQ(MDAL_M_vertexCount(mesh), 4);
  EXPECT_EQ(MDAL_M_faceCount(mesh), 2);
  EXPECT_EQ(MDAL_M_edgeCount(mesh), 1);
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh), 3);
  EXPECT_EQ(faceList(mesh), (std::vector<int>{3, 0, 1, 2, 3, 0, 2, 3}));
  // The crs comment sets the projection and loses the spaces around its value, unlike the author
  // comment below, which keeps its leading space.
  EXPECT_STREQ(MDAL_M_projection(mesh), "EPSG:32633");

  // Five facts in the header leave three entries: comment1, author and format. The crs comment
  // goes to the projection and the second author is dropped because the key exists already. The
  // format entry comes last, hence index 2.
  ASSERT_EQ(MDAL_M_metadataCount(mesh), 3);
  EXPECT_STREQ(MDAL_M_metadataKey(mesh, 2), "format");
  EXPECT_STREQ(MDAL_M_metadataValue(mesh, 2), "ascii");
  std::map<std::string, std::string> metadata = metadataOf(mesh);
  // The format entry was checked by index above; removing it leaves just what the comments
  // produced.
  metadata.erase("format");
  EXPECT_EQ(metadata, (std::map<std::string, std::string>{{"comment1", "made by hand"}, {"author", " someone"}}));

  // x, y, the two edge ends and the face's vertex list are used up as geometry, and z turns into
  // Bed Elevation. The remaining properties each become a group, in vertex, face, edge order.
  EXPECT_EQ(groupNames(mesh), (std::vector<std::string>{"Bed Elevation", "class", "flow", "depth", "width"}));
  const std::vector<double> z = values(groupNamed(mesh, "Bed Elevation"));
  EXPECT_EQ(z[0], 1.5);
  EXPECT_EQ(z[1], 2.5);
  // NaN compares unequal to itself, so the elevations cannot be compared as one vector the way the
  // class values are.
  EXPECT_TRUE(std::isnan(z[2]));
  EXPECT_EQ(values(groupNamed(mesh, "class")), (std::vector<double>{1, 2, 3, 4}));

  MDAL_DatasetGroupH flow = groupNamed(mesh, "flow");
  // A list property with two items per row is read as a 2D vector, which is why flow must be
  // fetched with VECTOR_2D_DOUBLE.
  EXPECT_FALSE(MDAL_G_hasScalarData(flow));
  EXPECT_EQ(MDAL_G_dataLocation(flow), DataOnVertices);
  EXPECT_STREQ(MDAL_G_uri(flow), "flow");
  EXPECT_STREQ(MDAL_G_driverName(flow), "PLY");
  const double inf = HUGE_VAL;
  EXPECT_EQ(values(flow, VECTOR_2D_DOUBLE), (std::vector<double>{0.5, -0.5, 100, -200, inf, -inf, 1, 2}));

  MDAL_DatasetGroupH depth = groupNamed(mesh, "depth");
  EXPECT_EQ(MDAL_G_dataLocation(depth), DataOnFaces);
  EXPECT_EQ(values(depth), (std::vector<double>{1.25, -1e-3}));
  double minimum = 0, maximum = 0;
  MDAL_G_minimumMaximum(depth, &minimum, &maximum);
  EXPECT_EQ(minimum, -1e-3);
  EXPECT_EQ(maximum, 1.25);

  MDAL_DatasetGroupH width = groupNamed(mesh, "width");
  EXPECT_EQ(MDAL_G_dataLocation(width), DataOnEdges);
  EXPECT_EQ(values(width), (std::vector<double>{7}));
}

TEST_F(PlyReaderTest, ElementsMayComeInAnyOrderAndUnknownElementsAreSkipped) {
  // The face row comes before the vertices it refers to, so its indices 2 1 0 can only be resolved
  // once the whole file is read. The two material rows must still be parsed to be skipped,
  // including the second, whose list is empty; otherwise the vertex rows would start at the wrong
  // place.
  const std::string path = write("order.ply",
                                 "ply\nformat ascii 1.0\n"
                                 "element face 1\nproperty uchar m\nproperty list uchar uint vertex_indices\n"
                                 "element material 2\nproperty list uchar float shine\n"
                                 "element vertex 3\nproperty double elevation\nproperty double y\nproperty double x\n"
                                 "end_header\n"
                                 "9 3 2 1 0\n"
                                 "3 1 2 3\n0\n"
                                 "5 0 1\n6 0 2\n7 1 3\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(faceList(mesh), (std::vector<int>{3, 2, 1, 0}));
  // Group order is vertex, face, edge properties whatever the element order.
  EXPECT_EQ(groupNames(mesh), (std::vector<std::string>{"Bed Elevation", "elevation", "m"}));
  EXPECT_EQ(values(groupNamed(mesh, "elevation")), (std::vector<double>{5, 6, 7}));
  // No z property: elevations are 0.
  EXPECT_EQ(values(groupNamed(mesh, "Bed Elevation")), (std::vector<double>{0, 0, 0}));
  double minX, maxX, minY, maxY;
  MDAL_M_extent(mesh, &minX, &maxX, &minY, &maxY);
  // The vertex columns are declared as elevation, y, x, so the row "5 0 1" means x 1 and y 0.
  // Assigning coordinates by position instead of by name would give a different extent.
  EXPECT_EQ(minX, 1);
  EXPECT_EQ(maxX, 3);
  EXPECT_EQ(minY, 0);
  EXPECT_EQ(maxY, 1);
}

// Binary files are made here byte by byte, so every count type and both byte orders can be tried.
class BinaryWriter {
 public:
  // The flag is the byte order wanted in the file, whatever the order of the host.
  explicit BinaryWriter(bool bigEndian) : big_(bigEndian) {}
  template <typename T>
  BinaryWriter &put(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The bytes are reversed when the wanted order differs from the host's. On a little-endian
    // host the right side is true, so only big-endian output is swapped; on a big-endian host it
    // is false, so only little-endian output is.
    const bool swap = big_ == (std::endian::native == std::endian::little);
    for (size_t i = 0; i < sizeof(T); ++i) out += bytes[swap ? sizeof(T) - 1 - i : i];
    return *this;
  }
  // A list count in the named PLY type.
  BinaryWriter &count(const std::string &type, uint32_t n) {
    // The casts narrow without a check, so n must fit the named type: 200 fits uchar, but char
    // stops at 127.
    if (type == "uchar") return put<uint8_t>(static_cast<uint8_t>(n));
    if (type == "char") return put<int8_t>(static_cast<int8_t>(n));
    if (type == "ushort") return put<uint16_t>(static_cast<uint16_t>(n));
    if (type == "short") return put<int16_t>(static_cast<int16_t>(n));
    if (type == "int") return put<int32_t>(static_cast<int32_t>(n));
    if (type == "uint") return put<uint32_t>(n);
    // An unknown type name fails the test without stopping it, and no bytes are written for the
    // count.
    ADD_FAILURE() << type;
    return *this;
  }
  // The bytes written so far; the test appends them directly after the header.
  std::string out;

 private:
  bool big_;
};

// faceSize is also the number of vertices in the file, because the single face uses each vertex
// once.
struct CountTypeCase {
  const char *countType;
  bool bigEndian;
  uint32_t faceSize;
};

class PlyBinaryCountTest : public PlyReaderTest, public ::testing::WithParamInterface<CountTypeCase> {};

// One polygon of faceSize vertices, a vertex vector list and a face property after the list:
// the lengths must be read in their declared type and byte order, and the values after them
// must land where they belong.
TEST_P(PlyBinaryCountTest, ListLengthsAreReadInTheirDeclaredType) {
  const CountTypeCase &c = GetParam();
  const uint32_t n = c.faceSize;
  // The same count type is used for the vertex list v and for the face list, so both elements
  // depend on reading it properly.
  std::string header = std::string("ply\nformat ") + (c.bigEndian ? "binary_big_endian" : "binary_little_endian") +
                       " 1.0\nelement vertex " + std::to_string(n) +
                       "\nproperty float x\nproperty float y\nproperty double z\n"
                       "property list " +
                       c.countType +
                       " short v\n"
                       "element face 1\nproperty list " +
                       c.countType +
                       " uint vertex_indices\nproperty int after\n"
                       "end_header\n";
  BinaryWriter body(c.bigEndian);
  for (uint32_t i = 0; i < n; ++i) {
    // Vertex i holds x = i, y = i % 7 and z = i / 4. All of these are exact in binary for the
    // sizes used, so the checks can compare with plain equality.
    body.put<float>(static_cast<float>(i)).put<float>(static_cast<float>(i % 7)).put<double>(i * 0.25);
    // The index is converted to int before it is negated, because negating an unsigned value
    // wraps. Vertex 5 stores the list -5, 3.
    body.count(c.countType, 2).put<int16_t>(static_cast<int16_t>(-static_cast<int>(i))).put<int16_t>(3);
  }
  body.count(c.countType, n);
  // The indices run backwards, from n - 1 to 0, so reading them reversed or replacing them by a
  // running count would show in the first and last entries.
  for (uint32_t i = 0; i < n; ++i) body.put<uint32_t>(n - 1 - i);
  // This value sits directly behind the face list, so it reads as -42 only if the list consumed
  // exactly its own bytes.
  body.put<int32_t>(-42);

  MDAL_MeshH mesh = load(write("b.ply", header + body.out));
  ASSERT_NE(mesh, nullptr) << MDAL_LastStatus();
  ASSERT_EQ(MDAL_M_vertexCount(mesh), static_cast<int>(n));
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh), static_cast<int>(n));
  const std::vector<int> faces = faceList(mesh);
  // One face flattens to its size followed by its n indices. That puts the first index at position
  // 1 and the last at position n.
  ASSERT_EQ(faces.size(), n + 1);
  EXPECT_EQ(faces[1], static_cast<int>(n - 1));
  EXPECT_EQ(faces[n], 0);
  const std::vector<double> z = values(groupNamed(mesh, "Bed Elevation"));
  EXPECT_EQ(z[n - 1], (n - 1) * 0.25);
  const std::vector<double> v = values(groupNamed(mesh, "v"), VECTOR_2D_DOUBLE);
  // Pairs are interleaved, so the last vertex's pair starts at 2 * (n - 1). With n = 1000 that is
  // position 1998, holding -999 and then 3.
  EXPECT_EQ(v[2 * (n - 1)], -static_cast<double>(n - 1));
  EXPECT_EQ(v[2 * (n - 1) + 1], 3);
  EXPECT_EQ(values(groupNamed(mesh, "after")), (std::vector<double>{-42}));
  // The format name is the last metadata entry, here the only one as the header has no comments.
  EXPECT_STREQ(MDAL_M_metadataValue(mesh, MDAL_M_metadataCount(mesh) - 1),
               c.bigEndian ? "binary_big_endian" : "binary_little_endian");
}

// The sizes are chosen by what they reveal. A uchar count of 200 would turn negative if read as
// signed, and 300 needs two bytes, so a ushort 300 read in the wrong byte order would become
// 11265. A new size must fit its count type, and also int16_t when negated, because of the v list.
INSTANTIATE_TEST_SUITE_P(CountTypes, PlyBinaryCountTest,
                         ::testing::Values(CountTypeCase{"uchar", false, 200}, CountTypeCase{"uchar", true, 5},
                                           CountTypeCase{"char", false, 100}, CountTypeCase{"ushort", true, 300},
                                           CountTypeCase{"short", false, 300}, CountTypeCase{"int", true, 70},
                                           CountTypeCase{"uint", false, 1000}, CountTypeCase{"uint", true, 1000}),
                         [](const testing::TestParamInfo<CountTypeCase> &info) {
                           // The text handed to caseName reads like "uchar little endian size
                           // 200", so a failing case can be told from its name.
                           return zorvane_test::caseName(info.index, std::string(info.param.countType) +
                                                                         (info.param.bigEndian ? " big" : " little") +
                                                                         " endian size " +
                                                                         std::to_string(info.param.faceSize));
                         });

// In a binary body an element without properties takes no bytes at all.
TEST_F(PlyReaderTest, BinaryElementsWithoutPropertiesTakeNoBytes) {
  // The body is a single byte, the x of the one vertex. If the three marker rows consumed
  // anything, the reader would run past the end of the file.
  const std::string path = write("marker.ply", std::string("ply\nformat binary_little_endian 1.0\n"
                                                           "element vertex 1\nproperty uchar x\nelement marker 3\n"
                                                           "element edge 0\nend_header\n") +
                                                   "\x07");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr) << MDAL_LastStatus();
  EXPECT_EQ(MDAL_M_vertexCount(mesh), 1);
}

// A comment may carry a whole WKT definition, far longer than any other header line.
TEST_F(PlyReaderTest, LongCrsCommentsAreRead) {
  // The definition is about 200,000 characters on one header line, so a reader with a fixed line
  // buffer would cut it and the comparison below would fail.
  const std::string wkt = "PROJCS[\"" + std::string(200000, 'w') + "\"]";
  const std::string path = write("wkt.ply", "ply\nformat ascii 1.0\ncomment crs: " + wkt +
                                                "\nelement vertex 1\nproperty double x\nproperty double y\n"
                                                "end_header\n1 2\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr) << MDAL_LastStatus();
  EXPECT_EQ(MDAL_M_projection(mesh), wkt);
}

// A list named X together with one named X__vols forms a single volume group X: the first holds
// the values, the second the levels. The salt pair is declared levels first, so the order within a
// pair must not matter. The first face row splits into vertices 0 1 2, temp 10 11, temp__vols 0 -1
// -2, salt__vols 0 -5, salt 7 and after 4.5.
TEST_F(PlyReaderTest, EveryVolumePairBecomesAVolumeGroupAndLaterFacePropertiesStay) {
  const std::string path = write("vol.ply",
                                 "ply\nformat ascii 1.0\n"
                                 "element vertex 4\nproperty double x\nproperty double y\nproperty double z\n"
                                 "element face 2\nproperty list uchar uint vertex_indices\n"
                                 "property list uchar double temp\nproperty list uchar double temp__vols\n"
                                 "property list uchar double salt__vols\nproperty list uchar double salt\n"
                                 "property double after\n"
                                 "end_header\n"
                                 "0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
                                 "3 0 1 2 2 10 11 3 0 -1 -2 2 0 -5 1 7 4.5\n"
                                 "3 0 2 3 1 12 2 0 -3 1 0 0 5.5\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), None);
  EXPECT_EQ(groupNames(mesh), (std::vector<std::string>{"Bed Elevation", "temp", "salt", "after"}));

  MDAL_DatasetGroupH temp = groupNamed(mesh, "temp");
  EXPECT_EQ(MDAL_G_dataLocation(temp), DataOnVolumes);
  EXPECT_EQ(MDAL_G_maximumVerticalLevelCount(temp), 2);
  MDAL_DatasetH dataset = MDAL_G_dataset(temp, 0);
  EXPECT_EQ(MDAL_D_volumesCount(dataset), 3);
  EXPECT_EQ(values(temp, SCALAR_VOLUMES_DOUBLE), (std::vector<double>{10, 11, 12}));
  // Three volumes on two faces take 3 + 2 = 5 level values.
  const VerticalStructure vertical = verticalStructure(dataset, 2, 5);
  EXPECT_EQ(vertical.levelCounts, (std::vector<int>{2, 1}));
  // The first face owns volumes 0 and 1, so the second face's only volume has index 2.
  EXPECT_EQ(vertical.firstVolumes, (std::vector<int>{0, 2}));
  EXPECT_EQ(vertical.levelValues, (std::vector<double>{0, -1, -2, 0, -3}));

  // The second face has no salt volume, just one level value, so the group holds the first face's
  // 7 alone and the levels still add up: 1 volume + 2 faces = 3.
  EXPECT_EQ(values(groupNamed(mesh, "salt"), SCALAR_VOLUMES_DOUBLE), (std::vector<double>{7}));
  // The scalar behind the four lists lands properly only if each list, including the empty one,
  // was consumed at its own length.
  EXPECT_EQ(values(groupNamed(mesh, "after")), (std::vector<double>{4.5, 5.5}));
}

TEST_F(PlyReaderTest, VolumeLevelsThatDoNotFitTheirValuesLeaveTheGroupEmpty) {
  // The face has 2 values in t and therefore needs 3 levels, but t__vols supplies 2.
  const std::string path = write("badvol.ply",
                                 "ply\nformat ascii 1.0\n"
                                 "element vertex 3\nproperty double x\nproperty double y\n"
                                 "element face 1\nproperty list uchar uint vertex_indices\n"
                                 "property list uchar double t\nproperty list uchar double t__vols\n"
                                 "end_header\n0 0\n1 0\n0 1\n3 0 1 2 2 1 2 2 0 1\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr);
  // The mesh is still returned although the status reports an error, so a non-null handle alone
  // does not mean that all data was read. The group t exists without a dataset, and values() must
  // not be called on it.
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  MDAL_DatasetGroupH t = groupNamed(mesh, "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(MDAL_G_datasetCount(t), 0);
}

// Level values are one array for the mesh: a file may spread them over its faces' lists in any
// way, as long as the totals agree (3 volumes on 2 faces take 5 level values).
TEST_F(PlyReaderTest, VolumeLevelsAreTakenFaceAfterFaceWhateverListHoldsThem) {
  // Taken face by face the lists do not fit: one volume comes with 3 levels and two volumes with
  // 2. The totals do, as 3 volumes + 2 faces = 5 levels.
  const std::string path = write("spread.ply",
                                 "ply\nformat ascii 1.0\n"
                                 "element vertex 3\nproperty double x\nproperty double y\n"
                                 "element face 2\nproperty list uchar uint vertex_indices\n"
                                 "property list uchar double P\nproperty list uchar double P__vols\n"
                                 "end_header\n0 0\n1 0\n0 1\n"
                                 "3 0 1 2 1 1.5 3 0 -1 -2\n3 0 2 1 2 7 8 2 -5 -6\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), None);
  MDAL_DatasetH dataset = MDAL_G_dataset(groupNamed(mesh, "P"), 0);
  ASSERT_NE(dataset, nullptr);
  const VerticalStructure vertical = verticalStructure(dataset, 2, 5);
  EXPECT_EQ(vertical.levelCounts, (std::vector<int>{1, 2}));
  EXPECT_EQ(vertical.firstVolumes, (std::vector<int>{0, 1}));
  // The level lists are joined in file order and then divided by volume count. The first face
  // takes 0 and -1 for its one volume, and the second takes -2, -5 and -6 for its two.
  EXPECT_EQ(vertical.levelValues, (std::vector<double>{0, -1, -2, -5, -6}));
  EXPECT_EQ(values(groupNamed(mesh, "P"), SCALAR_VOLUMES_DOUBLE), (std::vector<double>{1.5, 7, 8}));
}

TEST_F(PlyReaderTest, EdgePropertiesWithoutBothEndsGiveEmptyGroups) {
  // There is no vertex2, so no edge can be formed from the row "0 3.5".
  const std::string path = write("edges.ply",
                                 "ply\nformat ascii 1.0\n"
                                 "element vertex 2\nproperty double x\nproperty double y\nproperty double z\n"
                                 "element edge 1\nproperty int vertex1\nproperty double flow\n"
                                 "end_header\n0 0 0\n1 1 1\n0 3.5\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(MDAL_M_edgeCount(mesh), 0);
  // Without its partner vertex1 is treated as an ordinary property and gets a group too. The
  // groups keep their names but have no datasets, since there are no edges to carry the values.
  EXPECT_EQ(groupNames(mesh), (std::vector<std::string>{"Bed Elevation", "vertex1", "flow"}));
  EXPECT_EQ(MDAL_G_datasetCount(groupNamed(mesh, "flow")), 0);
}

// Whitespace and '%' in group names are written as %XX; only those are read back as characters,
// other percent signs in a property name stay as they are.
TEST_F(PlyReaderTest, EscapedCharactersInPropertyNamesAreReadBack) {
  // A property name ends at whitespace in the header, which is why a space has to be escaped. Here
  // %20, %25 and %09 become a space, a percent sign and a tab, while %41 stays although it is
  // valid hex for a letter, and the cut-off %2 stays as well.
  const std::string path = write("names.ply",
                                 "ply\nformat ascii 1.0\n"
                                 "element vertex 1\nproperty double x\nproperty double y\nproperty double z\n"
                                 "property double Water%20Depth\nproperty double 50%25%09wet\n"
                                 "property double a%41b\nproperty double odd%2\n"
                                 "end_header\n0 0 0 1 2 3 4\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(groupNames(mesh), (std::vector<std::string>{"Bed Elevation", "Water Depth", "50%\twet", "a%41b", "odd%2"}));
}

TEST_F(PlyReaderTest, CommentsWithoutColonTakeTheFirstFreeNumber) {
  // The named key comment2 is taken first, so "first" gets comment1 and "second" has to pass over
  // 2 to comment3. With zero vertices the binary body is empty.
  const std::string path = write("c.ply",
                                 "ply\nformat binary_big_endian 1.0\n"
                                 "comment comment2: taken\ncomment first\ncomment second\n"
                                 "element vertex 0\nproperty double x\nend_header\n");
  MDAL_MeshH mesh = load(path);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(
      metadataOf(mesh),
      (std::map<std::string, std::string>{
          {"comment2", " taken"}, {"comment1", "first"}, {"comment3", "second"}, {"format", "binary_big_endian"}}));
  // Without a crs comment the projection is an empty string, not null.
  EXPECT_STREQ(MDAL_M_projection(mesh), "");
}

// trimesh, Blender and other exporters name the face list vertex_index.
TEST_F(PlyReaderTest, FaceListsNamedVertexIndexAreTheFacesVertices) {
  const std::string header =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nelement face 2\n";
  const std::string vertices = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
  MDAL_MeshH alone = load(write(
      "alone.ply", header + "property list uchar int vertex_index\nend_header\n" + vertices + "3 0 1 2\n3 0 2 3\n"));
  ASSERT_NE(alone, nullptr) << MDAL_LastStatus();
  EXPECT_EQ(faceList(alone), (std::vector<int>{3, 0, 1, 2, 3, 0, 2, 3}));
  // The list that supplied the faces is not offered a second time as a dataset group.
  EXPECT_EQ(groupNames(alone), (std::vector<std::string>{"Bed Elevation"}));

  // With both lists, vertex_indices holds the faces and vertex_index is a face group like any list.
  MDAL_MeshH both = load(write("both.ply", header +
                                               "property list uchar int vertex_index\n"
                                               "property list uchar int vertex_indices\nend_header\n" +
                                               vertices + "2 7 8 3 0 1 2\n2 9 5 3 0 2 3\n"));
  ASSERT_NE(both, nullptr) << MDAL_LastStatus();
  EXPECT_EQ(faceList(both), (std::vector<int>{3, 0, 1, 2, 3, 0, 2, 3}));
  MDAL_DatasetGroupH list = groupNamed(both, "vertex_index");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(MDAL_G_dataLocation(list), DataOnFaces);
  // The rows start with the vertex_index pairs 7 8 and 9 5. None of these is a valid index into
  // four vertices, so mixing up the two lists could not go unnoticed.
  EXPECT_EQ(values(list, VECTOR_2D_DOUBLE), (std::vector<double>{7, 8, 9, 5}));
}

// An ASCII value is what its declared type holds, so an ASCII file reads as its binary twin does.
TEST_F(PlyReaderTest, AsciiValuesAreRoundedToTheirDeclaredType) {
  // The format line is left out so that both files can share this header and differ only in
  // encoding.
  const std::string header =
      "element vertex 1\nproperty float x\nproperty double y\nproperty float z\n"
      "property uchar u8\nproperty short i16\nproperty int i32\nproperty list uchar float flow\n"
      "end_header\n";
  MDAL_MeshH ascii = load(
      write("ascii.ply", "ply\nformat ascii 1.0\n" + header + "1.510122 1.510122 -7.25e-3 300 -40000 1.7 2 0.1 nan\n"));
  ASSERT_NE(ascii, nullptr) << MDAL_LastStatus();
  const std::vector<double> xyz = zorvane_test::readGeometry(ascii).xyz;
  // The expected value goes through float first: 1.510122 as a float, widened again, differs from
  // the double of the same decimal, which y keeps.
  EXPECT_EQ(xyz[0], static_cast<double>(1.510122f));
  EXPECT_EQ(xyz[1], 1.510122);  // a double keeps the decimal's double
  EXPECT_EQ(xyz[2], static_cast<double>(-7.25e-3f));
  // 300 - 256 = 44, and below it -40000 + 65536 = 25536.
  EXPECT_EQ(values(groupNamed(ascii, "u8")), (std::vector<double>{44}));      // 300 wraps as a C conversion does
  EXPECT_EQ(values(groupNamed(ascii, "i16")), (std::vector<double>{25536}));  // so does -40000
  EXPECT_EQ(values(groupNamed(ascii, "i32")), (std::vector<double>{1}));      // the fraction is dropped
  const std::vector<double> flow = values(groupNamed(ascii, "flow"), VECTOR_2D_DOUBLE);
  EXPECT_EQ(flow[0], static_cast<double>(0.1f));
  EXPECT_TRUE(std::isnan(flow[1]));

  std::string body;
  const float floats[] = {1.510122f};
  const double y = 1.510122;
  const float z = -7.25e-3f;
  // The fields are appended one at a time because PLY rows are packed; a struct would put padding
  // between the float and the double.
  body.append(reinterpret_cast<const char *>(floats), 4);
  body.append(reinterpret_cast<const char *>(&y), 8);
  body.append(reinterpret_cast<const char *>(&z), 4);
  // The explicit length of 8 is needed because the bytes contain zeros, at which a plain C string
  // would end. In little-endian order c0 63 is 0x63c0, which is 25536.
  body += std::string("\x2c\xc0\x63\x01\x00\x00\x00\x02", 8);  // 44, 25536, 1, list of 2
  const float flowValues[] = {0.1f, std::nanf("")};
  body.append(reinterpret_cast<const char *>(flowValues), 8);
  // The floats above were copied in host byte order, so they match the declared format only on a
  // little-endian host. The skip leaves the test here, after the ASCII checks have run.
  if (std::endian::native != std::endian::little) GTEST_SKIP() << "the binary twin is written little-endian";
  MDAL_MeshH binary = load(write("binary.ply", "ply\nformat binary_little_endian 1.0\n" + header + body));
  ASSERT_NE(binary, nullptr) << MDAL_LastStatus();
  EXPECT_EQ(zorvane_test::readGeometry(binary).xyz, xyz);
  // flow could not join this list, because its NaN makes the vectors unequal even when both files
  // read alike.
  for (const char *name : {"u8", "i16", "i32"})
    EXPECT_EQ(values(groupNamed(binary, name)), values(groupNamed(ascii, name))) << name;
}

TEST_F(PlyReaderTest, MeshWithoutVerticesHasNoBedElevation) {
  // The file declares z, yet no group appears because there are no vertices to carry it. A mesh
  // that has vertices gets Bed Elevation even without a z property.
  MDAL_MeshH empty = load(write("empty.ply",
                                "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\n"
                                "property float y\nproperty float z\nend_header\n"));
  ASSERT_NE(empty, nullptr) << MDAL_LastStatus();
  EXPECT_EQ(MDAL_M_datasetGroupCount(empty), 0);
}

TEST_F(PlyReaderTest, CorpusFilesLoadWhenPresent) {
  const fs::path data = fs::path(ZORVANE_SHARED_DIR) / "corpus" / "data" / "ply";
  // Only the first file is looked for. Once it exists, the other two must load as well or the test
  // fails.
  if (!fs::exists(data / "all_features.ply")) GTEST_SKIP() << "no shared corpus at " << data;
  for (const char *name : {"all_features.ply", "all_features_inv.ply", "all_features_binary.ply"}) {
    MDAL_MeshH mesh = load((data / name).string());
    // A failed load ends the test at that file, while the count checks below let the loop go on;
    // the streamed name tells which file was wrong.
    ASSERT_NE(mesh, nullptr) << name;
    EXPECT_EQ(MDAL_M_vertexCount(mesh), 5) << name;
    EXPECT_EQ(MDAL_M_datasetGroupCount(mesh), 11) << name;
  }
}

}  // namespace
