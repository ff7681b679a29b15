// Dataset groups and datasets through the C API: creating groups, edit mode, adding datasets,
// MDAL_D_data for every type with its range rules, statistics and write-back on close.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "api_test_support.hpp"

namespace {

using zorvane_test::LogRecorder;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;

// Exercises the life of a dataset group on one small mesh: a driver able to write the wanted
// location is looked up, a group is opened in edit mode, datasets are added, and closing the group
// computes its statistics and writes it through the driver. Errors are seen through the library's
// last status and the last logged message, which outlive the call that set them, so tests reset
// the status where an older error could be mistaken for a new one. A parameterised fixture then
// reads datasets back over a table of types and ranges. Fixture tests skip themselves when no
// registered driver fits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Six vertices, two triangles, one edge.
class DatasetTest : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests may take the mesh for
  // granted.
  void SetUp() override {
    MDAL_DriverH driver = zorvane_test::plyOrAnyDriver();
    if (driver == nullptr) GTEST_SKIP() << "no driver registered";
    // The counts of vertices, faces and edges are 6, 2 and 1, all different, so a size taken from
    // the wrong location shows up in the tests.
    mesh_ = zorvane_test::createMesh(
        driver, {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0}, {3, 3}, {0, 1, 2, 1, 3, 2}, {4}, {5}});
    // Drops any logger and status left by mesh creation or an earlier test; a test that reads
    // messages installs its own LogRecorder afterwards.
    MDAL_SetLoggerCallback(nullptr);
    MDAL_ResetStatus();
  }

  // The handle is borrowed: mesh_ keeps ownership, so callers must not close it.
  MDAL_MeshH mesh() { return mesh_.get(); }

  // A new group written by the first driver that can write at `location`; skips when none can.
  MDAL_DatasetGroupH group(MDAL_DataLocation location, bool scalar, const std::string &file = "/nonexistent/x") {
    // Null tells the caller that no driver fits. The skip itself has to be made in the test body,
    // because GTEST_SKIP returns from the function it stands in and that function must return
    // void. The default path may point nowhere, as the tests that use it never close edit mode.
    MDAL_DriverH writer = zorvane_test::datasetWriter(location);
    if (writer == nullptr) return nullptr;
    return MDAL_M_addDatasetGroup(mesh(), "G", location, scalar, writer, file.c_str());
  }

  // Owns the mesh for the length of one test. The tests never free the group and dataset handles
  // they obtain through it.
  MeshPtr mesh_;
};

// This is a macro and not a function so that its skip returns from the test that uses it.
#define REQUIRE_GROUP(g) \
  if ((g) == nullptr) GTEST_SKIP() << "no registered driver writes this location"

TEST_F(DatasetTest, NewGroupStartsInEditModeWithItsNameAndNoStatistics) {
  MDAL_DatasetGroupH g = group(DataOnVertices, true, "/some/where.dat");
  REQUIRE_GROUP(g);
  EXPECT_TRUE(MDAL_G_isInEditMode(g));
  // The name is kept as an ordinary metadata entry, so a new group already has one, and
  // MDAL_G_name reads the same text.
  ASSERT_EQ(MDAL_G_metadataCount(g), 1);
  EXPECT_STREQ(MDAL_G_metadataKey(g, 0), "name");
  EXPECT_STREQ(MDAL_G_metadataValue(g, 0), "G");
  EXPECT_STREQ(MDAL_G_name(g), "G");
  EXPECT_STREQ(MDAL_G_uri(g), "/some/where.dat");
  EXPECT_STREQ(MDAL_G_referenceTime(g), "");
  EXPECT_EQ(MDAL_G_dataLocation(g), DataOnVertices);
  EXPECT_TRUE(MDAL_G_hasScalarData(g));
  EXPECT_EQ(MDAL_G_mesh(g), mesh());
  EXPECT_EQ(MDAL_G_datasetCount(g), 0);
  EXPECT_FALSE(MDAL_G_isTemporal(g));
  EXPECT_EQ(MDAL_G_maximumVerticalLevelCount(g), 0);
  // A new group is appended, so it is the last one of the mesh.
  EXPECT_EQ(MDAL_M_datasetGroup(mesh(), MDAL_M_datasetGroupCount(mesh()) - 1), g);
  // Starting from 0 makes sure that the NaN checked below was written by the call.
  double min = 0, max = 0;
  MDAL_G_minimumMaximum(g, &min, &max);
  EXPECT_TRUE(std::isnan(min) && std::isnan(max));
  EXPECT_EQ(MDAL_LastStatus(), None);
}

