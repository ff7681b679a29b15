// Saving a mesh as PLY and loading it again gives back everything the mesh held, in each
// encoding; persisting a PLY group writes the whole mesh; failed saves say so and keep the old file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

// NaN compares unequal to itself, so groups that may hold it go through expectIdentical; EXPECT_EQ
// on the vectors would fail even for a perfect copy.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// A detached copy of one dataset group, so it can be compared after the mesh has changed. The
// levels, levelCounts and faceToVolume vectors are filled for volume groups; for other locations
// they stay empty and compare as equal.
struct GroupSnapshot {
  std::string name;
  MDAL_DataLocation location = DataInvalidLocation;
  bool scalar = true;
  // The count in the group, although snapshotGroup reads the values of dataset 0 alone.
  int datasets = 0;
  std::vector<double> values, levels;
  std::vector<int> levelCounts, faceToVolume;
};

struct MeshSnapshot {
  std::vector<double> coordinates;
  std::vector<int> faces;  // size, indices..., per face
  std::vector<int> edges;  // start, end per edge
  std::string projection;
  // Sorted by key, so two meshes compare equal even if they list their metadata in a different
  // order.
  std::map<std::string, std::string> metadata;
  std::vector<GroupSnapshot> groups;
};

// Reads `items` entries from the start of a dataset. `perItem` is how many T one entry takes: a
// vector group on 5 vertices needs a buffer of 5 * 2 = 10 doubles. T has to match the element type
// that `type` makes the library write.
template <typename T>
std::vector<T> readData(MDAL_DatasetH dataset, int items, int perItem, MDAL_DataType type) {
  std::vector<T> out(static_cast<size_t>(items) * perItem);
  if (items > 0) {
    // Both the request and the returned count are in items, not in doubles, so a vector group on 5
    // vertices returns 5 here.
    EXPECT_EQ(MDAL_D_data(dataset, 0, items, type, out.data()), items);
  }
  return out;
}

GroupSnapshot snapshotGroup(MDAL_DatasetGroupH group) {
  GroupSnapshot g;
  g.name = MDAL_G_name(group);
  g.location = MDAL_G_dataLocation(group);
  g.scalar = MDAL_G_hasScalarData(group);
  g.datasets = MDAL_G_datasetCount(group);
  // With no dataset there is no index 0 to read, so the snapshot keeps just the name, location and
  // kind.
  if (g.datasets == 0) return g;
  MDAL_DatasetH dataset = MDAL_G_dataset(group, 0);
  // For a volume group this counts volumes, not faces, which is why the per-face arrays below take
  // their length from the mesh instead.
  const int items = MDAL_D_valueCount(dataset);
  if (g.location == DataOnVolumes) {
    const int faces = MDAL_M_faceCount(MDAL_G_mesh(group));
    g.values = readData<double>(dataset, items, 1, SCALAR_VOLUMES_DOUBLE);
    g.levelCounts = readData<int>(dataset, faces, 1, VERTICAL_LEVEL_COUNT_INTEGER);
    g.faceToVolume = readData<int>(dataset, faces, 1, FACE_INDEX_TO_VOLUME_INDEX_INTEGER);
    // A face with n volumes has n + 1 level boundaries, so the total is one per volume plus one
    // per face. In richMesh that is 302 volumes + 3 faces = 305 levels.
    g.levels = readData<double>(dataset, faces + items, 1, VERTICAL_LEVEL_DOUBLE);
  } else {
    g.values = readData<double>(dataset, items, g.scalar ? 1 : 2, g.scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE);
  }
  return g;
}

MeshSnapshot snapshot(MDAL_MeshH mesh) {
  MeshSnapshot s;
  const zorvane_test::Geometry g = zorvane_test::readGeometry(mesh);
  s.coordinates = g.xyz;
  s.faces = zorvane_test::flatFaces(g);
  for (size_t e = 0; e < g.edgeStart.size(); ++e) s.edges.insert(s.edges.end(), {g.edgeStart[e], g.edgeEnd[e]});

  s.projection = MDAL_M_projection(mesh);
  for (int i = 0; i < MDAL_M_metadataCount(mesh); ++i) {
    const std::string key = MDAL_M_metadataKey(mesh, i);  // the value call reuses the buffer
    s.metadata[key] = MDAL_M_metadataValue(mesh, i);
  }
  for (int i = 0; i < MDAL_M_datasetGroupCount(mesh); ++i)
    s.groups.push_back(snapshotGroup(MDAL_M_datasetGroup(mesh, i)));
  return s;
}

