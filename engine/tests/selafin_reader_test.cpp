// Reading SELAFIN files: both byte orders and precisions, variables as vertex groups with the
// vector pairs named as MDAL names them, values read from the open file on demand, and damaged
// files refused with a status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "drivers/selafin/selafin_names.hpp"
#include "mdal.h"
#include "selafin_test_file.hpp"
#include "test_support.hpp"

namespace {

using zorvane_test::groupNames;
using zorvane_test::LoadedMesh;
using zorvane_test::SelafinContent;
using zorvane_test::selafinFile;
using zorvane_test::smallResults;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// Loads small generated SELAFIN files through the MDAL C API and checks what comes back. The
// content comes from smallResults or a hand-filled SelafinContent, selafinFile turns it into
// bytes, TempDir puts those on disk and the C API opens them, so expected values can be traced
// back to that content. Three parametrized suites run one body over a table: encodings, variable
// names and damaged files. The damage table edits bytes at offsets worked out from the record
// layout, so it depends on the order in which selafinFile writes its records.
struct Encoding {
  bool bigEndian;
  size_t realSize;
};

class SelafinEncodings : public ::testing::TestWithParam<Encoding> {};

TEST_P(SelafinEncodings, ReadsMeshGroupsTimesAndValues) {
  // Declared before the mesh and so destroyed after it: the file is closed before its folder is
  // removed.
  TempDir dir;
  SelafinContent content = smallResults(GetParam().bigEndian, GetParam().realSize);
  content.parameters[2] = 100;  // x and y origin
  content.parameters[3] = 200;
  // This flag announces the date record. selafinFile writes that record whenever date is filled
  // and leaves the flag alone, so the two have to be set together.
  content.parameters[9] = 1;
  content.date = {2020, 5, 6, 7, 8, 9};
  const std::string file = dir.write("r.slf", selafinFile(content));

  LoadedMesh mesh(file);
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, MDAL_Status::None);
  EXPECT_STREQ(MDAL_M_driverName(mesh.handle), "SELAFIN");
  const zorvane_test::Geometry g = zorvane_test::readGeometry(mesh.handle);
  // The stored x values 0 and 10 come back as 100 and 110 once the origin is added; z, which the
  // file has no record for, reads as 0.
  EXPECT_EQ(g.xyz, (std::vector<double>{100, 200, 0, 110, 200, 0, 110, 210, 0, 100, 210, 0}));
  // The file numbers vertices from 1, so its 1, 2, 3, 1, 3, 4 comes back one lower.
  EXPECT_EQ(g.faceIndices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.handle), 3);
  // Three variables give two groups: the U and V velocities merge into one vector group, which
  // takes the place of the first of them.
  EXPECT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"velocity      ms", "water depth     m"}));

  MDAL_DatasetGroupH velocity = MDAL_M_datasetGroup(mesh.handle, 0);
  EXPECT_FALSE(MDAL_G_hasScalarData(velocity));
  EXPECT_STREQ(MDAL_G_referenceTime(velocity), "2020-05-06T07:08:09");
  ASSERT_EQ(MDAL_G_datasetCount(velocity), 3);
  for (int step = 0; step < 3; ++step) {
    MDAL_DatasetH dataset = MDAL_G_dataset(velocity, step);
    // Steps are stored 1800 seconds apart and reported in hours, so step 2 is at 1.0.
    EXPECT_DOUBLE_EQ(MDAL_D_time(dataset), 0.5 * step);
    const double d = step;
    // The file keeps all x values in one record and all y values in the next; the API gives them
    // interleaved by vertex.
    EXPECT_EQ(valuesOf(dataset), (std::vector<double>{d, -d, d + 0.5, 0.25, 1, 3, 2, 4}));
  }
  // A vector read from an odd position starts with a y value.
  double pair[3];
  EXPECT_EQ(MDAL_D_data(MDAL_G_dataset(velocity, 2), 1, 1, VECTOR_2D_DOUBLE, pair), 1);
  // Vertex 1 of step 2: x is d + 0.5 = 2.5, y is the constant 0.25.
  EXPECT_EQ(pair[0], 2.5);
  EXPECT_EQ(pair[1], 0.25);

  MDAL_DatasetGroupH depth = MDAL_M_datasetGroup(mesh.handle, 1);
  EXPECT_EQ(valuesOf(MDAL_G_dataset(depth, 1)), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
  double minimum, maximum;
  MDAL_G_minimumMaximum(depth, &minimum, &maximum);
  // The range covers the whole group, not one step: 0 occurs in step 0 alone, at vertex 0, where
  // the value is 0.5 * d.
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 3.5);
}

