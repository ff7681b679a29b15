// Writing binary DAT files from groups made through the C API, with and without active flags,
// and reading them back: values (at the file's 32-bit precision), times, flags and the reference
// time come back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::activeOf;
using zorvane_test::contentsOf;
using zorvane_test::expectSameValues;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// 6 vertices, a quad and two triangles
MeshPtr makeMesh() { return zorvane_test::createMesh("BINARY_DAT", zorvane_test::quadAndTwoTriangles()); }

// What a 32-bit float keeps of each value, NaN kept.
std::vector<double> asStored(const std::vector<double> &values) {
  std::vector<double> result;
  // The cast rounds to 32 bits and push_back widens the result again, so 0.1 becomes about
  // 0.1000000015. Comparing a reloaded value with the unrounded double would fail.
  for (double value : values) result.push_back(static_cast<float>(value));
  return result;
}

// Loads into a fresh mesh of the same shape, so nothing the writing mesh still holds can pass for
// file content. The status check is non-fatal and the mesh is returned even after a failed load,
// which is why the round trip checks the group count before it takes a handle.
MeshPtr reload(const std::string &file) {
  MeshPtr mesh = makeMesh();
  EXPECT_EQ(zorvane_test::loadDatasetsInto(mesh.get(), file), MDAL_Status::None);
  return mesh;
}

// One kind of group to write. `scalar` decides between one and two values per vertex;
// `expectedTimeUnits` is what the reader must report and is not passed to the writer.
struct RoundTripCase {
  const char *label;
  bool scalar;
  bool withActiveFlags;
  std::vector<double> times;
  const char *expectedTimeUnits;  // null: no TIMEUNITS entry
};

class BinaryDatRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BinaryDatRoundTrip, ReloadedGroupEqualsTheWrittenOne) {
  const RoundTripCase &c = GetParam();
  TempDir dir;
  MeshPtr mesh = makeMesh();
  const std::string file = dir.file("out.dat");
  MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(mesh.get(), "Velocity", DataOnVertices, c.scalar,
                                                    MDAL_driverFromName("BINARY_DAT"), file.c_str());
  ASSERT_NE(group, nullptr);
  MDAL_G_setReferenceTime(group, "2021-03-04T05:06:07.125");
  std::vector<std::vector<double>> written;
  for (size_t step = 0; step < c.times.size(); ++step) {
    std::vector<double> values;
    // Six values for a scalar group, twelve for a vector one. Sums such as 0.1 + 1/3 have no exact
    // 32-bit form, so the rounding shows. Index 4 is missing: vertex 4 of a scalar group, but one
    // half of vertex 2's pair in a vector group.
    for (int i = 0; i < 6 * (c.scalar ? 1 : 2); ++i)
      values.push_back(i == 4 ? std::numeric_limits<double>::quiet_NaN()
                              : 0.1 * i + 1.0 / 3.0 * static_cast<double>(step));
    // One flag per face, not per vertex. The third alternates, {1, 0, 0} then {1, 0, 1}, so flags
    // read from a neighbouring step would not match.
    const std::vector<int> active{1, 0, static_cast<int>(step % 2)};
    ASSERT_NE(MDAL_G_addDataset(group, c.times[step], values.data(), c.withActiveFlags ? active.data() : nullptr),
              nullptr);
    written.push_back(values);
  }
  // Cleared here so that the status checked below speaks for closing edit mode and not for an
  // earlier call.
  MDAL_ResetStatus();
  MDAL_G_closeEditMode(group);
  ASSERT_EQ(MDAL_LastStatus(), MDAL_Status::None);

  MeshPtr reloaded = reload(file);
  ASSERT_EQ(MDAL_M_datasetGroupCount(reloaded.get()), 1);
  MDAL_DatasetGroupH loaded = MDAL_M_datasetGroup(reloaded.get(), 0);
  EXPECT_STREQ(MDAL_G_name(loaded), "Velocity");
  EXPECT_EQ(MDAL_G_hasScalarData(loaded), c.scalar);
  // The .125 given above is gone: the reference time comes back in whole seconds.
  EXPECT_STREQ(MDAL_G_referenceTime(loaded), "2021-03-04T05:06:07");
  // Hours, the format's default, come back as they went in: without a TIMEUNITS entry.
  if (c.expectedTimeUnits == nullptr) {
    EXPECT_EQ(MDAL_G_metadataCount(loaded), 1);
  } else {
    // Index 1, because the one entry that the other cases also have comes first.
    EXPECT_STREQ(MDAL_G_metadataKey(loaded, 1), "TIMEUNITS");
    EXPECT_STREQ(MDAL_G_metadataValue(loaded, 1), c.expectedTimeUnits);
  }
  ASSERT_EQ(MDAL_G_datasetCount(loaded), static_cast<int>(c.times.size()));
  for (size_t step = 0; step < c.times.size(); ++step) {
    MDAL_DatasetH a = MDAL_G_dataset(loaded, static_cast<int>(step));
    MDAL_DatasetH b = MDAL_G_dataset(group, static_cast<int>(step));
    // Compared exactly, and with the time the written group reports instead of c.times, so any
    // rounding done when the dataset was added is on both sides.
    EXPECT_EQ(MDAL_D_time(a), MDAL_D_time(b)) << "step " << step;
    expectSameValues(valuesOf(a), asStored(written[step]));
    ASSERT_EQ(MDAL_D_hasActiveFlagCapability(a), c.withActiveFlags);
    if (c.withActiveFlags) {
      EXPECT_EQ(activeOf(a), activeOf(b)) << "step " << step;
    }
  }
}