using zorvane_test::expectIdentical;

// Compares a group read back from a file with the one that was saved. A group that groupNamed
// could not find arrives here as a default snapshot and fails these checks rather than crashing.
void expectSameGroup(const GroupSnapshot &expected, const GroupSnapshot &actual) {
  EXPECT_EQ(expected.name, actual.name);
  EXPECT_EQ(expected.location, actual.location) << expected.name;
  EXPECT_EQ(expected.scalar, actual.scalar) << expected.name;
  // Checked against 1, not against the expected count: a group read from PLY has exactly one
  // dataset.
  EXPECT_EQ(actual.datasets, 1) << expected.name;
  // expectIdentical takes the actual values first, the reverse of the EXPECT_EQ calls around it.
  expectIdentical(actual.values, expected.values, expected.name);
  expectIdentical(actual.levels, expected.levels, expected.name + " levels");
  EXPECT_EQ(expected.levelCounts, actual.levelCounts) << expected.name;
  EXPECT_EQ(expected.faceToVolume, actual.faceToVolume) << expected.name;
}

// Lookup is by name because loading regroups by element, so positions differ between the saved and
// the loaded mesh. The first match wins; a missing name records a failure and gives an empty
// snapshot, letting the test go on.
GroupSnapshot groupNamed(const MeshSnapshot &mesh, const std::string &name) {
  for (const GroupSnapshot &group : mesh.groups)
    if (group.name == name) return group;
  ADD_FAILURE() << "no group " << name;
  return {};
}

// Shared base of the PLY tests. Meshes made or loaded through it are closed at the end of the
// test, so a test must not close them itself or they would be closed twice.
class PlyFileTest : public ::testing::Test {
 protected:
  // GoogleTest runs this before the fixture's members are destroyed, so the meshes are closed
  // while dir_ still exists.
  void TearDown() override {
    for (MDAL_MeshH mesh : meshes_) MDAL_CloseMesh(mesh);
  }
  std::string path(const std::string &name) const { return dir_.file(name); }
  // Null passes through unregistered, so a caller can assert on a failed load and TearDown has
  // nothing invalid to close.
  MDAL_MeshH keep(MDAL_MeshH mesh) {
    if (mesh) meshes_.push_back(mesh);
    return mesh;
  }
  // The "PLY:" prefix names the driver for the load, and the quotes set the path apart from the
  // rest of the URI.
  MDAL_MeshH load(const std::string &file) { return keep(MDAL_LoadMesh(("PLY:\"" + file + "\"").c_str())); }