INSTANTIATE_TEST_SUITE_P(ByteOrderAndPrecision, SelafinEncodings,
                         ::testing::Values(Encoding{true, 4}, Encoding{false, 4}, Encoding{true, 8},
                                           Encoding{false, 8}),
                         [](const auto &info) {
                           // GoogleTest accepts letters, digits and underscores here and needs
                           // names that differ, as in "big_endian_4_bytes".
                           return std::string(info.param.bigEndian ? "big" : "little") + "_endian_" +
                                  std::to_string(info.param.realSize) + "_bytes";
                         });

struct NameCase {
  // A view with its own length, so that a name padded with NUL characters keeps all 32 of them.
  std::string_view raw;
  const char *group;
  mdal::selafin::Component component;
};

class SelafinVariableNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SelafinVariableNames, NameTheirGroupAsMdalDoes) {
  // Calls the naming function directly, without a file, so a wrong name shows up here apart from
  // any reading error.
  const mdal::selafin::VariableRole role = mdal::selafin::roleOfVariable(GetParam().raw);
  EXPECT_EQ(role.groupName, GetParam().group);
  EXPECT_EQ(role.component, GetParam().component);
}

using mdal::selafin::Component;
// Names are lowercased, lose the "/" of the unit and the padding at the end, and drop the
// component mark: " u" or " v" in the first rows, "along x" or "suivant y" in others. The space
// before a removed "along x" stays, hence "vel " with its trailing blank. The NUL-padded row
// passes the length 32 because a view made from the bare literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, SelafinVariableNames,
    ::testing::Values(NameCase{"VITESSE U       M/S             ", "vitesse       ms", Component::X},
                      NameCase{"VITESSE V       M/S             ", "vitesse       ms", Component::Y},
                      NameCase{"VELOCITY U      M/S             ", "velocity      ms", Component::X},
                      NameCase{"Vel along x                     ", "vel ", Component::X},
                      NameCase{"WIND SUIVANT Y  M/S             ", "wind   ms", Component::Y},
                      NameCase{std::string_view("Velocity Field along y\0\0\0\0\0\0\0\0\0\0", 32), "velocity field ",
                               Component::Y},
                      NameCase{"BOTTOM          M               ", "bottom          m", Component::Scalar}),
    [](const auto &info) { return zorvane_test::caseName(info.index, info.param.group); });

TEST(SelafinReader, AFileWithoutElementsLoadsAndIteratesNoFaces) {
  TempDir dir;
  SelafinContent content;
  content.vertices = 2;
  // No vertices per element is accepted here because there are no elements either; the damage
  // table has the same 0 with two elements, which is refused.
  content.perElement = 0;
  content.x = {1, 2};
  content.y = {3, 4};
  LoadedMesh mesh(dir.write("points.slf", selafinFile(content)));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(MDAL_M_faceCount(mesh.handle), 0);
  int offsets[4], indices[4];
  MDAL_MeshFaceIteratorH faces = MDAL_M_faceIterator(mesh.handle);
  // Returning 0 at the first call ends the iteration, so a caller looping until 0 never looks at
  // the unset arrays.
  EXPECT_EQ(MDAL_FI_next(faces, 4, offsets, 4, indices), 0);
  MDAL_FI_close(faces);
  EXPECT_EQ(zorvane_test::readGeometry(mesh.handle).xyz, (std::vector<double>{1, 3, 0, 2, 4, 0}));
}

TEST(SelafinReader, MeshIsNotEditable) {
  TempDir dir;
  LoadedMesh mesh(dir.write("r.slf", selafinFile(smallResults(true, 4))));
  double xyz[3] = {0, 0, 0};
  // The status alone would not show that the mesh stayed as it was, so the vertex count is checked
  // as well.
  MDAL_M_addVertices(mesh.handle, 1, xyz);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(MDAL_M_vertexCount(mesh.handle), 4);
}

