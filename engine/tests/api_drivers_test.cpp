/*
 * Compares the drivers registered with the C API against a table of expected names, filters,
 * suffixes and capabilities, and checks how lookups and property getters answer bad input. Table
 * rows whose driver is not registered are passed over, so a build with fewer drivers can still
 * pass if the order holds. Errors surface through two global channels, the last status and the
 * logger callback, so a test resets the status before the calls it judges. Returned texts share
 * one buffer, so a text needed later has to be copied before the next getter runs.
 */
#include <gtest/gtest.h>

#include <set>

#include "api_test_support.hpp"

namespace {

using zorvane_test::LogRecorder;

// MDAL's registry as programs see it; only the drivers we register are checked.
struct DriverRow {
  const char *name;
  const char *longName;
  const char *filters;
  bool loadsMeshes;
  bool savesMeshes;
  // Empty in the rows that cannot save meshes; the getter must then give an empty string, since
  // EXPECT_STREQ treats null as different.
  const char *saveSuffix;
  bool writes[5];  // by MDAL_DataLocation: invalid, vertices, faces, volumes, edges
  // Can be empty although the driver writes datasets, as for PLY and FLO2D, so it says nothing
  // about the capability.
  const char *writeSuffix;
  // -1 means no limit. The getter also returns -1 for an invalid handle, so only the last status
  // tells the two apart.
  int maxFace;
};

// Row order is part of the expectation: positions in this table must rise as the registry is
// walked, so a new row belongs at its driver's place in the registration order.
const DriverRow kMdalRegistry[] = {
    {"2DM", "2DM Mesh File", "*.2dm", true, true, "2dm", {false, false, false, false, false}, "", 6},
    {"XMS_TIN", "XMS Tin Mesh File", "*.tin", true, false, "", {false, false, false, false, false}, "", 3},
    {"SELAFIN",
     "Selafin File",
     "*.slf;;*.ser;;*.geo;;*.res",
     true,
     true,
     "slf",
     {false, true, false, false, false},
     "slf",
     3},
    {"ESRI_TIN", "Esri TIN", "*.adf", true, false, "", {false, false, false, false, false}, "", -1},
    {"PLY", "Stanford PLY Ascii Mesh File", "*.ply", true, true, "ply", {false, true, true, true, true}, "", 100},
    {"FLO2D", "Flo2D", "*.nc;;*.DAT;;*.OUT", true, false, "", {false, false, true, false, false}, "", -1},
    {"HEC2D", "HEC-RAS 2D", "*.hdf", true, false, "", {false, false, false, false, false}, "", -1},
    {"TUFLOWFV", "TUFLOW FV", "*.nc", true, false, "", {false, false, false, false, false}, "", -1},
    {"SWW", "AnuGA", "*.sww", true, false, "", {false, false, false, false, false}, "", -1},
    {"Ugrid", "UGRID", "*.nc", true, true, "nc", {false, true, true, false, false}, "nc", 2147483647},
    {"3Di", "3Di Results", "results_3di.nc", true, false, "", {false, false, false, false, false}, "", -1},
    {"NETCDF", "GDAL NetCDF", "*.nc", true, false, "", {false, false, false, false, false}, "", -1},
    {"GRIB",
     "GDAL Grib",
     "*.grb;;*.grb2;;*.bin;;*.grib;;*.grib1;;*.grib2",
     true,
     false,
     "",
     {false, false, false, false, false},
     "",
     -1},
    {"H2I", "H2i Mesh File", "*.json", true, false, "", {false, false, false, false, false}, "", 4},
    {"ASCII_DAT", "DAT", "*.dat", false, false, "", {false, true, true, false, true}, "dat", -1},
    {"BINARY_DAT", "Binary DAT", "*.dat", false, false, "", {false, true, false, false, false}, "dat", -1},
    {"XMDF", "TUFLOW XMDF", "*.xmdf;;*.h5", true, false, "", {false, false, false, false, false}, "", -1},
    {"XDMF", "XDMF", "*.xdmf;;*.xmf", false, false, "", {false, false, false, false, false}, "", -1},
    {"Mike21", "Mike21 Mesh File", "*.mesh", true, true, "mesh", {false, false, false, false, false}, "", 4},
};

int mdalPosition(const std::string &name) {
  for (int i = 0; i < static_cast<int>(std::size(kMdalRegistry)); ++i)
    if (name == kMdalRegistry[i].name) return i;
  return -1;
}

TEST(Registry, OnlyKnownDriversInMdalsOrderWithStableHandles) {
  // Starting at -1 lets position 0 pass and makes an unknown name, also -1, fail even for the
  // first driver.
  int previous = -1;
  std::set<std::string> seen;
  for (int i = 0; i < MDAL_driverCount(); ++i) {
    MDAL_DriverH driver = MDAL_driverFromIndex(i);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver, MDAL_driverFromIndex(i));
    // Copied at once, because the returned pointer refers to the buffer that later getters reuse.
    const std::string name = MDAL_DR_name(driver);
    const int position = mdalPosition(name);
    EXPECT_GT(position, previous) << name << " is unknown or out of MDAL's order";
    previous = position;
    EXPECT_TRUE(seen.insert(name).second);
    EXPECT_EQ(MDAL_driverFromName(name.c_str()), driver);
  }
}