  // A mesh with every kind of content PLY can hold. Group files point into the test folder.
  MDAL_MeshH richMesh() {
    MDAL_MeshH mesh = keep(MDAL_CreateMesh(MDAL_driverFromName("PLY")));
    // Five x, y, z triples whose z values are 143.073, -0.0, 142.751, 1e300 and 5e-324. Negative
    // zero, huge values and the smallest subnormal double would show any rounding or lost sign,
    // above all in the ascii encoding. The round-trip test repeats these z values, so change both
    // together.
    double coordinates[] = {429877111.59, 5506787.54, 143.073, 429877211.08123456,
                            5506787.75,   -0.0,       1e-7,    2.5e15,
                            142.751,      -181.25,    0.1,     1e300,
                            0.3,          0.7,        5e-324};
    MDAL_M_addVertices(mesh, 5, coordinates);
    // Triangle, quad, triangle: 3 + 4 + 3 = 10 indices, split as {0, 1, 2}, {1, 3, 4, 2} and {0,
    // 2, 4}. Mixed sizes make the face lists vary in length.
    int sizes[] = {3, 4, 3};
    int indices[] = {0, 1, 2, 1, 3, 4, 2, 0, 2, 4};
    MDAL_M_addFaces(mesh, 3, sizes, indices);
    int start[] = {0, 3}, end[] = {1, 4};
    MDAL_M_addEdges(mesh, 2, start, end);
    MDAL_M_setProjection(mesh, "PROJCS[\"WGS 84 / UTM zone 33N\",AUTHORITY[\"EPSG\",\"32633\"]]");
    // The entries probe how a comment line is split: leading spaces, colons inside a value, an
    // empty value, an empty key, and a key that resembles a name for a comment without one.
    MDAL_M_setMetadata(mesh, "author", "  two leading spaces");
    MDAL_M_setMetadata(mesh, "note", "a: b : c");
    MDAL_M_setMetadata(mesh, "empty", "");
    MDAL_M_setMetadata(mesh, "", "empty key");
    MDAL_M_setMetadata(mesh, "comment1", "looks like an unnamed comment");

    MDAL_DriverH ply = MDAL_driverFromName("PLY");
    const std::string file = path("groups.ply");
    // Adds a group with one dataset and persists it. The value count must fit the location: 5
    // vertices, 3 faces or 2 edges, doubled for a vector group.
    auto add = [&](const char *name, MDAL_DataLocation location, bool scalar, std::vector<double> values) {
      MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(mesh, name, location, scalar, ply, file.c_str());
      EXPECT_NE(MDAL_G_addDataset(group, 0.0, values.data(), nullptr), nullptr) << name;
      // Leaving edit mode is what writes the file, so the dataset has to be added first, and the
      // status checked next covers the write. All groups here name the same file, which is
      // rewritten with each close.
      MDAL_G_closeEditMode(group);
      EXPECT_EQ(MDAL_LastStatus(), None) << name;
    };
    // Names with spaces, a tab and '%' are common in hydraulic meshes and must survive too.
    add("Water Depth", DataOnVertices, true, {0.1, -0.0, kNan, 1.23456789012e+12, 5e-324});
    // Five x, y pairs. The second is NaN in both components, the fourth, (0.5, NaN), in just one,
    // so a half-missing vector must keep its valid half.
    add("velocity", DataOnVertices, false, {1, -2, kNan, kNan, 1e-300, 3, 0.5, kNan, -7, 8});
    add("100% wet\tarea", DataOnFaces, true, {2.0 / 3.0, -1e22, 0});
    add("flux", DataOnFaces, false, {1, 2, 3, 4, 5, 6});
    add("discharge", DataOnEdges, true, {-3.25, std::numeric_limits<double>::infinity()});
    add("wind", DataOnEdges, false, {9, 8, 7, 6});

    // Volumes: one face with more levels than a one-byte list length can count.
    MDAL_DatasetGroupH temperature =
        MDAL_M_addDatasetGroup(mesh, "layer temperature", DataOnVolumes, true, ply, file.c_str());
    // 2 + 0 + 300 = 302 volumes. The middle face has none, which checks that an empty list keeps
    // its place between the two others.
    std::vector<int> levelCounts = {2, 0, 300};
    std::vector<double> values, extrusions;
    // The <= in the second inner loop gives each face one boundary more than it has volumes. Face
    // 0 gets values 0.125 and 1.125 with levels 0, -0.5 and -1; face 1 gets no value but still one
    // level, -1; face 2 starts at 2000.125, so values assigned to the wrong face stand out.
    for (int face = 0; face < 3; ++face) {
      for (int k = 0; k < levelCounts[face]; ++k) values.push_back(face * 1000 + k + 0.125);
      for (int k = 0; k <= levelCounts[face]; ++k) extrusions.push_back(-0.5 * k - face);
    }
    EXPECT_NE(MDAL_G_addDataset3D(temperature, 0.0, values.data(), levelCounts.data(), extrusions.data()), nullptr);
    MDAL_G_closeEditMode(temperature);
    EXPECT_EQ(MDAL_LastStatus(), None);
    return mesh;
  }

  zorvane_test::TempDir dir_;
  std::vector<MDAL_MeshH> meshes_;
};

using zorvane_test::contentsOf;

