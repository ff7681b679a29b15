// Loading binary DAT files built byte by byte in the test: cards, flag sizes, the TUFLOW maximums
// convention, metadata order and the statuses of malformed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::groupMetadata;
using zorvane_test::loadDatasetsInto;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;

// 5 vertices, a quad and a triangle
MeshPtr makeMesh() { return zorvane_test::createMesh("BINARY_DAT", zorvane_test::quadAndTriangle()); }

// Host byte order, as the files are.
class Bytes {
 public:
  // Appends the value's bytes as they lie in memory, so the argument's type decides the width in
  // the file: put(0.5f) adds four bytes, put(2433282.5) eight. A missing f suffix would shift
  // everything after it.
  template <typename T>
  Bytes &put(T value) {
    text.append(reinterpret_cast<const char *>(&value), sizeof value);
    return *this;
  }
  Bytes &i32(int32_t value) { return put(value); }
  Bytes &ints(std::initializer_list<int32_t> values) {
    for (int32_t value : values) put(value);
    return *this;
  }
  Bytes &floats(std::initializer_list<float> values) {
    for (float value : values) put(value);
    return *this;
  }
  Bytes &byte(uint8_t value) { return put(value); }
  Bytes &name(const std::string &name) {
    // The name field is always 40 bytes: a shorter name is filled up with zero bytes, a longer one
    // is cut.
    std::string field = name;
    field.resize(40, '\0');
    text += field;
    return *this;
  }
  std::string text;
};

// version, mesh object, 4-byte floats, flag size, scalar, 5 vertices, 2 faces, name "Depth"
Bytes header(int32_t flagSize = 1, int32_t kind = 130) {
  Bytes b;
  // Most cards here are followed by a value, but the kind card (130 scalar, 140 vector) stands
  // alone, so the next integer is card 170 again.
  b.ints({3000, 100, 3, 110, 4, 120, flagSize, kind, 170, 5, 180, 2, 190}).name("  Depth ");
  return b;
}

const std::vector<double> kOneToFive{1, 2, 3, 4, 5};

// One file and what loading it must give. The defaults fit a refused file: no groups, no values,
// no flags. The bytes come from a function, so they are built only when the case runs.
struct ReadCase {
  const char *label;
  std::function<Bytes()> file;
  MDAL_Status status;
  int groups = 0;
  std::vector<double> firstValues = {};
  bool activeFlags = false;
  std::vector<int> firstActive = {};
};

class BinaryDatReadCase : public ::testing::TestWithParam<ReadCase> {};