TEST(Registry, EachDriverAnswersMdalsProperties) {
  for (const DriverRow &row : kMdalRegistry) {
    MDAL_DriverH driver = MDAL_driverFromName(row.name);
    if (driver == nullptr) continue;
    SCOPED_TRACE(row.name);
    // One reset covers the whole row: the final None holds only if no getter, including the one
    // asked about location 42, recorded an error.
    MDAL_ResetStatus();
    EXPECT_STREQ(MDAL_DR_longName(driver), row.longName);
    EXPECT_STREQ(MDAL_DR_filters(driver), row.filters);
    EXPECT_EQ(MDAL_DR_meshLoadCapability(driver), row.loadsMeshes);
    EXPECT_EQ(MDAL_DR_saveMeshCapability(driver), row.savesMeshes);
    EXPECT_STREQ(MDAL_DR_saveMeshSuffix(driver), row.saveSuffix);
    EXPECT_STREQ(MDAL_DR_writeDatasetsSuffix(driver), row.writeSuffix);
    EXPECT_EQ(MDAL_DR_faceVerticesMaximumCount(driver), row.maxFace);
    for (int location = 0; location < 5; ++location)
      EXPECT_EQ(MDAL_DR_writeDatasetsCapability(driver, static_cast<MDAL_DataLocation>(location)), row.writes[location])
          << "location " << location;
    // 42 is no MDAL_DataLocation; the answer is a plain false, not an error.
    EXPECT_FALSE(zorvane_test::writeCapabilityBits(driver, 42));
    EXPECT_EQ(MDAL_LastStatus(), None);
  }
}

TEST(DriverLookup, NegativeIndexRecordsMissingDriver) {
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_driverFromIndex(-1), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  EXPECT_EQ(log.lastMessage(), "No driver with index: -1");
  EXPECT_EQ(LogRecorder::entries().back().level, Error);
}

TEST(DriverLookup, PastTheEndUnknownAndNullNamesGiveNullSilently) {
  MDAL_ResetStatus();
  // The count itself is the first index past the end. Unlike a negative index it leaves the status
  // at None, so a caller must test the handle.
  EXPECT_EQ(MDAL_driverFromIndex(MDAL_driverCount()), nullptr);
  EXPECT_EQ(MDAL_driverFromName("ply"), nullptr);
  EXPECT_EQ(MDAL_driverFromName("Nope"), nullptr);
  EXPECT_EQ(MDAL_driverFromName(""), nullptr);
  EXPECT_EQ(MDAL_driverFromName(nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), None);
}

TEST(DriverLookup, NullOrForeignDriverHandlesRecordMissingDriver) {
  MDAL_SetLoggerCallback(nullptr);
  // A non-null pointer that is no driver, so a null check in the getters would not be enough to
  // refuse it.
  int notADriver = 0;
  for (MDAL_DriverH handle : {static_cast<MDAL_DriverH>(nullptr), static_cast<MDAL_DriverH>(&notADriver)}) {
    MDAL_ResetStatus();
    EXPECT_FALSE(MDAL_DR_meshLoadCapability(handle));
    EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
    MDAL_ResetStatus();
    EXPECT_STREQ(MDAL_DR_name(handle), "");
    EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
    // The seven getters up to the next status check share this reset; each is judged by its own
    // failure value, and the status shows that at least one recorded the error.
    MDAL_ResetStatus();
    EXPECT_EQ(MDAL_DR_faceVerticesMaximumCount(handle), -1);
    EXPECT_FALSE(MDAL_DR_writeDatasetsCapability(handle, DataOnVertices));
    EXPECT_FALSE(MDAL_DR_saveMeshCapability(handle));
    EXPECT_STREQ(MDAL_DR_longName(handle), "");
    EXPECT_STREQ(MDAL_DR_filters(handle), "");
    EXPECT_STREQ(MDAL_DR_saveMeshSuffix(handle), "");
    EXPECT_STREQ(MDAL_DR_writeDatasetsSuffix(handle), "");
    EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
    MDAL_ResetStatus();
    EXPECT_EQ(MDAL_CreateMesh(handle), nullptr);
    EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  }
}

TEST(SharedString, ReturnedTextsShareOneBufferButErrorsReturnAConstant) {
  MDAL_DriverH driver = zorvane_test::anyDriver();
  if (driver == nullptr) GTEST_SKIP() << "no driver registered";
  const char *name = MDAL_DR_name(driver);
  const char *longName = MDAL_DR_longName(driver);
  // Compares addresses, not texts: after the second call, name also reads as the long name.
  EXPECT_EQ(name, longName) << "one buffer for every returned string";
  MDAL_SetLoggerCallback(nullptr);
  const char *failed = MDAL_DR_name(nullptr);
  EXPECT_NE(failed, longName);
  EXPECT_STREQ(longName, MDAL_DR_longName(driver)) << "an error path must not overwrite the buffer";
}

}  // namespace