// Each call repairs one argument and leaves the later ones wrong, so the status and message reveal
// which check ran first: mesh, name, file, driver, then the driver's capability.
TEST_F(DatasetTest, AddDatasetGroupChecksInOrder) {
  MDAL_DriverH writer = zorvane_test::datasetWriter(DataOnVertices);
  if (writer == nullptr) GTEST_SKIP() << "no driver writes vertex datasets";
  LogRecorder log(Error);
  // Every pointer is null here, yet the mesh is the one reported.
  EXPECT_EQ(MDAL_M_addDatasetGroup(nullptr, nullptr, DataOnVertices, true, nullptr, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(MDAL_M_addDatasetGroup(mesh(), nullptr, DataOnVertices, true, nullptr, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Name is not valid (null)");
  EXPECT_EQ(MDAL_M_addDatasetGroup(mesh(), "g", DataOnVertices, true, nullptr, nullptr), nullptr);
  EXPECT_EQ(log.lastMessage(), "Dataset group file is not valid (null)");
  EXPECT_EQ(MDAL_M_addDatasetGroup(mesh(), "g", DataOnVertices, true, nullptr, "f"), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  EXPECT_EQ(log.lastMessage(), "Driver is not valid (null)");
  const std::string name = MDAL_DR_name(writer);
  // The driver can write vertex datasets, so only the invalid location can cause this refusal.
  EXPECT_EQ(MDAL_M_addDatasetGroup(mesh(), "g", DataInvalidLocation, true, writer, "f"), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriverCapability);
  EXPECT_EQ(log.lastMessage(), "Driver: " + name + ": does not have Write Dataset capability");
  // Looks for a driver that is valid but cannot write face data. There may be none among those
  // registered, and then this part is passed over.
  MDAL_DriverH nonWriter = zorvane_test::findRegisteredDriver(
      [](MDAL_DriverH d) { return !MDAL_DR_writeDatasetsCapability(d, DataOnFaces); });
  if (nonWriter != nullptr) {
    EXPECT_EQ(MDAL_M_addDatasetGroup(mesh(), "g", DataOnFaces, true, nonWriter, "f"), nullptr);
    EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriverCapability);
  }
  // None of the refused calls may leave a half-made group on the mesh.
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh()), 0);
}

TEST_F(DatasetTest, CloseEditModeComputesGroupStatisticsAndWritesThrough) {
  TempDir dir;
  MDAL_DriverH writer = zorvane_test::datasetWriter(DataOnVertices);
  if (writer == nullptr) GTEST_SKIP() << "no driver writes vertex datasets";
  const std::string file = dir.file("written.dat");
  MDAL_DatasetGroupH g = MDAL_M_addDatasetGroup(mesh(), "depth", DataOnVertices, true, writer, file.c_str());
  // The NaN stands for a vertex without a value and must be left out of the statistics: the first
  // dataset runs from -6 to 5.
  const double first[] = {1, 2, kNaN, 4, 5, -6};
  const double second[] = {10, 20, 30, 40, 50, 60};
  MDAL_DatasetH d1 = MDAL_G_addDataset(g, 0.0, first, nullptr);
  ASSERT_NE(d1, nullptr);
  // A single dataset does not make a group temporal; the second one, added below, does.
  EXPECT_FALSE(MDAL_G_isTemporal(g));
  ASSERT_NE(MDAL_G_addDataset(g, 1.0, second, nullptr), nullptr);
  EXPECT_TRUE(MDAL_G_isTemporal(g));
  double min, max;
  // A dataset has its own minimum and maximum as soon as it is added, while the group still
  // answers NaN.
  MDAL_D_minimumMaximum(d1, &min, &max);
  EXPECT_EQ(min, -6);
  EXPECT_EQ(max, 5);
  MDAL_G_minimumMaximum(g, &min, &max);
  EXPECT_TRUE(std::isnan(min)) << "group statistics wait for the close";

  MDAL_G_closeEditMode(g);
  EXPECT_EQ(MDAL_LastStatus(), None);
  EXPECT_FALSE(MDAL_G_isInEditMode(g));
  // The group's range now spans both datasets: -6 comes from the first and 60 from the second.
  MDAL_G_minimumMaximum(g, &min, &max);
  EXPECT_EQ(min, -6);
  EXPECT_EQ(max, 60);
  EXPECT_TRUE(std::filesystem::exists(MDAL_G_uri(g))) << "the driver wrote the group";

  LogRecorder log(Error);
  // Closing ends the adding of datasets for good, although the values and the time are valid.
  EXPECT_EQ(MDAL_G_addDataset(g, 2.0, second, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  EXPECT_EQ(log.lastMessage(), "Dataset Group is not in edit mode");
  MDAL_G_closeEditMode(g);
  EXPECT_EQ(MDAL_LastStatus(), None) << "closing twice is harmless";
  MDAL_G_setMetadata(g, "units", "m");
  // The two entries are "name", present from the start, and "units".
  EXPECT_EQ(MDAL_G_metadataCount(g), 2) << "metadata stays editable after the close";
}

// A failed save leaves the group open for editing, so a retry writes the file (MDAL leaves it
// read-only, and the retry then writes nothing and reports success).
TEST_F(DatasetTest, FailedWriteReportsPersistErrorAndARetryWrites) {
  TempDir dir;
  // The directory "later" does not exist yet, which is what makes the first two saves fail.
  const std::string file = dir.file("later/g.dat");
  MDAL_DatasetGroupH g = group(DataOnVertices, true, file);
  REQUIRE_GROUP(g);
  const double values[] = {1, 2, 3, 4, 5, 6};
  // Active flags go by face and not by vertex: two triangles, two flags.
  const int active[] = {1, 1};
  ASSERT_NE(MDAL_G_addDataset(g, 0.0, values, active), nullptr);
  LogRecorder log(Error);
  MDAL_G_closeEditMode(g);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Persist error occurred in driver");
  EXPECT_TRUE(MDAL_G_isInEditMode(g));
  double min, max;
  // The statistics are computed even though the write failed, so the maximum is already 6.
  MDAL_G_minimumMaximum(g, &min, &max);
  EXPECT_EQ(max, 6);

  MDAL_G_closeEditMode(g);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData) << "the retry fails again with its status";
  // Removes the only cause of the failure. No dataset is added again, so the third close must
  // write what the group still holds.
  std::filesystem::create_directory(dir.file("later"));
  MDAL_G_closeEditMode(g);
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None);
  EXPECT_FALSE(MDAL_G_isInEditMode(g));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(DatasetTest, AddDatasetChecksInOrder) {
  MDAL_DatasetGroupH faces = group(DataOnFaces, true);
  REQUIRE_GROUP(faces);
  LogRecorder log(Error);
  const double values[] = {1, 2};
  const int active[] = {1, 0};
  // Arguments are spoiled one at a time here too: the group is checked before the values, and the
  // values before the active flags.
  EXPECT_EQ(MDAL_G_addDataset(nullptr, 0, values, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  EXPECT_EQ(log.lastMessage(), "Dataset Group is not valid (null)");
  EXPECT_EQ(MDAL_G_addDataset(faces, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Passed pointer Values is not valid");
  EXPECT_EQ(MDAL_G_addDataset(faces, 0, values, active), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  EXPECT_EQ(log.lastMessage(), "Active flag is only supported on datasets with data on vertices");
  EXPECT_EQ(MDAL_G_datasetCount(faces), 0);
  MDAL_ResetStatus();
  // The same values pass once the flags are gone, so it was the flags alone that caused the
  // refusal above.
  EXPECT_NE(MDAL_G_addDataset(faces, 0, values, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), None);
}

// Times are given in hours and kept as whole milliseconds. -1.5 is exactly -5,400,000 ms and
// returns unchanged, while 1e-7 hours is 0.36 ms and becomes 0.
TEST_F(DatasetTest, TimesAreQuantisedToMilliseconds) {
  MDAL_DatasetGroupH g = group(DataOnVertices, true);
  REQUIRE_GROUP(g);
  const double values[6] = {};
  EXPECT_EQ(MDAL_D_time(MDAL_G_addDataset(g, -1.5, values, nullptr)), -1.5);
  EXPECT_EQ(MDAL_D_time(MDAL_G_addDataset(g, 1e-7, values, nullptr)), 0.0);
  EXPECT_EQ(MDAL_D_time(MDAL_G_addDataset(g, 0.5, values, nullptr)), 0.5);
}

// Milliseconds in an int64 cannot hold these: stored, they would silently read back as 0.
TEST_F(DatasetTest, TimesNoMillisecondCountHoldsAreRefused) {
  MDAL_DatasetGroupH g = group(DataOnVertices, true);
  REQUIRE_GROUP(g);
  const double values[6] = {};
  const double inf = std::numeric_limits<double>::infinity();
  // An int64 ends near 9.2e18. 1e13 hours would be 3.6e19 ms, which is too many, whereas the 1e9
  // hours accepted below are 3.6e15 ms.
  for (double time : {std::nan(""), inf, -inf, 1e300, 1e13}) {
    // Without the reset, the error of the previous time would satisfy the status check for this
    // one.
    MDAL_ResetStatus();
    EXPECT_EQ(MDAL_G_addDataset(g, time, values, nullptr), nullptr) << time;
    EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData) << time;
  }
  EXPECT_EQ(MDAL_G_datasetCount(g), 0);
  EXPECT_EQ(MDAL_D_time(MDAL_G_addDataset(g, 1e9, values, nullptr)), 1e9) << "a hundred thousand years still fit";
}

TEST_F(DatasetTest, ActiveFlagsOnVerticesAreReturnedButIgnoredByStatistics) {
  MDAL_DatasetGroupH g = group(DataOnVertices, true);
  REQUIRE_GROUP(g);
  // The 9 sits on vertex 5, which neither triangle uses. A maximum taken only from vertices of
  // active faces would lose it.
  const double values[] = {-5, 1, 2, 3, 4, 9};
  const int active[] = {1, 0};
  MDAL_DatasetH d = MDAL_G_addDataset(g, 0, values, active);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(MDAL_D_hasActiveFlagCapability(d));
  int flags[2] = {-1, -1};
  EXPECT_EQ(MDAL_D_data(d, 0, 2, ACTIVE_INTEGER, flags), 2);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  // The mesh has two faces, so a request for three flags is refused whole and does not return the
  // two that exist. The buffer has room for two only, so nothing may be written before the range
  // is checked.
  EXPECT_EQ(MDAL_D_data(d, 0, 3, ACTIVE_INTEGER, flags), 0) << "one flag per face";
  double min, max;
  MDAL_D_minimumMaximum(d, &min, &max);
  EXPECT_EQ(min, -5);
  EXPECT_EQ(max, 9);
}

TEST_F(DatasetTest, GroupDatasetIndexChecks) {
  MDAL_DatasetGroupH g = group(DataOnVertices, true);
  REQUIRE_GROUP(g);
  LogRecorder log(Error);
  // In an empty group even index 0 is out of range.
  EXPECT_EQ(MDAL_G_dataset(g, 0), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDatasetGroup);
  EXPECT_EQ(log.lastMessage(), "Requested index: 0 is out of scope for dataset groups");
  EXPECT_EQ(MDAL_G_dataset(g, -1), nullptr);
  EXPECT_EQ(log.lastMessage(), "Requested index: -1 is out of scope for dataset groups");
  const double values[6] = {};
  MDAL_DatasetH d = MDAL_G_addDataset(g, 0, values, nullptr);
  // The index and the add call must give the same handle, and the dataset must lead back to its
  // group.
  EXPECT_EQ(MDAL_G_dataset(g, 0), d);
  EXPECT_EQ(MDAL_D_group(d), g);
}

TEST_F(DatasetTest, GroupMetadataNameAndReferenceTime) {
  MDAL_DatasetGroupH g = group(DataOnVertices, true);
  REQUIRE_GROUP(g);
  MDAL_G_setMetadata(g, "units", "m");
  // Setting the key "name" renames the group, and MDAL_G_setName changes the same entry. Neither
  // adds a new one, so the count stays at 2 with "units".
  MDAL_G_setMetadata(g, "name", "renamed");
  EXPECT_STREQ(MDAL_G_name(g), "renamed");
  MDAL_G_setName(g, "again");
  EXPECT_STREQ(MDAL_G_metadataValue(g, 0), "again");
  EXPECT_EQ(MDAL_G_metadataCount(g), 2);
  LogRecorder log(Error);
  // With two entries the valid indices are 0 and 1, so these are the first index past the end and
  // one before the start.
  for (int bad : {2, -1}) {
    MDAL_ResetStatus();
    EXPECT_STREQ(MDAL_G_metadataKey(g, bad), "");
    EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
    MDAL_ResetStatus();
    EXPECT_STREQ(MDAL_G_metadataValue(g, bad), "");
    EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  }
  // A null name is refused and the old one stays in place.
  MDAL_G_setName(g, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_STREQ(MDAL_G_name(g), "again");
  MDAL_G_setMetadata(g, nullptr, "v");
  EXPECT_EQ(log.lastMessage(), "Passed pointer key is not valid (null)");
  MDAL_G_setMetadata(g, "k", nullptr);
  EXPECT_EQ(log.lastMessage(), "Passed pointer val is not valid (null)");

  // The time is stored in a normal form: fields are padded with zeros and the trailing z is
  // dropped.
  MDAL_G_setReferenceTime(g, "2021-3-4T5:6:7z");
  EXPECT_STREQ(MDAL_G_referenceTime(g), "2021-03-04T05:06:07");
  MDAL_G_setReferenceTime(g, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_STREQ(MDAL_G_referenceTime(g), "2021-03-04T05:06:07");
  // Text that cannot be parsed clears the reference time, unlike the null above, which leaves it
  // untouched.
  MDAL_G_setReferenceTime(g, "junk");
  EXPECT_STREQ(MDAL_G_referenceTime(g), "");
}

// Uses no fixture, since null handles need neither a mesh nor a driver.
TEST(NullGroupAndDataset, RecordTheirStatusesAndFailureValues) {
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_G_mesh(nullptr), nullptr);
  // Two statuses are in use for a null group. Asking for its mesh or its datasets gives
  // Err_IncompatibleDatasetGroup, while the metadata, name, time and close calls give
  // Err_IncompatibleDataset. The two log messages differ as well, in the capital G of "Group".
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDatasetGroup);
  EXPECT_EQ(log.lastMessage(), "Dataset group is not valid (null)");
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_G_datasetCount(nullptr), 0);
  EXPECT_EQ(MDAL_G_dataset(nullptr, 0), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDatasetGroup);

  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_G_metadataCount(nullptr), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  EXPECT_EQ(log.lastMessage(), "Dataset Group is not valid (null)");
  // Text getters answer with an empty string and not with a null pointer, so callers can use the
  // result directly.
  EXPECT_STREQ(MDAL_G_metadataKey(nullptr, 0), "");
  EXPECT_STREQ(MDAL_G_name(nullptr), "");
  EXPECT_STREQ(MDAL_G_driverName(nullptr), "");
  EXPECT_STREQ(MDAL_G_uri(nullptr), "");
  EXPECT_STREQ(MDAL_G_referenceTime(nullptr), "");
  // These two answer true for a null group, so the returned value alone does not show that the
  // handle was bad.
  EXPECT_TRUE(MDAL_G_hasScalarData(nullptr));
  EXPECT_TRUE(MDAL_G_isInEditMode(nullptr));
  EXPECT_FALSE(MDAL_G_isTemporal(nullptr));
  EXPECT_EQ(MDAL_G_dataLocation(nullptr), DataInvalidLocation);
  EXPECT_EQ(MDAL_G_maximumVerticalLevelCount(nullptr), 0);
  MDAL_ResetStatus();
  MDAL_G_setName(nullptr, "n");
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  MDAL_ResetStatus();
  MDAL_G_setReferenceTime(nullptr, "2021-01-01T00:00:00");
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  MDAL_G_closeEditMode(nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);

  double min = 0, max = 0;
  MDAL_G_minimumMaximum(nullptr, &min, &max);
  EXPECT_TRUE(std::isnan(min) && std::isnan(max));
  // Both are set to 1 so that the check below can tell whether the refused call wrote to `max`.
  min = max = 1;
  MDAL_ResetStatus();
  // Group and pointer are both bad, and the status names the pointer. With one output missing, the
  // other is not filled in either.
  MDAL_G_minimumMaximum(nullptr, nullptr, &max);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData) << "pointers are checked first";
  EXPECT_EQ(log.lastMessage(), "Passed pointers min or max are not valid (null)");
  EXPECT_EQ(max, 1);

  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_D_group(nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDataset);
  EXPECT_EQ(log.lastMessage(), "Dataset is not valid (null)");
  // Zero is a valid time, so a null dataset answers NaN.
  EXPECT_TRUE(std::isnan(MDAL_D_time(nullptr)));
  EXPECT_EQ(MDAL_D_valueCount(nullptr), 0);
  EXPECT_EQ(MDAL_D_volumesCount(nullptr), 0);
  EXPECT_EQ(MDAL_D_maximumVerticalLevelCount(nullptr), 0);
  EXPECT_FALSE(MDAL_D_isValid(nullptr));
  EXPECT_FALSE(MDAL_D_hasActiveFlagCapability(nullptr));
  double buffer[1];
  EXPECT_EQ(MDAL_D_data(nullptr, 0, 1, SCALAR_DOUBLE, buffer), 0);
  MDAL_D_minimumMaximum(nullptr, &min, &max);
  EXPECT_TRUE(std::isnan(min));
  MDAL_ResetStatus();
  // The order is the same as for groups: the missing output pointer is reported, not the null
  // dataset.
  MDAL_D_minimumMaximum(nullptr, &min, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
}

// ---- MDAL_D_data ----

enum class Kind { ScalarVertices, VectorFaces, ScalarEdges, ScalarVolumes, VectorVolumes };

// One request to MDAL_D_data and all that it may change: the returned count, the status, the log
// and the buffer.
struct DataCase {
  const char *name;
  Kind kind;
  // A plain int, so that a case can pass a number such as 99 that is no known data type.
  int type;
  int start;
  int count;
  // Counts items and not doubles: a vector is one item, so 2 vector items fill 4 doubles.
  int expectedItems;
  MDAL_Status expectedStatus;
  const char *message;                 // nullptr: nothing logged
  std::vector<double> expectedValues;  // first values written, as doubles (ints converted)
};

// Inherits the mesh and the skipping from DatasetTest and adds only the parameter.
class DatasetDataTest : public DatasetTest, public ::testing::WithParamInterface<DataCase> {
 protected:
  // Datasets whose values are easy to recognise: 10 + i (x) and -(10 + i) (y) per item.
  MDAL_DatasetH makeDataset(Kind kind) {
    const bool scalar = kind == Kind::ScalarVertices || kind == Kind::ScalarEdges || kind == Kind::ScalarVolumes;
    // The last branch takes both volume kinds, scalar and vector.
    const MDAL_DataLocation location = kind == Kind::ScalarVertices ? DataOnVertices
                                       : kind == Kind::VectorFaces  ? DataOnFaces
                                       : kind == Kind::ScalarEdges  ? DataOnEdges
                                                                    : DataOnVolumes;
    MDAL_DatasetGroupH g = group(location, scalar);
    if (g == nullptr) return nullptr;
    std::vector<double> values;
    // Six items cover the largest location, the vertices. Faces use the first two, the edge the
    // first one and the volumes the first five, so one loop serves every kind.
    for (int i = 0; i < 6; ++i) {
      values.push_back(10 + i);
      // Vectors are stored as x, y pairs side by side, so item 1 is 11, -11.
      if (!scalar) values.push_back(-(10 + i));
    }
    // Volumes need level counts and level heights too, and so go through the separate 3D call.
    if (location != DataOnVolumes) return MDAL_G_addDataset(g, 0, values.data(), nullptr);
    // Two faces with 2 and 3 levels: 5 volumes, 2 + 5 level values.
    const int levels[] = {2, 3};
    // A face with n levels has n + 1 level boundaries, so 2 and 3 levels need 3 + 4 = 7 values.
    // The second face starts again at 0.
    const double extrusions[] = {0, -1, -2, 0, -1, -2, -3};
    return MDAL_G_addDataset3D(g, 0, values.data(), levels, extrusions);
  }
};

TEST_P(DatasetDataTest, ReturnsItemsOrRecordsTheError) {
  const DataCase &c = GetParam();
  MDAL_DatasetH d = makeDataset(c.kind);
  if (d == nullptr) GTEST_SKIP() << "no registered driver writes this location";
  LogRecorder log(Error);
  // Clears whatever the creation of the dataset left behind, so the status checked below belongs
  // to the read alone.
  MDAL_ResetStatus();
  // Each buffer is larger than any request in the table and filled with -999, so an untouched
  // element can be told from a written one.
  std::vector<double> doubles(64, -999);
  std::vector<int> ints(64, -999);
  const bool intType = c.type == ACTIVE_INTEGER || c.type == VERTICAL_LEVEL_COUNT_INTEGER ||
                       c.type == FACE_INDEX_TO_VOLUME_INDEX_INTEGER;
  // These three types are returned as ints and the rest as doubles, so the buffer must match the
  // type asked for.
  void *buffer = intType ? static_cast<void *>(ints.data()) : static_cast<void *>(doubles.data());
  EXPECT_EQ(zorvane_test::dataBits(d, c.start, c.count, c.type, buffer), c.expectedItems);
  EXPECT_EQ(MDAL_LastStatus(), c.expectedStatus);
  if (c.message != nullptr) {
    EXPECT_EQ(log.lastMessage(), c.message);
  } else {
    // A case without a message must log nothing at all, which also catches successful reads that
    // still report an error.
    EXPECT_TRUE(LogRecorder::entries().empty());
  }
  // A case may end its list with -999 to prove that writing stopped there. Refused reads with
  // {-999} show that the buffer was left alone.
  for (size_t i = 0; i < c.expectedValues.size(); ++i)
    EXPECT_EQ(intType ? double(ints[i]) : doubles[i], c.expectedValues[i]) << "value " << i;
}

// The names end up in the test names, so they must be unique and free of spaces and punctuation.
std::string dataCaseName(const ::testing::TestParamInfo<DataCase> &info) { return info.param.name; }

// The same message covers ranges past the end, negative starts or counts, and unknown types.
constexpr const char *kLimit = "Reached out of values limit";
constexpr const char *kNotVolumes = "Dataset Group does not have data on volumes in 3D";

// A start must lie inside the data: start 6 with count 0 is refused on six vertices, while start 2
// with count 0 is fine. FaceToVolume gives 0 and 2 because the first face owns two volumes. For
// vector volumes the limit is 2 * 5 = 10: 4 + 6 just fits and returns the one pair left, 5 + 5
// fits and returns none, and 5 + 6 = 11 is an error.
INSTANTIATE_TEST_SUITE_P(
    Types, DatasetDataTest,
    ::testing::Values(
        DataCase{"ScalarAll", Kind::ScalarVertices, SCALAR_DOUBLE, 0, 6, 6, None, nullptr, {10, 11, 12, 13, 14, 15}},
        DataCase{"ScalarTail", Kind::ScalarVertices, SCALAR_DOUBLE, 4, 2, 2, None, nullptr, {14, 15}},
        DataCase{
            "ScalarPastEnd", Kind::ScalarVertices, SCALAR_DOUBLE, 4, 3, 0, Err_IncompatibleDataset, kLimit, {-999}},
        DataCase{"ScalarStartAtEnd", Kind::ScalarVertices, SCALAR_DOUBLE, 6, 0, 0, Err_IncompatibleDataset, kLimit, {}},
        DataCase{"ScalarCountZero", Kind::ScalarVertices, SCALAR_DOUBLE, 2, 0, 0, None, nullptr, {-999}},
        DataCase{
            "ScalarNegativeStart", Kind::ScalarVertices, SCALAR_DOUBLE, -1, 1, 0, Err_IncompatibleDataset, kLimit, {}},
        DataCase{
            "ScalarNegativeCount", Kind::ScalarVertices, SCALAR_DOUBLE, 1, -1, 0, Err_IncompatibleDataset, kLimit, {}},
        DataCase{"UnknownType", Kind::ScalarVertices, 99, 0, 1, 0, Err_IncompatibleDataset, kLimit, {}},
        DataCase{"VectorOnScalar",
                 Kind::ScalarVertices,
                 VECTOR_2D_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Dataset Group is scalar",
                 {}},
        DataCase{"ActiveWithoutFlags",
                 Kind::ScalarVertices,
                 ACTIVE_INTEGER,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Dataset Group does not support Active Flag",
                 {}},
        DataCase{"LevelCountsOn2D",
                 Kind::ScalarVertices,
                 VERTICAL_LEVEL_COUNT_INTEGER,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 kNotVolumes,
                 {}},
        DataCase{"LevelValuesOn2D",
                 Kind::ScalarVertices,
                 VERTICAL_LEVEL_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 kNotVolumes,
                 {}},
        DataCase{"FaceToVolumeOn2D",
                 Kind::ScalarVertices,
                 FACE_INDEX_TO_VOLUME_INDEX_INTEGER,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 kNotVolumes,
                 {}},
        DataCase{"ScalarVolumesOn2D",
                 Kind::ScalarVertices,
                 SCALAR_VOLUMES_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 kNotVolumes,
                 {}},
        DataCase{"VectorFaces", Kind::VectorFaces, VECTOR_2D_DOUBLE, 0, 2, 2, None, nullptr, {10, -10, 11, -11}},
        DataCase{"VectorFacesSecond", Kind::VectorFaces, VECTOR_2D_DOUBLE, 1, 1, 1, None, nullptr, {11, -11, -999}},
        DataCase{
            "VectorFacesPastEnd", Kind::VectorFaces, VECTOR_2D_DOUBLE, 1, 2, 0, Err_IncompatibleDataset, kLimit, {}},
        DataCase{"ScalarOnVector",
                 Kind::VectorFaces,
                 SCALAR_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Dataset Group is not scalar",
                 {}},
        DataCase{"ScalarEdges", Kind::ScalarEdges, SCALAR_DOUBLE, 0, 1, 1, None, nullptr, {10, -999}},
        DataCase{"ScalarOnVolumes",
                 Kind::ScalarVolumes,
                 SCALAR_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Scalar access only supported on datasets with data on vertices or faces",
                 {}},
        DataCase{"ActiveOnVolumes",
                 Kind::ScalarVolumes,
                 ACTIVE_INTEGER,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Dataset Group does not support Active Flag",
                 {}},
        DataCase{"LevelCounts", Kind::ScalarVolumes, VERTICAL_LEVEL_COUNT_INTEGER, 0, 2, 2, None, nullptr, {2, 3}},
        DataCase{"LevelCountsPastFaces",
                 Kind::ScalarVolumes,
                 VERTICAL_LEVEL_COUNT_INTEGER,
                 0,
                 3,
                 0,
                 Err_IncompatibleDataset,
                 kLimit,
                 {}},
        DataCase{
            "FaceToVolume", Kind::ScalarVolumes, FACE_INDEX_TO_VOLUME_INDEX_INTEGER, 0, 2, 2, None, nullptr, {0, 2}},
        DataCase{"LevelValues",
                 Kind::ScalarVolumes,
                 VERTICAL_LEVEL_DOUBLE,
                 0,
                 7,
                 7,
                 None,
                 nullptr,
                 {0, -1, -2, 0, -1, -2, -3}},
        DataCase{"LevelValuesPastEnd",
                 Kind::ScalarVolumes,
                 VERTICAL_LEVEL_DOUBLE,
                 5,
                 3,
                 0,
                 Err_IncompatibleDataset,
                 kLimit,
                 {}},
        DataCase{
            "ScalarVolumes", Kind::ScalarVolumes, SCALAR_VOLUMES_DOUBLE, 0, 5, 5, None, nullptr, {10, 11, 12, 13, 14}},
        DataCase{"ScalarVolumesTail", Kind::ScalarVolumes, SCALAR_VOLUMES_DOUBLE, 3, 2, 2, None, nullptr, {13, 14}},
        DataCase{"ScalarVolumesPastEnd",
                 Kind::ScalarVolumes,
                 SCALAR_VOLUMES_DOUBLE,
                 3,
                 3,
                 0,
                 Err_IncompatibleDataset,
                 kLimit,
                 {}},
        DataCase{"VectorVolumesOnScalar",
                 Kind::ScalarVolumes,
                 VECTOR_2D_VOLUMES_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Dataset Group is scalar",
                 {}},
        DataCase{"VectorOnVolumes",
                 Kind::VectorVolumes,
                 VECTOR_2D_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Vector access only supported on datasets with data on vertices or faces",
                 {}},
        DataCase{"ScalarVolumesOnVector",
                 Kind::VectorVolumes,
                 SCALAR_VOLUMES_DOUBLE,
                 0,
                 1,
                 0,
                 Err_IncompatibleDataset,
                 "Dataset Group is not scalar",
                 {}},
        DataCase{"VectorVolumes",
                 Kind::VectorVolumes,
                 VECTOR_2D_VOLUMES_DOUBLE,
                 0,
                 5,
                 5,
                 None,
                 nullptr,
                 {10, -10, 11, -11, 12, -12}},
        // The limit is twice the pairs: within it but past the real end gives fewer pairs, no error.
        DataCase{"VectorVolumesShort",
                 Kind::VectorVolumes,
                 VECTOR_2D_VOLUMES_DOUBLE,
                 4,
                 6,
                 1,
                 None,
                 nullptr,
                 {14, -14, -999}},
        DataCase{"VectorVolumesNone", Kind::VectorVolumes, VECTOR_2D_VOLUMES_DOUBLE, 5, 5, 0, None, nullptr, {-999}},
        DataCase{"VectorVolumesPastLimit",
                 Kind::VectorVolumes,
                 VECTOR_2D_VOLUMES_DOUBLE,
                 5,
                 6,
                 0,
                 Err_IncompatibleDataset,
                 kLimit,
                 {}}),
    dataCaseName);

TEST_F(DatasetTest, NullBufferIsRecordedNotDereferenced) {
  MDAL_DatasetGroupH g = group(DataOnVertices, true);
  REQUIRE_GROUP(g);
  const double values[6] = {};
  MDAL_DatasetH d = MDAL_G_addDataset(g, 0, values, nullptr);
  // Dataset, type and range are all valid, so only the missing buffer can be the cause.
  EXPECT_EQ(MDAL_D_data(d, 0, 3, SCALAR_DOUBLE, nullptr), 0);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
}

TEST_F(DatasetTest, VolumeDatasetShapeAndItsChecks) {
  MDAL_DatasetGroupH g = group(DataOnVolumes, true);
  REQUIRE_GROUP(g);
  const double values[] = {1, 2, 3, 4, 5};
  const int levels[] = {2, 3};
  const double extrusions[] = {0, -1, -2, 0, -1, -2, -3};
  LogRecorder log(Error);
  // A volume group takes datasets only through the 3D call, because the plain one has no way to
  // pass levels.
  EXPECT_EQ(MDAL_G_addDataset(g, 0, values, nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriverCapability);
  EXPECT_EQ(log.lastMessage(), "Cannot save 3D dataset as a 2D dataset");
  // The values are present but the level counts are not; the message speaks of values all the
  // same.
  EXPECT_EQ(MDAL_G_addDataset3D(g, 0, values, nullptr, extrusions), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
  EXPECT_EQ(log.lastMessage(), "Passed pointer Values are not valid");
  // The sum 2 - 1 is still positive, so a check of the total alone would miss the negative count.
  const int negative[] = {2, -1};
  EXPECT_EQ(MDAL_G_addDataset3D(g, 0, values, negative, extrusions), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);

  MDAL_DatasetH d = MDAL_G_addDataset3D(g, 0, values, levels, extrusions);
  ASSERT_NE(d, nullptr);
  // Both counts are the sum of the levels, 2 + 3 = 5, and the vertical maximum is the larger of
  // the two, 3.
  EXPECT_EQ(MDAL_D_valueCount(d), 5);
  EXPECT_EQ(MDAL_D_volumesCount(d), 5);
  EXPECT_EQ(MDAL_D_maximumVerticalLevelCount(d), 3);
  // The group's level maximum is known while it is still being edited, unlike its minimum and
  // maximum, which wait for the close.
  EXPECT_EQ(MDAL_G_maximumVerticalLevelCount(g), 3);
  double min, max;
  MDAL_D_minimumMaximum(d, &min, &max);
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 5);

  MDAL_DatasetGroupH vertices = group(DataOnVertices, true);
  ASSERT_NE(vertices, nullptr);
  // The opposite mismatch: complete 3D data is refused by a group on vertices.
  EXPECT_EQ(MDAL_G_addDataset3D(vertices, 0, values, levels, extrusions), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriverCapability);
  EXPECT_EQ(log.lastMessage(), "Cannot write 3D data to a Dataset Group that does not have Data On Volumes");
}

TEST_F(DatasetTest, ValueCountFollowsTheLocation) {
  const std::pair<MDAL_DataLocation, int> expected[] = {{DataOnVertices, 6}, {DataOnFaces, 2}, {DataOnEdges, 1}};
  for (const auto &[location, count] : expected) {
    // Vector groups are used here, so the test also shows that the value count means pairs and not
    // doubles.
    MDAL_DatasetGroupH g = group(location, false);
    // Moves on to the next location and does not skip the test, so one missing driver does not
    // hide the others.
    if (g == nullptr) continue;
    // Two doubles for each item, x and y, all 3. Six vertices therefore need 12 numbers.
    const std::vector<double> values(2 * static_cast<size_t>(count), 3.0);
    MDAL_DatasetH d = MDAL_G_addDataset(g, 0, values.data(), nullptr);
    EXPECT_EQ(MDAL_D_valueCount(d), count) << location;
    EXPECT_EQ(MDAL_D_volumesCount(d), 0);
    EXPECT_TRUE(MDAL_D_isValid(d));
    EXPECT_FALSE(MDAL_D_hasActiveFlagCapability(d));
    double min, max;
    MDAL_D_minimumMaximum(d, &min, &max);
    // Each vector is (3, 3), so its length is the root of 9 + 9 = 18; a maximum over single
    // components would be 3.
    EXPECT_DOUBLE_EQ(max, std::sqrt(18.0)) << "vector statistics use the magnitude";
  }
}

}  // namespace
