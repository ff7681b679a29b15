// Loading, listing, creating and saving meshes through the C API: the statuses of every check.
#include <gtest/gtest.h>

#include <filesystem>

#include "api_test_support.hpp"

namespace {

using zorvane_test::LogRecorder;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;

// Text that makes a file exist while the drivers' probing rejects it, so a test can tell a file
// that is absent (Err_FileNotFound) from one that nothing can read (Err_UnknownFormat).
constexpr const char *kUnreadable = "no driver reads this text\n";

// prefix + quoted("", file) + suffix, built by appending (GCC 12 misreports chained operator+).
std::string quoted(const std::string &prefix, const std::string &file, const std::string &suffix = "") {
  // With prefix PLY:, file /t/a.ply and suffix :mesh the result is PLY:"/t/a.ply":mesh. The file
  // text goes in as it is, with no escaping, and an empty prefix gives just the quoted path.
  std::string uri = prefix;
  uri += '"';
  uri += file;
  uri += '"';
  uri += suffix;
  return uri;
}

// The URI is a function because it depends on a temporary directory that exists only once the test
// body runs. Lambdas without captures convert to this plain function pointer, so a row cannot
// capture anything.
struct LoadCase {
  const char *name;
  std::string (*uri)(const TempDir &);
  MDAL_Status status;
  const char *message;  // nullptr: not checked
};

class LoadMeshErrorTest : public ::testing::TestWithParam<LoadCase> {};

// Builds the URI first, which also writes the file a row needs, and then resets the status, so
// that the value read afterwards comes from this load and not from an earlier test.
TEST_P(LoadMeshErrorTest, ReturnsNullWithStatus) {
  TempDir dir;
  const std::string uri = GetParam().uri(dir);
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_LoadMesh(uri.c_str()), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), GetParam().status);
  // A message holding the temporary path cannot be written into the table. Rows such as Missing
  // therefore pass nullptr, and MissingFileNamesTheParsedPath checks that text instead.
  if (GetParam().message != nullptr) {
    EXPECT_EQ(log.lastMessage(), GetParam().message);
  }
}

// GoogleTest builds the test name from this, so each row's name must be unique and hold no spaces
// or punctuation.
std::string loadCaseName(const ::testing::TestParamInfo<LoadCase> &info) { return info.param.name; }

// Read together, the rows fix the order of the checks. An unknown driver with a missing file gives
// Err_FileNotFound, but with an existing file Err_MissingDriver, so the file is looked up before
// the driver. The driver name is compared with its trailing space kept, as the "PLY " message
// shows. An empty name before the colon counts as no driver at all, so an existing file goes on to
// probing and ends in Err_UnknownFormat.
INSTANTIATE_TEST_SUITE_P(
    Uris, LoadMeshErrorTest,
    ::testing::Values(
        LoadCase{"Empty", [](const TempDir &) { return std::string(); }, Err_FileNotFound, "File  could not be found"},
        LoadCase{"Missing", [](const TempDir &d) { return d.file("missing.ply"); }, Err_FileNotFound, nullptr},
        LoadCase{"UnknownDriverMissingFile", [](const TempDir &d) { return quoted("Nope:", d.file("missing")); },
                 Err_FileNotFound, nullptr},
        LoadCase{"UnknownDriverExistingFile",
                 [](const TempDir &d) { return quoted("Nope:", d.write("x.txt", kUnreadable)); }, Err_MissingDriver,
                 "Could not find driver with name: Nope"},
        LoadCase{"DriverNameWithSpace", [](const TempDir &d) { return quoted("PLY :", d.write("x.txt", kUnreadable)); },
                 Err_MissingDriver, "Could not find driver with name: PLY "},
        LoadCase{"UnquotedDriverIsPartOfThePath",
                 [](const TempDir &d) {
                   // The file x.ply does exist, so Err_FileNotFound can only mean that 2DM: was
                   // read as the start of the path. Without this write the row would pass for the
                   // wrong reason.
                   d.write("x.ply", kUnreadable);
                   std::string uri = "2DM:";
                   uri += d.file("x.ply");
                   return uri;
                 },
                 Err_FileNotFound, nullptr},
        LoadCase{"Directory", [](const TempDir &d) { return d.path().string(); }, Err_UnknownFormat,
                 "Unable to load mesh (null)"},
        LoadCase{"NoDriverReadsIt", [](const TempDir &d) { return d.write("x.txt", kUnreadable); }, Err_UnknownFormat,
                 "Unable to load mesh (null)"},
        LoadCase{"QuotedNoDriverReadsIt", [](const TempDir &d) { return quoted("", d.write("x.txt", kUnreadable)); },
                 Err_UnknownFormat, nullptr},
        LoadCase{"EmptyDriverNameIsNoDriver",
                 [](const TempDir &d) { return quoted(":", d.write("x.txt", kUnreadable)); }, Err_UnknownFormat,
                 nullptr},
        LoadCase{"EmptyDriverNameMissingFile", [](const TempDir &d) { return quoted(":", d.file("missing"), ":m"); },
                 Err_FileNotFound, nullptr}),
    loadCaseName);