// Loads one file into a mesh of 5 vertices and 2 faces. A refused file must give its status and
// also leave the mesh without any group.
TEST_P(BinaryDatReadCase, LoadsOrRefusesAsMdalDoes) {
  const ReadCase &c = GetParam();
  TempDir dir;
  MeshPtr mesh = makeMesh();
  EXPECT_EQ(loadDatasetsInto(mesh.get(), dir.write("r.dat", c.file().text)), c.status);
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.get()), c.groups);
  if (c.groups == 0) return;
  MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh.get(), 0);
  EXPECT_STREQ(MDAL_G_driverName(group), "BINARY_DAT");
  EXPECT_EQ(MDAL_G_dataLocation(group), DataOnVertices);
  MDAL_DatasetH dataset = MDAL_G_dataset(group, 0);
  const bool scalar = MDAL_G_hasScalarData(group);
  // The buffer takes its size from the expected values while five vertices are always read, so a
  // case that loads must list 5 numbers for a scalar or 10 for a vector. The call returns
  // vertices, not doubles: 5 for both.
  std::vector<double> values(c.firstValues.size());
  EXPECT_EQ(MDAL_D_data(dataset, 0, 5, scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE, values.data()), 5);
  EXPECT_EQ(values, c.firstValues);
  ASSERT_EQ(MDAL_D_hasActiveFlagCapability(dataset), c.activeFlags);
  if (c.activeFlags) {
    // Flags belong to faces, so two are read, not five.
    std::vector<int> active(2);
    EXPECT_EQ(MDAL_D_data(dataset, 0, 2, ACTIVE_INTEGER, active.data()), 2);
    EXPECT_EQ(active, c.firstActive);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BinaryDatReadCase,
    ::testing::Values(
        ReadCase{"one_byte_flags",
                 [] {
                   // A time step is card 200, a byte telling whether flags follow, the time, one
                   // flag for each face and then the values; card 210 ends the dataset.
                   return header().i32(200).byte(1).put(0.5f).byte(1).byte(0).floats({1, 2, 3, 4, 5}).i32(210);
                 },
                 MDAL_Status::None,
                 1,
                 kOneToFive,
                 true,
                 {1, 0}},
        ReadCase{"four_byte_flags_active_only_when_one",
                 [] {
                   // With a flag size of 4 the mark that flags follow is four bytes wide as well.
                   // The flags 2 and 1 read as 0 and 1, since only exactly 1 means active.
                   return header(4).ints({200, 1}).put(0.f).ints({2, 1}).floats({1, 2, 3, 4, 5}).i32(210);
                 },
                 MDAL_Status::None,
                 1,
                 kOneToFive,
                 true,
                 {0, 1}},
        ReadCase{"time_step_without_flags",
                 [] {
                   // The file ends without card 210, which is accepted after a complete time step.
                   return header().i32(200).byte(0).put(0.f).floats({1, 2, 3, 4, 5});
                 },
                 MDAL_Status::None, 1, kOneToFive},
        ReadCase{
            "vector",
            [] {
              // The two components of a vertex lie side by side, and the values come back in that
              // same order.
              return header(1, 140).ints({150, 0}).i32(200).byte(0).put(0.f).floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            },
            MDAL_Status::None,
            1,
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        ReadCase{"unknown_cards_are_skipped",
                 [] {
                   // An unknown card is skipped as a single integer. The last one, 999, has
                   // nothing after it, so a reader expecting a value there would run past the end.
                   return header().ints({777, 160, 42}).i32(200).byte(0).put(0.f).floats({1, 2, 3, 4, 5}).i32(999);
                 },
                 MDAL_Status::None, 1, kOneToFive},
        ReadCase{"nothing_read_after_endds",
                 [] {
                   // The integers after card 210 would be the start of a broken time step, so the
                   // file loads only because reading stops at 210.
                   return header().i32(200).byte(0).put(0.f).floats({1, 2, 3, 4, 5}).ints({210, 200, 1});
                 },
                 MDAL_Status::None, 1, kOneToFive},
        ReadCase{"other_object_type",
                 [] {
                   return Bytes().ints({3000, 100, 2});
                 },
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"eight_byte_floats",
                 [] {
                   return Bytes().ints({3000, 110, 8});
                 },
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"two_byte_flags",
                 [] {
                   return Bytes().ints({3000, 120, 2});
                 },
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"other_vector_type",
                 [] {
                   return header(1, 140).ints({150, 1});
                 },
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"vertex_count_differs",
                 [] {
                   // The file ends right after the count, yet the status is not the one for a
                   // missing time step: the count is compared with the mesh as soon as it is read.
                   return Bytes().ints({3000, 170, 6});
                 },
                 MDAL_Status::Err_IncompatibleMesh},
        ReadCase{"face_count_differs",
                 [] {
                   return Bytes().ints({3000, 180, 1});
                 },
                 MDAL_Status::Err_IncompatibleMesh},
        ReadCase{"no_time_step", [] { return header().i32(210); }, MDAL_Status::Err_UnknownFormat},
        ReadCase{"values_cut_short",
                 [] {
                   return header().i32(200).byte(0).put(0.f).floats({1, 2, 3});
                 },
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"flags_cut_short", [] { return header().i32(200).byte(1).put(0.f).byte(1); },
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"name_cut_short",
                 [] {
                   // Four bytes stand where the name field needs forty.
                   return Bytes().ints({3000, 190, 0x41414141});
                 },
                 MDAL_Status::Err_UnknownFormat},
        ReadCase{"card_cut_short",
                 [] {
                   // The time step is complete, but two stray bytes are too few for a card. Unlike
                   // an end exactly between cards, this refuses the whole file.
                   Bytes b = header().i32(200).byte(0).put(0.f).floats({1, 2, 3, 4, 5});
                   b.text += "ab";
                   return b;
                 },
                 MDAL_Status::Err_UnknownFormat}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.label); });

using Entries = std::vector<std::pair<std::string, std::string>>;

