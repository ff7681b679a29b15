/*
 * Tests the in-memory model directly, without loading files: mesh extent and face storage, value
 * ranges of datasets and groups, removal of groups, and time conversion. Most tests start from one
 * small triangle, attach a group to it, fill a dataset's values by hand, and call
 * computeStatistics() before asking for statistics(). That order matters, since the first call
 * fixes what a range covers and the second returns it. Missing values are NaN throughout, and
 * vector values are stored as consecutive pairs.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/mesh.hpp"
#include "core/time.hpp"
#include "test_support.hpp"

namespace {

// The missing value. NaN is unequal even to itself, so results are checked with std::isnan and not
// with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The heights 1, -2, 7 put the minimum in the middle, so a range that looked just at the ends
// would be wrong. Callers must keep the returned owner alive while they use the mesh or its
// groups.
std::unique_ptr<mdal::Mesh> triangleMesh() {
  auto mesh = std::make_unique<mdal::Mesh>("PLY");
  mesh->addVertex(0, 0, 1);
  mesh->addVertex(10, 0, -2);
  mesh->addVertex(0, 5, 7);
  const int face[] = {0, 1, 2};
  mesh->addFace(face, 3);
  return mesh;
}

// Minimum above maximum marks the box as empty, and the first real coordinate compared with it
// would replace both bounds.
TEST(MeshExtent, EmptyMeshGivesInvertedMaximalBox) {
  const mdal::Extent extent = mdal::Mesh("PLY").extent();
  EXPECT_EQ(extent.minX, DBL_MAX);
  EXPECT_EQ(extent.maxX, -DBL_MAX);
  EXPECT_EQ(extent.minY, DBL_MAX);
  EXPECT_EQ(extent.maxY, -DBL_MAX);
}

// A comparison with NaN is false, so a NaN that comes later never replaces a bound, but a NaN that
// seeds one is never replaced either. The axes are independent: with x starting as NaN, y still
// runs from 1 to 4.
TEST(MeshExtent, FirstVertexSeedsAndLaterNaNsAreIgnored) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  mesh.addVertex(kNaN, kNaN, 0);
  const mdal::Extent extent = mesh.extent();
  EXPECT_EQ(extent.minX, 0);
  EXPECT_EQ(extent.maxX, 10);
  EXPECT_EQ(extent.maxY, 5);

  mdal::Mesh nanFirst("PLY");
  nanFirst.addVertex(kNaN, 1, 0);
  nanFirst.addVertex(3, 4, 0);
  EXPECT_TRUE(std::isnan(nanFirst.extent().minX));
  EXPECT_TRUE(std::isnan(nanFirst.extent().maxX));
  EXPECT_EQ(nanFirst.extent().maxY, 4);
}

// Faces share one vertex array, and offsets mark where they end: sizes 3, 4 and 2 give a last
// offset of 9. The count passed to addFace decides how much of `quad` is read, and the recorded
// maximum stays 4 after the smaller face.
TEST(MeshFaces, CsrStorageAndRecordedMaximum) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  const int quad[] = {0, 1, 2, 0};
  mesh.addFace(quad, 4);
  mesh.addFace(quad, 2);
  ASSERT_EQ(mesh.faceCount(), 3u);
  EXPECT_EQ(mesh.faceSize(1), 4);
  EXPECT_EQ(mesh.faceVertices(2)[1], 1);
  EXPECT_EQ(mesh.faceOffsets.back(), 9);
  EXPECT_EQ(mesh.faceVerticesMaximumCount, 4);
}

TEST(BedElevation, ReadsVertexZInPlaceWithStatisticsFromLoad) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  mdal::DatasetGroup *group = mesh.addBedElevationGroup("m.ply");
  ASSERT_EQ(group->datasets.size(), 1u);
  const mdal::Dataset &dataset = *group->datasets[0];
  EXPECT_EQ(group->name(), "Bed Elevation");
  EXPECT_EQ(group->driverName, "PLY");
  EXPECT_EQ(group->uri, "m.ply");
  EXPECT_EQ(group->location, DataOnVertices);
  EXPECT_FALSE(group->inEditMode);
  EXPECT_TRUE(dataset.values.empty()) << "the elevations must not be stored a second time";
  ASSERT_EQ(dataset.valueStoreSize(), 3u);
  // The dataset's own vector is empty, so values have to be fetched through copyValues, which
  // takes them from the vertices' z.
  double z[3];
  dataset.copyValues(0, 3, z);
  EXPECT_EQ(z[0], 1);
  EXPECT_EQ(z[1], -2);
  EXPECT_EQ(z[2], 7);
  // Starts at item 1 but fills the output from its beginning, so z[0] now holds vertex 1.
  dataset.copyValues(1, 2, z);
  EXPECT_EQ(z[0], -2);
  EXPECT_EQ(z[1], 7);
  EXPECT_EQ(group->statistics().minimum, -2);
  EXPECT_EQ(group->statistics().maximum, 7);
  EXPECT_EQ(dataset.valueCount(), 3);
}

// The pairs are (3, 4) with magnitude 5, (NaN, 100) and (0, -1) with magnitude 1. The middle pair
// is skipped as a whole; counting its 100 would raise the maximum.
TEST(DatasetStatistics, VectorsUseMagnitudeAndSkipHalfMissingPairs) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  auto *group = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "PLY", "u", "v", DataOnVertices, false));
  mdal::Dataset *dataset = group->addDataset();
  dataset->values = {3, 4, kNaN, 100, 0, -1};
  dataset->computeStatistics();
  EXPECT_EQ(dataset->statistics().minimum, 1);
  EXPECT_EQ(dataset->statistics().maximum, 5);
}

// Ranges are worked out when first asked for, but over what the group held when they were due:
// datasets added later, and a retirement, do not move a range already due.
TEST(DatasetStatistics, RangesAreThoseOfTheirMomentThoughWorkedOutLater) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  auto *group = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "PLY", "u", "s", DataOnVertices, true));
  EXPECT_TRUE(std::isnan(group->statistics().minimum)) << "no range before one is due";
  mdal::Dataset *first = group->addDataset();
  first->values = {1, 2, 3};
  first->computeStatistics();
  // Fixes the group's range over `first` alone. Computing the range of `later` below does not
  // renew it.
  group->computeStatistics();
  mdal::Dataset *later = group->addDataset();
  later->values = {-50, 0, 50};
  later->computeStatistics();
  EXPECT_EQ(group->statistics().minimum, 1);
  EXPECT_EQ(group->statistics().maximum, 3);
  EXPECT_EQ(later->statistics().minimum, -50);
  // The range is now due over both datasets but is asked for only after retire(), so the group
  // must still be able to give -50 to 50 by then.
  group->computeStatistics();
  group->retire();
  EXPECT_EQ(group->statistics().minimum, -50) << "a retired group keeps the range it had";
  EXPECT_EQ(group->statistics().maximum, 50);
}

TEST(DatasetStatistics, InactiveFacesAreSkippedButVertexFlagsIgnored) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  // A second face, so that the two values and two flags below have a face each.
  mesh.addFace(std::vector<int>{0, 1, 2}.data(), 3);
  auto *faces = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "X", "u", "f", DataOnFaces, true));
  mdal::Dataset *onFaces = faces->addDataset();
  onFaces->values = {50, 2};
  onFaces->supportsActiveFlag = true;
  // Face 0 is inactive, which takes its 50 out and leaves 2 as both ends of the range.
  onFaces->active = {0, 1};
  onFaces->computeStatistics();
  EXPECT_EQ(onFaces->statistics().minimum, 2);
  EXPECT_EQ(onFaces->statistics().maximum, 2);

  auto *vertices = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "X", "u", "v", DataOnVertices, true));
  mdal::Dataset *onVertices = vertices->addDataset();
  onVertices->values = {1, 9, kNaN};
  onVertices->supportsActiveFlag = true;
  // Flags belong to faces: two of them here against three vertex values. Both faces are inactive,
  // yet the range is still 1 to 9.
  onVertices->active = {0, 0};
  onVertices->computeStatistics();
  EXPECT_EQ(onVertices->statistics().minimum, 1);
  EXPECT_EQ(onVertices->statistics().maximum, 9);
}

TEST(DatasetStatistics, ScalarsSkipNaNAndKeepInfinities) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  auto *group = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "X", "u", "s", DataOnVertices, true));
  const double inf = std::numeric_limits<double>::infinity();
  mdal::Dataset *mixed = group->addDataset();
  mixed->values = {kNaN, inf, -2};
  mixed->computeStatistics();
  EXPECT_EQ(mixed->statistics().minimum, -2);
  EXPECT_EQ(mixed->statistics().maximum, inf);
  mdal::Dataset *onlyInfinite = group->addDataset();
  // Infinity is a value and not a missing one, so the range is inf to inf, unlike the NaN that a
  // dataset without any values gets.
  onlyInfinite->values = {inf, kNaN, inf};
  onlyInfinite->computeStatistics();
  EXPECT_EQ(onlyInfinite->statistics().minimum, inf);
  EXPECT_EQ(onlyInfinite->statistics().maximum, inf);
}

// The first dataset has no range, and its NaN must not spread into the group's: merging gives -6
// from the second and 60 from the third.
TEST(DatasetStatistics, AllMissingGivesNaNAndGroupsMergeDatasets) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  auto *group = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "X", "u", "g", DataOnVertices, true));
  mdal::Dataset *first = group->addDataset();
  first->values = {kNaN, kNaN, kNaN};
  first->computeStatistics();
  EXPECT_TRUE(std::isnan(first->statistics().minimum));
  EXPECT_TRUE(std::isnan(first->statistics().maximum));
  mdal::Dataset *second = group->addDataset();
  second->values = {1, 2, -6};
  second->computeStatistics();
  mdal::Dataset *third = group->addDataset();
  third->values = {10, 60, 0};
  third->computeStatistics();
  group->computeStatistics();
  EXPECT_EQ(group->statistics().minimum, -6);
  EXPECT_EQ(group->statistics().maximum, 60);
}

TEST(DatasetStatistics, CoverEveryValueOfLargeDatasets) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  auto *group = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "X", "u", "v", DataOnFaces, false));
  mdal::Dataset *dataset = group->addDataset();
  // 5000 pairs of (1, 1), each of magnitude sqrt(2). The odd ones out sit where a walk in blocks
  // of 2048 could slip: item 2048 has magnitude 0, and item 4999, in the short last block, has
  // magnitude 50.
  dataset->values.assign(2 * 5000, 1.0);
  dataset->values[2 * 2048] = 0.0;  // first item of the second block: magnitude 1
  dataset->values[2 * 2048 + 1] = 0.0;
  dataset->values[2 * 4999] = 30.0;  // last item: magnitude 50
  dataset->values[2 * 4999 + 1] = 40.0;
  dataset->computeStatistics();
  EXPECT_EQ(dataset->statistics().minimum, 0.0);
  EXPECT_EQ(dataset->statistics().maximum, 50.0);
  dataset->supportsActiveFlag = true;
  dataset->active.assign(5000, 1);
  // Switching off just the two odd items leaves sqrt(2) as both ends. The range has to be computed
  // again, as the earlier one was taken without flags.
  dataset->active[2048] = 0;
  dataset->active[4999] = 0;
  dataset->computeStatistics();
  EXPECT_DOUBLE_EQ(dataset->statistics().minimum, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(dataset->statistics().maximum, std::sqrt(2.0));
}

// With level counts 0, 2 and 5 the answer is 2, not the largest; a group without datasets gives 0.
TEST(DatasetGroup, MaximumVerticalLevelCountIsTheFirstNonZero) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  mdal::DatasetGroup group(&mesh, "X", "u", "g", DataOnVolumes, true);
  EXPECT_EQ(group.maximumVerticalLevelCount(), 0);
  group.addDataset()->maximumLevelCount = 0;
  group.addDataset()->maximumLevelCount = 2;
  group.addDataset()->maximumLevelCount = 5;
  EXPECT_EQ(group.maximumVerticalLevelCount(), 2);
}

TEST(GroupRetirement, RetiredGroupsReadEmptyButStayAlive) {
  auto meshOwner = triangleMesh();
  mdal::Mesh &mesh = *meshOwner;
  mdal::DatasetGroup *bed = mesh.addBedElevationGroup("u");
  auto *edited = mesh.addGroup(std::make_unique<mdal::DatasetGroup>(&mesh, "X", "u", "e", DataOnVertices, true));
  edited->inEditMode = true;
  // Taken before the removal, because the group's dataset list is empty afterwards while the
  // dataset itself must live on.
  const mdal::Dataset *bedDataset = bed->datasets[0].get();

  // Indices close up after a removal: the edited group moves from 1 to 0.
  mesh.removeGroup(0);
  ASSERT_EQ(mesh.groups().size(), 1u);
  EXPECT_EQ(mesh.groups()[0].get(), edited);
  EXPECT_TRUE(bed->retired());
  EXPECT_TRUE(bed->datasets.empty());
  EXPECT_EQ(bed->name(), "Bed Elevation");
  EXPECT_EQ(bedDataset->group(), bed);  // still readable memory
  EXPECT_EQ(bedDataset->valueStoreSize(), 3u);

  mesh.clearGroups();
  EXPECT_TRUE(mesh.groups().empty());
  EXPECT_TRUE(edited->retired());
  EXPECT_FALSE(edited->inEditMode) << "a retired group takes no more datasets";
  mesh.removeGroup(5);  // out of range: nothing happens
}

struct TimeCase {
  double hours;
  double expected;
};

class TimeQuantisationTest : public ::testing::TestWithParam<TimeCase> {};

// Goes to milliseconds and back. 0.5 hours is 1800000 ms and survives; 1e-7 hours is 0.00036 ms
// and becomes 0; NaN also becomes 0.
TEST_P(TimeQuantisationTest, StoresWholeMilliseconds) {
  EXPECT_DOUBLE_EQ(mdal::toHours(mdal::toMilliseconds(GetParam().hours, mdal::TimeUnit::Hours)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeQuantisationTest,
                         ::testing::Values(TimeCase{0.5, 0.5}, TimeCase{1e-7, 0.0}, TimeCase{-1.5, -1.5},
                                           TimeCase{2.0, 2.0}, TimeCase{kNaN, 0.0}),
                         [](const testing::TestParamInfo<TimeCase> &info) {
                           return zorvane_test::caseName(info.index, info.param.hours);
                         });

TEST(TimeUnits, MillisecondsPerUnit) {
  EXPECT_EQ(mdal::toMilliseconds(90, mdal::TimeUnit::Seconds), 90000);
  EXPECT_EQ(mdal::toMilliseconds(1, mdal::TimeUnit::Days), 86400000);
  // About 365.2422 days, not 365 (31536000000 ms), and too large for a 32-bit integer.
  EXPECT_EQ(mdal::toMilliseconds(1, mdal::TimeUnit::Years), 31556925975);
  EXPECT_DOUBLE_EQ(mdal::toUnit(90000, mdal::TimeUnit::Minutes), 1.5);
}

}  // namespace