// Null and empty URIs share the status but not the text: the empty one is treated as a path and
// reported as a file that could not be found.
TEST(LoadMesh, NullUriRecordsFileNotFound) {
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_LoadMesh(nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);
  EXPECT_EQ(log.lastMessage(), "Mesh file is not valid (null)");
}

// The message holds only the path between the quotes; the driver prefix and the :mesh suffix are
// gone. PLY need not be registered, because a missing file is reported before the driver is looked
// up.
TEST(LoadMesh, MissingFileNamesTheParsedPath) {
  TempDir dir;
  LogRecorder log(Error);
  const std::string file = dir.file("gone.ply");
  EXPECT_EQ(MDAL_LoadMesh(quoted("PLY:", file, ":mesh").c_str()), nullptr);
  EXPECT_EQ(log.lastMessage(), "File " + file + " could not be found");
}

// Covers a driver that is found by name but lacks the mesh loading capability. Unlike an unknown
// name, this gives a null mesh without a new status, so a caller must test the pointer and not
// rely on the status alone.
TEST(LoadMesh, DriverThatCannotLoadMeshesReturnsNullSilently) {
  MDAL_DriverH datasetOnly =
      zorvane_test::findRegisteredDriver([](MDAL_DriverH d) { return !MDAL_DR_meshLoadCapability(d); });
  if (datasetOnly == nullptr) GTEST_SKIP() << "every registered driver loads meshes";
  TempDir dir;
  const std::string uri = quoted(std::string(MDAL_DR_name(datasetOnly)) + ":", dir.write("x.dat", kUnreadable));
  MDAL_SetLoggerCallback(nullptr);
  // A marker status: if it is still there after the load, the call neither reset the status nor
  // recorded an error of its own.
  MDAL_SetStatus(Warn, Warn_InvalidElements, "earlier");
  EXPECT_EQ(MDAL_LoadMesh(uri.c_str()), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Warn_InvalidElements);
}

// Only a null URI gives a null pointer. A missing file, an unknown driver and an unreadable file
// give an empty string, and the status is what separates those cases.
TEST(MeshNames, ErrorsAndTheNullPointerForNull) {
  TempDir dir;
  LogRecorder log(Error);
  MDAL_ResetStatus();
  EXPECT_EQ(MDAL_MeshNames(nullptr), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);

  MDAL_ResetStatus();
  EXPECT_STREQ(MDAL_MeshNames(dir.file("missing").c_str()), "");
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);

  const std::string file = dir.write("x.txt", kUnreadable);
  MDAL_ResetStatus();
  EXPECT_STREQ(MDAL_MeshNames(quoted("Nope:", file).c_str()), "");
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  // The wording differs from that of MDAL_LoadMesh, which says "Could not find driver with name:
  // Nope" for the same mistake.
  EXPECT_EQ(log.lastMessage(), "No such driver with name Nope");

  // A file that no driver recognises is not an error when listing: the answer is empty and the
  // status stays None, where MDAL_LoadMesh records Err_UnknownFormat. The empty driver name in the
  // second call again means no driver and takes the same route.
  MDAL_ResetStatus();
  EXPECT_STREQ(MDAL_MeshNames(file.c_str()), "");
  EXPECT_EQ(MDAL_LastStatus(), None);
  EXPECT_STREQ(MDAL_MeshNames(quoted(":", file).c_str()), "");
  EXPECT_EQ(MDAL_LastStatus(), None);
}