// Quarter and half hours are exact in binary, so those cases stay in hours. The last time is
// 3600001 seconds, below 2^24 and therefore exact as a 32-bit float, which forces the change of
// unit.
INSTANTIATE_TEST_SUITE_P(
    Groups, BinaryDatRoundTrip,
    ::testing::Values(RoundTripCase{"scalar_with_active_flags", true, true, {0, 0.25, 0.5, -1.5}, nullptr},
                      RoundTripCase{"scalar_without_active_flags", true, false, {0, 0.25, 0.5}, nullptr},
                      RoundTripCase{"vector_without_active_flags", false, false, {0, 1}, nullptr},
                      RoundTripCase{"vector_with_active_flags", false, true, {2, 3}, nullptr},
                      // one second past 1000 hours is not a 32-bit float in hours, nor in minutes; it is in seconds
                      RoundTripCase{"times_kept_exact_in_seconds", true, false, {0, 1000.0 + 1.0 / 3600.0}, "seconds"}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.label); });

// Reads the integers in the machine's own byte order. `bytes` must hold at least count * 4 bytes,
// as nothing is checked here; memcpy avoids any demand on alignment.
std::vector<int32_t> leadingInts(const std::string &bytes, size_t count) {
  std::vector<int32_t> ints(count);
  std::memcpy(ints.data(), bytes.data(), count * sizeof(int32_t));
  return ints;
}

TEST(BinaryDatWrite, LayoutStartsAsMdalWritesIt) {
  TempDir dir;
  MeshPtr mesh = makeMesh();
  const std::string file = dir.file("layout.dat");
  const std::string longName(50, 'n');
  MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(mesh.get(), longName.c_str(), DataOnVertices, true,
                                                    MDAL_driverFromName("BINARY_DAT"), file.c_str());
  const std::vector<double> values(6, 1.0);
  MDAL_G_addDataset(group, 0.5, values.data(), nullptr);
  MDAL_G_closeEditMode(group);
  const std::string bytes = contentsOf(file);
  // Fatal, because the checks below read 15 integers (60 bytes) and then 40 bytes of name without
  // testing the length again.
  ASSERT_GT(bytes.size(), 15 * 4u + 40u);
  EXPECT_EQ(leadingInts(bytes, 15),
            (std::vector<int32_t>{3000, 100, 3, 110, 4, 120, 1, 130, 160, 1, 170, 6, 180, 3, 190}));
  // The name field starts right after the integers, at byte 60. Of the 50 characters given, 39
  // remain and the last byte is the terminator.
  EXPECT_EQ(bytes.substr(60, 40), std::string(39, 'n') + '\0');
  // the name keeps the 39 characters a NAME card holds
  MeshPtr reloaded = reload(file);
  EXPECT_STREQ(MDAL_G_name(MDAL_M_datasetGroup(reloaded.get(), 0)), std::string(39, 'n').c_str());
}

TEST(BinaryDatWrite, OnlyVertexGroupsCanBeMade) {
  MeshPtr mesh = makeMesh();
  // With the status cleared, the error found below must come from the refused call.
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_M_addDatasetGroup(mesh.get(), "f", DataOnFaces, true, MDAL_driverFromName("BINARY_DAT"), "x.dat"),
            nullptr);
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::Err_MissingDriverCapability);
}

TEST(BinaryDatWrite, UnwritableTargetIsAPersistError) {
  TempDir dir;
  MeshPtr mesh = makeMesh();
  MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(
      mesh.get(), "g", DataOnVertices, true, MDAL_driverFromName("BINARY_DAT"), dir.file("no/such/dir/x.dat").c_str());
  const std::vector<double> values(6, 1.0);
  MDAL_G_addDataset(group, 0, values.data(), nullptr);
  MDAL_G_closeEditMode(group);
  // The status is read after edit mode is closed, so the test does not say which of the calls
  // above reported the failure.
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::Err_InvalidData);
}

}  // namespace