// The time 99999 is recognised as it stands in the file, before conversion to hours. That step
// lies between two ordinary ones, so the main group must keep both neighbours, in order.
TEST(BinaryDatRead, TimeStepAt99999GoesToAMaximumsGroup) {
  TempDir dir;
  MeshPtr mesh = makeMesh();
  // The cards for object type, float size, flag size and kind are left out here: the file then
  // reads as scalar, with four-byte floats and one-byte flags. Unit code 2 means seconds.
  Bytes file = Bytes().ints({3000, 250, 2}).ints({170, 5, 190}).name("Depth");
  // Card 240 holds one byte and then the reference time as an eight-byte Julian date; 2433282.5 is
  // midnight of 1950-01-01.
  file.ints({240}).byte(1).put(2433282.5);
  file.i32(200).byte(0).put(7200.f).floats({1, 2, 3, 4, 5});
  file.i32(200).byte(0).put(99999.f).floats({5, 5, 5, 5, 5});
  file.i32(200).byte(0).put(10800.f).floats({2, 2, 2, 2, 2});
  ASSERT_EQ(loadDatasetsInto(mesh.get(), dir.write("max.dat", file.text)), MDAL_Status::None);
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 2);
  MDAL_DatasetGroupH main = MDAL_M_datasetGroup(mesh.get(), 0);
  MDAL_DatasetGroupH maximums = MDAL_M_datasetGroup(mesh.get(), 1);
  EXPECT_EQ(groupMetadata(main), (Entries{{"TIMEUNITS", "seconds"}, {"name", "Depth"}}));
  // The second group gets the name with a suffix but no TIMEUNITS entry.
  EXPECT_EQ(groupMetadata(maximums), (Entries{{"name", "Depth/Maximums"}}));
  ASSERT_EQ(MDAL_G_datasetCount(main), 2);
  // Times are given in hours: 7200 s is 2 and 10800 s is 3. The time of the maximums is converted
  // too, to 27.7775.
  EXPECT_EQ(MDAL_D_time(MDAL_G_dataset(main, 0)), 2.0);
  EXPECT_EQ(MDAL_D_time(MDAL_G_dataset(main, 1)), 3.0);
  ASSERT_EQ(MDAL_G_datasetCount(maximums), 1);
  EXPECT_EQ(MDAL_D_time(MDAL_G_dataset(maximums, 0)), 99999.0 / 3600.0);
  EXPECT_STREQ(MDAL_G_referenceTime(main), "1950-01-01T00:00:00");
  EXPECT_STREQ(MDAL_G_referenceTime(maximums), "1950-01-01T00:00:00");
  double min, max;
  MDAL_G_minimumMaximum(main, &min, &max);
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 5);
}

// The same time, 6, is read under each unit code: 6 minutes are 0.1 hours and 6 days are 144. Code
// 3 gets the word "unknown" and counts as hours. Without a name card the name is empty and has no
// metadata entry.
TEST(BinaryDatRead, TimeUnitCodesMapToUnitsAndWords) {
  const struct {
    int32_t code;
    const char *word;
    double hoursFor6;
  } units[] = {{0, "hours", 6}, {1, "minutes", 0.1}, {2, "seconds", 6 / 3600.0}, {4, "days", 144}, {3, "unknown", 6}};
  for (const auto &unit : units) {
    TempDir dir;
    MeshPtr mesh = makeMesh();
    Bytes file = Bytes().ints({3000, 250, unit.code, 200}).byte(0).put(6.f).floats({1, 2, 3, 4, 5});
    MDAL_M_LoadDatasets(mesh.get(), dir.write("u.dat", file.text).c_str());
    MDAL_DatasetGroupH group = MDAL_M_datasetGroup(mesh.get(), 0);
    ASSERT_NE(group, nullptr) << unit.word;
    EXPECT_EQ(groupMetadata(group), (Entries{{"TIMEUNITS", unit.word}})) << unit.word;
    EXPECT_STREQ(MDAL_G_name(group), "");
    EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(group, 0)), unit.hoursFor6) << unit.word;
  }
}

// The first integer must be exactly 3000. The second file holds only the two low bytes of that
// number, too few for a card. Neither attempt may leave a group on the mesh they share.
TEST(BinaryDatRead, ProbeWantsTheVersionCardFirst) {
  TempDir dir;
  MeshPtr mesh = makeMesh();
  EXPECT_EQ(loadDatasetsInto(mesh.get(), dir.write("v.dat", Bytes().ints({3001, 200}).text)),
            MDAL_Status::Err_UnknownFormat);
  EXPECT_EQ(loadDatasetsInto(mesh.get(), dir.write("short.dat", std::string("\xb8\x0b", 2))),
            MDAL_Status::Err_UnknownFormat);
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0);
}

TEST(BinaryDatRead, NameWithTsInTheFirstLineIsStillBinary) {
  // Text probes run first and look for "TS" in the first line: "TSS" (suspended solids) has it.
  TempDir dir;
  MeshPtr mesh = makeMesh();
  // No byte of this file is a newline, so a text probe sees all of it as the first line, name
  // included.
  Bytes file = Bytes().ints({3000, 100, 3, 190}).name("TSS concentration");
  file.i32(200).byte(0).put(1.f).floats({1, 2, 3, 4, 5});
  EXPECT_EQ(loadDatasetsInto(mesh.get(), dir.write("tss.dat", file.text)), MDAL_Status::None);
  ASSERT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 1);
  EXPECT_STREQ(MDAL_G_driverName(MDAL_M_datasetGroup(mesh.get(), 0)), "BINARY_DAT");
}

}  // namespace