size_t openDescriptors() {
  size_t count = 0;
  // The iterator opens the directory itself and may count its own descriptor. It does so in each
  // call, so comparing two counts stays valid.
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(SelafinReader, TheFileStaysOpenUntilTheMeshCloses) {
  TempDir dir;
  const std::string file = dir.write("r.slf", selafinFile(smallResults(true, 8)));
  const size_t before = openDescriptors();
  // Loaded without LoadedMesh because the test has to close the mesh itself and count descriptors
  // afterwards.
  MDAL_MeshH mesh = MDAL_LoadMesh(file.c_str());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(openDescriptors(), before + 1);
  // Dropped groups still hold it: their handles may be read until the mesh closes.
  double xyz[3] = {0, 0, 0};
  // Adding vertices empties the group list, although a loaded SELAFIN mesh takes no new vertices.
  MDAL_M_addVertices(mesh, 1, xyz);
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh), 0);
  EXPECT_EQ(openDescriptors(), before + 1);
  MDAL_CloseMesh(mesh);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(SelafinReader, ValuesOfAFileCutShortWhileOpenReadAsAStatus) {
  TempDir dir;
  const std::string file = dir.write("r.slf", selafinFile(smallResults(true, 4)));
  LoadedMesh mesh(file);
  ASSERT_NE(mesh.handle, nullptr);
  // Both handles are taken before the file shrinks, so what fails later is the reading of values
  // and not the lookup of a dataset.
  MDAL_DatasetH first = MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 1), 0);
  MDAL_DatasetH last = MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 1), 2);
  EXPECT_EQ(valuesOf(first), (std::vector<double>{0, 1.5, 2.5, 3.5}));
  // Another program truncates the file: the steps still there read, the others fail cleanly.
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(zorvane_test::contentsOf(file).size() - 30)), 0);
  double values[8];  // room for the vector read below
  // Clears the status so that the one checked below comes from this read.
  MDAL_ResetStatus();
  // The depth of the last step is the final 24-byte record of the file. Cutting 30 bytes removes
  // it whole, with 6 bytes of the record before it.
  EXPECT_EQ(MDAL_D_data(last, 0, 4, SCALAR_DOUBLE, values), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  ASSERT_EQ(::truncate(file.c_str(), 0), 0);
  MDAL_ResetStatus();
  // The vector path reads two records per step, so it is checked separately, now with nothing left
  // in the file.
  EXPECT_EQ(MDAL_D_data(MDAL_G_dataset(MDAL_M_datasetGroup(mesh.handle, 0), 1), 0, 4, VECTOR_2D_DOUBLE, values), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
}

TEST(SelafinReader, DatasetsLoadIntoAMeshOfTheSameCountsOnly) {
  TempDir dir;
  const std::string results = dir.write("r.slf", selafinFile(smallResults(false, 8)));
  SelafinContent geometry = smallResults(false, 8);
  geometry.names = {"BOTTOM"};
  // Names and steps are replaced together, since selafinFile writes one record per entry of values
  // without comparing them with the names.
  geometry.steps = {{0, {{1, 2, 3, 4}}}};
  LoadedMesh mesh(dir.write("g.slf", selafinFile(geometry)));
  ASSERT_NE(mesh.handle, nullptr);
  EXPECT_EQ(zorvane_test::loadDatasetsInto(mesh.handle, results), MDAL_Status::None);
  EXPECT_EQ(groupNames(mesh.handle), (std::vector<std::string>{"bottom", "velocity      ms", "water depth     m"}));

  zorvane_test::MeshPtr other = zorvane_test::createMesh("2DM", zorvane_test::quadAndTriangle());
  // The other mesh has 5 vertices where the results have 4. The refusal must leave it without any
  // group, not with some of them.
  EXPECT_EQ(zorvane_test::loadDatasetsInto(other.get(), results), Err_IncompatibleDataset);
  EXPECT_EQ(MDAL_M_datasetGroupCount(other.get()), 0);
}

// Damaged files: each gives a status, never a crash or a read outside the file.
struct DamageCase {
  const char *label;
  // The content is passed for working out offsets and the bytes are what gets edited. A plain
  // function pointer is enough because the lambdas in the table capture nothing.
  void (*damage)(SelafinContent &, std::string &bytes);
  MDAL_Status status;
};

// Offset of the element count, just past the length that opens its record. With three names and no
// date it is 88 + 16 + 120 + 48 + 4 = 276; the vertex count is then at 280, the vertices per
// element at 284 and the first vertex number at 300.
size_t connectivityCountsAt(const SelafinContent &s) {
  // title, variable counts, names, parameters, date: each a record with 8 bytes of lengths
  return 88 + 16 + 40 * s.names.size() + 48 + (s.date.empty() ? 0 : 32) + 4;
}

void putBigEndian(std::string &bytes, size_t at, int32_t value) {
  // The unsigned cast gives negative values defined bytes: -4 becomes ff ff ff fc.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(value) >> (24 - 8 * i)) & 0xff);
}

// The offsets assume big-endian bytes and no date record, as smallResults(true, 4) gives. The 3D
// case, for instance, steps back from the element count to the seventh parameter at 252, which
// would land elsewhere if a date record lay between.
const DamageCase kDamage[] = {
    {"not a selafin file", [](SelafinContent &, std::string &b) { b = "not a mesh at all, just text"; },
     Err_UnknownFormat},
    {"empty file", [](SelafinContent &, std::string &b) { b.clear(); }, Err_UnknownFormat},
    {"cut in the header", [](SelafinContent &, std::string &b) { b.resize(150); }, Err_UnknownFormat},
    {"cut in the coordinates", [](SelafinContent &, std::string &b) { b.resize(b.size() - 3 * (12 + 3 * 24) - 10); },
     Err_UnknownFormat},
    {"variable count beyond the file", [](SelafinContent &, std::string &b) { putBigEndian(b, 92, INT_MAX); },
     Err_UnknownFormat},
    {"element count that overflows with the vertices per element",
     [](SelafinContent &s, std::string &b) {
       // Both factors become 2147483647. Their product is near 2^62, and at 4 bytes per number the
       // record size passes the signed 64-bit range.
       putBigEndian(b, connectivityCountsAt(s), INT_MAX);
       putBigEndian(b, connectivityCountsAt(s) + 8, INT_MAX);
     },
     Err_UnknownFormat},
    {"negative vertex count",
     [](SelafinContent &s, std::string &b) { putBigEndian(b, connectivityCountsAt(s) + 4, -4); }, Err_UnknownFormat},
    {"elements without vertices",
     [](SelafinContent &s, std::string &b) { putBigEndian(b, connectivityCountsAt(s) + 8, 0); }, Err_UnknownFormat},
    {"record length that disagrees with the counts",
     [](SelafinContent &s, std::string &b) { putBigEndian(b, connectivityCountsAt(s), 3); }, Err_UnknownFormat},
    {"trailing length that disagrees with the leading one",
     [](SelafinContent &, std::string &b) { putBigEndian(b, 84, 81); }, Err_UnknownFormat},
    {"vertex number past the vertices",
     [](SelafinContent &s, std::string &b) { putBigEndian(b, connectivityCountsAt(s) + 24 + 4 + 8, 5); },
     Err_UnknownFormat},
    {"vertex number 0", [](SelafinContent &s, std::string &b) { putBigEndian(b, connectivityCountsAt(s) + 24 + 4, 0); },
     Err_UnknownFormat},
    {"coordinates neither 4 nor 8 bytes wide",
     [](SelafinContent &s, std::string &b) {
       // Emptying the coordinates as well as the bytes is a signal to the test body, which then
       // builds this file itself. The empty file case clears the bytes alone and is written as it
       // is.
       s.x.clear();
       s.y.clear();
       b.clear();
     },
     Err_UnknownFormat},
    {"a 3D file", [](SelafinContent &s, std::string &b) { putBigEndian(b, connectivityCountsAt(s) - 48 + 24, 2); },
     Err_MissingDriver},
};

class SelafinDamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SelafinDamagedFiles, GiveAStatus) {
  TempDir dir;
  SelafinContent content = smallResults(true, 4);
  std::string bytes = selafinFile(content);
  GetParam().damage(content, bytes);
  if (bytes.empty() && content.x.empty()) {
    // Three-byte reals: the coordinates record fits neither precision.
    content = smallResults(true, 4);
    bytes = selafinFile(content);
    // Counts back from the end to the x record: three steps of 84 bytes and two coordinate records
    // of 24, so 652 - 252 - 48 = 352.
    const size_t x = bytes.size() - 3 * (8 + 4 + 3 * (8 + 16)) - 2 * (8 + 16);
    putBigEndian(bytes, x, 12);
    // Closes the x record after 12 bytes, with equal lengths at both ends: 3 bytes for each of the
    // 4 vertices.
    putBigEndian(bytes, x + 4 + 12, 12);
    bytes.erase(x + 4 + 12 + 4, 8);
  }
  const std::string file = dir.write("bad.slf", bytes);
  // Naming the driver in the URI sends the file to the SELAFIN reader, whose status is compared.
  LoadedMesh mesh("SELAFIN:\"" + file + "\"");
  EXPECT_EQ(mesh.handle, nullptr);
  EXPECT_EQ(mesh.status, GetParam().status);
  // With the bare path the test asks for a refusal and leaves the status open.
  LoadedMesh bare(file);
  EXPECT_EQ(bare.handle, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, SelafinDamagedFiles, ::testing::ValuesIn(kDamage),
                         [](const auto &info) { return zorvane_test::caseName(info.index, info.param.label); });

}  // namespace