// The parameter is the encoding name, used as the value of the "format" metadata.
class PlyRoundTripTest : public PlyFileTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PlyRoundTripTest, SaveAndLoadLoseNothing) {
  const std::string encoding = GetParam();
  MDAL_MeshH mesh = richMesh();
  // Set before the snapshot, so the metadata comparison also requires the reader to report the
  // file's encoding under the same key.
  MDAL_M_setMetadata(mesh, "format", encoding.c_str());
  const MeshSnapshot before = snapshot(mesh);

  const std::string file = path("mesh.ply");
  MDAL_SaveMesh(mesh, file.c_str(), "PLY");
  ASSERT_EQ(MDAL_LastStatus(), None);
  MDAL_MeshH loaded = load(file);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(MDAL_LastStatus(), None);
  const MeshSnapshot after = snapshot(loaded);

  expectIdentical(after.coordinates, before.coordinates, "coordinates");
  EXPECT_EQ(before.faces, after.faces);
  EXPECT_EQ(before.edges, after.edges);
  EXPECT_EQ(before.projection, after.projection);
  EXPECT_EQ(before.metadata, after.metadata);
  // The loaded mesh has one group more than the saved one: "Bed Elevation", made from the vertex z
  // values. This is an ASSERT because groups[0] is read next.
  ASSERT_EQ(after.groups.size(), before.groups.size() + 1);
  EXPECT_EQ(after.groups[0].name, "Bed Elevation");
  expectIdentical(after.groups[0].values, {143.073, -0.0, 142.751, 1e300, 5e-324}, "Bed Elevation");
  // PLY stores groups per element, so they come back as vertex, face (volumes among them), edge groups.
  for (const GroupSnapshot &group : before.groups) expectSameGroup(group, groupNamed(after, group.name));

  // A second generation writes the same bytes: nothing drifts from save to save.
  const std::string again = path("again.ply");
  MDAL_SaveMesh(loaded, again.c_str(), "PLY");
  ASSERT_EQ(MDAL_LastStatus(), None);
  // Equal bytes also mean that the reloaded mesh kept its encoding, and that its extra "Bed
  // Elevation" group added nothing to the file.
  EXPECT_EQ(contentsOf(file), contentsOf(again));
}

INSTANTIATE_TEST_SUITE_P(Encodings, PlyRoundTripTest,
                         ::testing::Values("ascii", "binary_little_endian", "binary_big_endian"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           // GoogleTest needs unique case names made of letters, digits and
                           // underscores, so the name is built from the index as well as the
                           // parameter.
                           return zorvane_test::caseName(info.index, info.param);
                         });

TEST_F(PlyFileTest, FormatMetadataSelectsTheEncodingAndDefaultsToLittleEndian) {
  MDAL_MeshH mesh = richMesh();
  const std::string file = path("default.ply");
  MDAL_SaveMesh(mesh, file.c_str(), "PLY");
  // rfind with position 0 can match only at the start of the text, so this is a "starts with"
  // test. richMesh sets no "format" entry, which leaves the default encoding in force.
  EXPECT_EQ(contentsOf(file).rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u);
  MDAL_M_setMetadata(mesh, "format", "ascii");
  MDAL_SaveMesh(mesh, file.c_str(), "PLY");
  const std::string text = contentsOf(file);
  EXPECT_EQ(text.rfind("ply\nformat ascii 1.0\n", 0), 0u);
  // The entry is expressed by the format line alone; it must not appear a second time as a
  // comment.
  EXPECT_EQ(text.find("comment format"), std::string::npos);
}