// The file holds unreadable text, yet a single-mesh driver named in the URI still answers, so its
// contents do not matter here.
TEST(MeshNames, NamedDriverAnswersWithoutProbing) {
  TempDir dir;
  const std::string file = dir.write("x.2dm", kUnreadable);
  // Counts the drivers really tested, so that a build with none of them is reported as skipped and
  // not as passed.
  int checked = 0;
  for (int i = 0; i < MDAL_driverCount(); ++i) {
    const std::string name = MDAL_DR_name(MDAL_driverFromIndex(i));
    // Multi-mesh drivers open the file to list its meshes; single-mesh drivers just answer.
    if (name == "Ugrid" || name == "XMDF" || name == "3Di" || name == "FLO2D" || name == "H2I") continue;
    MDAL_ResetStatus();
    // The mesh name after the path is dropped: PLY:"/t/x.2dm":ignored comes back as
    // PLY:"/t/x.2dm".
    EXPECT_EQ(std::string(MDAL_MeshNames(quoted(name + ":", file, ":ignored").c_str())), quoted(name + ":", file));
    EXPECT_EQ(MDAL_LastStatus(), None);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no single-mesh driver registered";
}

// Both capabilities are needed because the callers write a file and read it back with the same
// driver. The result is null when no driver has both, so callers test it before use.
MDAL_DriverH saveAndLoadDriver() {
  return zorvane_test::findRegisteredDriver(
      [](MDAL_DriverH d) { return MDAL_DR_saveMeshCapability(d) && MDAL_DR_meshLoadCapability(d); });
}

// The smallest mesh with a face: vertices (0,0,1), (1,0,2) and (0,1,3), one face of size 3, and
// its indices 0, 1, 2. The last two lists stay empty. The round trips below rely on these counts
// of three vertices and one face.
MeshPtr triangle(MDAL_DriverH driver) {
  return zorvane_test::createMesh(driver, {{0, 0, 1, 1, 0, 2, 0, 1, 3}, {3}, {0, 1, 2}, {}, {}});
}

TEST(MeshNames, ProbedFileGivesTheDriverUriAndLoadsBareQuotedAndNamed) {
  MDAL_DriverH driver = saveAndLoadDriver();
  if (driver == nullptr) GTEST_SKIP() << "no driver saves and loads meshes";
  TempDir dir;
  const std::string name = MDAL_DR_name(driver);
  // The colon in the file name is deliberate: a bare path must not be split there and have "we"
  // taken for a driver name. The suffix is the one the driver itself reports for saved meshes.
  const std::string file = dir.file("we:ird." + std::string(MDAL_DR_saveMeshSuffix(driver)));
  MeshPtr mesh = triangle(driver);
  MDAL_SaveMesh(mesh.get(), file.c_str(), name.c_str());
  // Stops here if the save failed, since every later check reads this file.
  ASSERT_EQ(MDAL_LastStatus(), None);

  MDAL_ResetStatus();
  // The bare path names no driver, so the name in the answer can only come from probing the file.
  EXPECT_EQ(std::string(MDAL_MeshNames(file.c_str())), quoted(name + ":", file));
  // The last spelling is the very URI that MDAL_MeshNames returned, so a listed name can be passed
  // straight to MDAL_LoadMesh. ASSERT_NE guards the face count from a null mesh and prints the
  // spelling that failed.
  for (const std::string &uri : {file, quoted("", file), quoted(name + ":", file)}) {
    MeshPtr loaded(MDAL_LoadMesh(uri.c_str()));
    ASSERT_NE(loaded, nullptr) << uri;
    EXPECT_EQ(MDAL_M_faceCount(loaded.get()), 1);
  }
}

// Runs over all registered drivers whatever their capabilities, because creating a mesh in memory
// asks for neither loading nor saving. The maximum face size is 0 while there are no faces.
TEST(CreateMesh, EveryDriverGivesAnEmptyEditableMesh) {
  for (int i = 0; i < MDAL_driverCount(); ++i) {
    MDAL_DriverH driver = MDAL_driverFromIndex(i);
    MDAL_ResetStatus();
    MeshPtr mesh(MDAL_CreateMesh(driver));
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(MDAL_M_driverName(mesh.get()), MDAL_DR_name(driver));
    EXPECT_EQ(MDAL_M_vertexCount(mesh.get()), 0);
    EXPECT_EQ(MDAL_M_faceCount(mesh.get()), 0);
    EXPECT_EQ(MDAL_M_edgeCount(mesh.get()), 0);
    EXPECT_EQ(MDAL_M_faceVerticesMaximumCount(mesh.get()), 0);
    EXPECT_STREQ(MDAL_M_projection(mesh.get()), "");
    EXPECT_EQ(MDAL_M_metadataCount(mesh.get()), 0);
    EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0);
    EXPECT_EQ(MDAL_LastStatus(), None);
  }
}

// Each stage gets arguments that pass the earlier checks and fail the next one, so the status
// shows which check ran first. The mesh has no faces and its driver need not be able to save, as
// the driver that matters is the one named in the call.
TEST(SaveMesh, ChecksFileThenDriverThenCapabilityThenMeshThenFaces) {
  MDAL_DriverH driver = zorvane_test::anyDriver();
  if (driver == nullptr) GTEST_SKIP() << "no driver registered";
  TempDir dir;
  const std::string file = dir.file("out.any");
  MeshPtr mesh(MDAL_CreateMesh(driver));
  LogRecorder log(Error);

  // The file is reported even if PLY is not registered, because the null path is checked before
  // the driver name.
  MDAL_SaveMesh(mesh.get(), nullptr, "PLY");
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);
  EXPECT_EQ(log.lastMessage(), "Mesh file is not valid (null)");
  MDAL_SaveMesh(mesh.get(), file.c_str(), "Nope");
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  EXPECT_EQ(log.lastMessage(), "No driver with name: Nope");
  // A null driver name is handled like an unknown one.
  MDAL_SaveMesh(mesh.get(), file.c_str(), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);

  MDAL_DriverH cannotSave =
      zorvane_test::findRegisteredDriver([](MDAL_DriverH d) { return !MDAL_DR_saveMeshCapability(d); });
  if (cannotSave != nullptr) {
    const std::string name = MDAL_DR_name(cannotSave);
    MDAL_SaveMesh(mesh.get(), file.c_str(), name.c_str());
    EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriverCapability);
    EXPECT_EQ(log.lastMessage(), "Driver " + name + " does not have SaveMesh capability");
  }
  MDAL_DriverH saver = zorvane_test::findRegisteredDriver([](MDAL_DriverH d) { return MDAL_DR_saveMeshCapability(d); });
  // The checks above have already counted, so a build without a saving driver ends the test here
  // and does not mark it as skipped.
  if (saver == nullptr) return;
  const std::string saverName = MDAL_DR_name(saver);
  // File, driver and capability are all valid now, which leaves the null mesh as the only cause.
  // None of the refused saves may have created the output file.
  MDAL_SaveMesh(nullptr, file.c_str(), saverName.c_str());
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Two drivers are involved: the mesh is created with one that admits the large face, and the save
// names another with a lower limit. The limit that counts when saving is that of the target
// driver.
TEST(SaveMesh, FaceLargerThanTheDriverLimitIsIncompatible) {
  MDAL_DriverH saver = zorvane_test::findRegisteredDriver(
      [](MDAL_DriverH d) { return MDAL_DR_saveMeshCapability(d) && MDAL_DR_faceVerticesMaximumCount(d) < 100; });
  MDAL_DriverH roomy = zorvane_test::findRegisteredDriver([](MDAL_DriverH d) {
    const int limit = MDAL_DR_faceVerticesMaximumCount(d);
    // A limit of -1 is accepted here as meaning no limit.
    return limit == -1 || limit >= 100;
  });
  if (saver == nullptr || roomy == nullptr) GTEST_SKIP() << "needs a limited saver and a driver allowing 100-gons";
  const int limit = MDAL_DR_faceVerticesMaximumCount(saver);
  MeshPtr mesh(MDAL_CreateMesh(roomy));
  // For a limit of 4 the polygon has the five indices 0 to 4. As the limit is below 100, the
  // indices stay within the 100 vertices. The vertices all lie at the origin, since only the
  // counts matter to this check.
  std::vector<double> xyz(3 * 100, 0.0);
  std::vector<int> polygon(static_cast<size_t>(limit) + 1);
  for (size_t i = 0; i < polygon.size(); ++i) polygon[i] = static_cast<int>(i);
  int size = limit + 1;
  MDAL_M_addVertices(mesh.get(), 100, xyz.data());
  MDAL_M_addFaces(mesh.get(), 1, &size, polygon.data());
  // If the face had been refused here, the save would have nothing too large to reject.
  ASSERT_EQ(MDAL_M_faceCount(mesh.get()), 1);
  TempDir dir;
  const std::string name = MDAL_DR_name(saver);
  LogRecorder log(Error);
  MDAL_SaveMesh(mesh.get(), dir.file("out").c_str(), name.c_str());
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  EXPECT_EQ(log.lastMessage(), "Mesh is incompatible with driver " + name);
  // The mesh is refused before any output file is created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

// Saving through a URI never probes for a driver: the URI has to name one.
TEST(SaveMeshWithUri, ParsesTheUriBeforeTheSameChecks) {
  MDAL_DriverH driver = zorvane_test::anyDriver();
  if (driver == nullptr) GTEST_SKIP() << "no driver registered";
  TempDir dir;
  MeshPtr mesh(MDAL_CreateMesh(driver));
  LogRecorder log(Error);
  MDAL_SaveMeshWithUri(mesh.get(), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);
  // An empty URI gets the same message as null, unlike MDAL_LoadMesh, which looks for a file with
  // an empty name.
  MDAL_SaveMeshWithUri(mesh.get(), "");
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);
  EXPECT_EQ(log.lastMessage(), "Mesh file is not valid (null)");
  // A bare path carries no driver part, so the lookup runs with an empty name and the message ends
  // after the colon. Quoting the path changes nothing.
  MDAL_SaveMeshWithUri(mesh.get(), dir.file("bare.ply").c_str());
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  EXPECT_EQ(log.lastMessage(), "No driver with name: ");
  MDAL_SaveMeshWithUri(mesh.get(), quoted("", dir.file("quoted.ply")).c_str());
  EXPECT_EQ(MDAL_LastStatus(), Err_MissingDriver);
  MDAL_SaveMeshWithUri(mesh.get(), quoted("Nope:", dir.file("n.ply")).c_str());
  EXPECT_EQ(log.lastMessage(), "No driver with name: Nope");

  MDAL_DriverH saver = saveAndLoadDriver();
  if (saver == nullptr) return;
  const std::string name = MDAL_DR_name(saver);
  MeshPtr full = triangle(saver);
  // The extension is not taken from the driver, as the URI names the driver for both the save and
  // the load.
  const std::string file = dir.file("named.out");
  MDAL_SaveMeshWithUri(full.get(), quoted(name + ":", file).c_str());
  EXPECT_EQ(MDAL_LastStatus(), None);
  MeshPtr loaded(MDAL_LoadMesh(quoted(name + ":", file).c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(loaded.get()), 3);
  EXPECT_STREQ(MDAL_M_driverName(full.get()), name.c_str()) << "saving never changes the mesh";
}

// Moves from the file to the mesh to the contents. With both arguments null the file is the one
// reported.
TEST(LoadDatasets, ChecksFileThenMeshThenProbes) {
  TempDir dir;
  MDAL_DriverH driver = zorvane_test::anyDriver();
  if (driver == nullptr) GTEST_SKIP() << "no driver registered";
  MeshPtr mesh(MDAL_CreateMesh(driver));
  LogRecorder log(Error);
  MDAL_ResetStatus();
  MDAL_M_LoadDatasets(nullptr, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);
  EXPECT_EQ(log.lastMessage(), "Dataset file is not valid (null)");
  // This file exists, so the null mesh is the only thing wrong in the next call, and it is
  // reported before the contents are judged.
  const std::string unreadable = dir.write("x.txt", kUnreadable);
  MDAL_M_LoadDatasets(nullptr, unreadable.c_str());
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleMesh);
  const std::string missing = dir.file("missing.dat");
  MDAL_M_LoadDatasets(mesh.get(), missing.c_str());
  EXPECT_EQ(MDAL_LastStatus(), Err_FileNotFound);
  EXPECT_EQ(log.lastMessage(), "File " + missing + " could not be found");
  // File and mesh are both valid here, so the failure comes from probing. The mesh must be left
  // without a partly loaded group.
  MDAL_M_LoadDatasets(mesh.get(), unreadable.c_str());
  EXPECT_EQ(MDAL_LastStatus(), Err_UnknownFormat);
  EXPECT_EQ(log.lastMessage(), "No driver was able to load requested file: " + unreadable);
  EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0);
}