TEST_F(PlyFileTest, ClosingAPlyGroupWritesTheWholeMesh) {
  MDAL_MeshH mesh = richMesh();
  // richMesh closed each group into groups.ply; the last close wrote every group.
  MDAL_MeshH written = load(path("groups.ply"));
  ASSERT_NE(written, nullptr);
  const MeshSnapshot before = snapshot(mesh), after = snapshot(written);
  EXPECT_EQ(after.groups.size(), before.groups.size() + 1);
  EXPECT_EQ(before.faces, after.faces);

  const std::string file = path("persist.ply");
  // This group names a different file from the earlier ones. Closing it writes to its own file,
  // and the groups that belong to groups.ply must appear there too.
  MDAL_DatasetGroupH extra =
      MDAL_M_addDatasetGroup(mesh, "extra", DataOnVertices, true, MDAL_driverFromName("PLY"), file.c_str());
  double values[] = {1, 2, 3, 4, 5};
  MDAL_G_addDataset(extra, 0.0, values, nullptr);
  // A group without datasets is left out instead of breaking the write.
  MDAL_M_addDatasetGroup(mesh, "pending", DataOnFaces, true, MDAL_driverFromName("PLY"), path("unused.ply").c_str());
  // "pending" is added before this close, so the mesh holds a group without datasets at the moment
  // of writing.
  MDAL_G_closeEditMode(extra);
  EXPECT_EQ(MDAL_LastStatus(), None);
  MDAL_MeshH persisted = load(file);
  ASSERT_NE(persisted, nullptr);
  const MeshSnapshot result = snapshot(persisted);
  // The two additions are "Bed Elevation" and "extra": 7 groups in richMesh give 9 here. A stored
  // "pending" would make it 10.
  ASSERT_EQ(result.groups.size(), before.groups.size() + 2);
  // The expected side is taken from the live group, because `before` was made before "extra"
  // existed.
  expectSameGroup(snapshotGroup(extra), groupNamed(result, "extra"));
}

TEST_F(PlyFileTest, UnwritableTargetRecordsFailToWrite) {
  MDAL_MeshH mesh = richMesh();
  MDAL_SaveMesh(mesh, path("no/such/folder/mesh.ply").c_str(), "PLY");
  EXPECT_EQ(MDAL_LastStatus(), Err_FailToWriteToDisk);

  MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(mesh, "lost", DataOnVertices, true, MDAL_driverFromName("PLY"),
                                                    path("no/such/folder/group.ply").c_str());
  double values[] = {1, 2, 3, 4, 5};
  MDAL_G_addDataset(group, 0.0, values, nullptr);
  MDAL_G_closeEditMode(group);
  // The same missing folder is reported differently by the two routes: a direct save gives
  // Err_FailToWriteToDisk, a close that persists gives this status.
  EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);  // the persist failure
}

struct UnstorableCase {
  const char *groupName;
  MDAL_DataLocation location;
};

class PlyUnstorableNameTest : public PlyFileTest, public ::testing::WithParamInterface<UnstorableCase> {};

// An empty name, or one the reader would take for geometry or volume levels, cannot be stored; the save
// fails with a status and the file it would replace stays as it was.
TEST_P(PlyUnstorableNameTest, SaveFailsAndKeepsTheOldFile) {
  MDAL_MeshH mesh = richMesh();
  const std::string file = path("keep.ply");
  MDAL_SaveMesh(mesh, file.c_str(), "PLY");
  ASSERT_EQ(MDAL_LastStatus(), None);
  const std::string original = contentsOf(file);

  const UnstorableCase &c = GetParam();
  // The group is never taken out of edit mode, so other.ply plays no part and the status comes
  // from the save below.
  MDAL_DatasetGroupH group = MDAL_M_addDatasetGroup(mesh, c.groupName, c.location, true, MDAL_driverFromName("PLY"),
                                                    path("other.ply").c_str());
  // Five values cover the largest location used by the cases, the 5 vertices; faces need 3 and
  // edges 2.
  std::vector<double> values(5, 1.0);
  MDAL_G_addDataset(group, 0.0, values.data(), nullptr);
  MDAL_SaveMesh(mesh, file.c_str(), "PLY");
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDatasetGroup);
  EXPECT_EQ(contentsOf(file), original);
}

// Each name is paired with the element on which it would clash: "x" is a vertex coordinate,
// "vertex_indices" the corner list of a face, "vertex2" an end of an edge.
INSTANTIATE_TEST_SUITE_P(Names, PlyUnstorableNameTest,
                         ::testing::Values(UnstorableCase{"", DataOnVertices}, UnstorableCase{"x", DataOnVertices},
                                           UnstorableCase{"vertex_indices", DataOnFaces},
                                           UnstorableCase{"area__vols", DataOnFaces},
                                           UnstorableCase{"vertex2", DataOnEdges}),
                         [](const testing::TestParamInfo<UnstorableCase> &info) {
                           return zorvane_test::caseName(info.index, std::string(info.param.groupName) + " location " +
                                                                         std::to_string(info.param.location));
                         });

// Comments are single header lines split at the first colon: such metadata would come back
// as something else, so it is refused rather than written.
TEST_F(PlyFileTest, MetadataThatCannotBeACommentFailsTheSave) {
  // A colon is refused in a key only; richMesh stores "a: b : c" as a value. A CR at the end of a
  // value would merge with the line end.
  const std::pair<const char *, const char *> entries[] = {
      {"two\nlines", "v"}, {"key", "line\nbreak"}, {"colon:key", "v"}, {"key", "ends in CR\r"}};
  for (const auto &[key, value] : entries) {
    MDAL_MeshH mesh = keep(MDAL_CreateMesh(MDAL_driverFromName("PLY")));
    MDAL_M_setMetadata(mesh, key, value);
    MDAL_SaveMesh(mesh, path("meta.ply").c_str(), "PLY");
    EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData) << key;
    // Nothing else writes meta.ply, so its absence shows that the refusal came before any file was
    // created.
    EXPECT_FALSE(fs::exists(path("meta.ply"))) << key;
  }
}

// What the writer writes, the reader reads: a comment line at the reader's 4 MiB limit round-trips,
// and one byte more is refused before the target is touched.
TEST_F(PlyFileTest, HeaderLinesAtTheReadersLimitRoundTripAndLongerOnesAreRefused) {
  const std::string file = path("long.ply");
  const std::string prefix = "comment note:";
  const std::string atLimit(size_t{1} << 22, 'w');
  // Declared outside the loop because the second pass compares the file with what the first pass
  // wrote; the pass at the limit must therefore run first.
  std::string saved;
  for (const size_t extra : {size_t{0}, size_t{1}}) {
    MDAL_MeshH mesh = keep(MDAL_CreateMesh(MDAL_driverFromName("PLY")));
    // The limit counts the whole line, prefix included. With the 13 characters of "comment note:",
    // the value is 4194304 - 13 = 4194291 characters on the first pass and 4194292 on the second.
    const std::string value = atLimit.substr(0, atLimit.size() - prefix.size()) + std::string(extra, 'x');
    MDAL_M_setMetadata(mesh, "note", value.c_str());
    MDAL_SaveMesh(mesh, file.c_str(), "PLY");
    if (extra == 1) {
      EXPECT_EQ(MDAL_LastStatus(), Err_InvalidData);
      EXPECT_EQ(contentsOf(file), saved) << "the earlier file is kept";
      continue;
    }
    ASSERT_EQ(MDAL_LastStatus(), None);
    saved = contentsOf(file);
    MDAL_MeshH loaded = load(file);
    ASSERT_NE(loaded, nullptr) << MDAL_LastStatus();
    EXPECT_EQ(snapshot(loaded).metadata["note"], value);
  }
}

TEST_F(PlyFileTest, VectorVolumesAreSkippedWithAWarning) {
  MDAL_MeshH mesh = richMesh();
  MDAL_DatasetGroupH group =
      MDAL_M_addDatasetGroup(mesh, "current", DataOnVolumes, false, MDAL_driverFromName("PLY"), path("v.ply").c_str());
  // One volume on each of the 3 faces: 3 x, y pairs make 6 values, and 2 boundaries per face make
  // 6 extrusions.
  int levelCounts[] = {1, 1, 1};
  double values[] = {1, 2, 3, 4, 5, 6}, extrusions[] = {0, -1, 0, -1, 0, -1};
  MDAL_G_addDataset3D(group, 0.0, values, levelCounts, extrusions);
  const std::string file = path("vector_volumes.ply");
  MDAL_SaveMesh(mesh, file.c_str(), "PLY");
  // The status matches that of an unstorable name, but here the file is still written, without the
  // group. A caller cannot tell the two outcomes apart by the status alone.
  EXPECT_EQ(MDAL_LastStatus(), Err_IncompatibleDatasetGroup);
  MDAL_MeshH loaded = load(file);
  ASSERT_NE(loaded, nullptr);
  for (int i = 0; i < MDAL_M_datasetGroupCount(loaded); ++i)
    EXPECT_STRNE(MDAL_G_name(MDAL_M_datasetGroup(loaded, i)), "current");
}

}  // namespace