TEST(LoadDatasets, WrittenGroupLoadsBackAfterTheExistingOnes) {
  // A driver that both writes vertex datasets and reads dataset files (ASCII_DAT, BINARY_DAT).
  MDAL_DriverH writer = nullptr;
  // Keeps the first driver found, so BINARY_DAT is used only when ASCII_DAT is not registered.
  for (const char *name : {"ASCII_DAT", "BINARY_DAT"})
    if (!writer) writer = MDAL_driverFromName(name);
  MDAL_DriverH meshDriver = zorvane_test::anyDriver();
  if (writer == nullptr || meshDriver == nullptr) GTEST_SKIP() << "no DAT driver registered";
  TempDir dir;
  const std::string file = dir.file("depth.dat");
  MeshPtr mesh = triangle(meshDriver);
  // The group takes its own driver and file, independent of the driver the mesh was created with.
  MDAL_DatasetGroupH written = MDAL_M_addDatasetGroup(mesh.get(), "depth", DataOnVertices, true, writer, file.c_str());
  // One value for each of the three vertices, and one active flag for the single face.
  const double values[] = {1, 2, 3};
  const int active[] = {1};
  ASSERT_NE(MDAL_G_addDataset(written, 0.0, values, active), nullptr);
  // The file is read back below, so the group has to leave edit mode without an error first.
  MDAL_G_closeEditMode(written);
  ASSERT_EQ(MDAL_LastStatus(), None);

  // A second mesh of the same shape, so that the dataset's three vertex values fit it and the
  // groups counted below come only from loading.
  MeshPtr target = triangle(meshDriver);
  MDAL_M_LoadDatasets(target.get(), file.c_str());
  EXPECT_EQ(MDAL_LastStatus(), None);
  MDAL_M_LoadDatasets(target.get(), file.c_str());
  ASSERT_EQ(MDAL_M_datasetGroupCount(target.get()), 2) << "loading twice adds the groups twice";
  // Index 1 is the group from the second load, because new groups go after the existing ones.
  MDAL_DatasetGroupH loaded = MDAL_M_datasetGroup(target.get(), 1);
  EXPECT_STREQ(MDAL_G_driverName(loaded), MDAL_DR_name(writer));
  EXPECT_STREQ(MDAL_G_uri(loaded), file.c_str());
  EXPECT_FALSE(MDAL_G_isInEditMode(loaded));
  double out[3];
  // The returned count is the number of values copied: asking for 3 from index 0 fills the array,
  // and the last one is the 3 written above.
  ASSERT_EQ(MDAL_D_data(MDAL_G_dataset(loaded, 0), 0, 3, SCALAR_DOUBLE, out), 3);
  EXPECT_EQ(out[2], 3);
}

}  // namespace
