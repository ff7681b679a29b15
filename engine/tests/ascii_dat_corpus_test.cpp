// The shared corpus's DAT files (when ../shared is present): each group read from them is copied
// into a new group, written as ASCII DAT (and, on vertices, as binary DAT) and loaded again into
// its mesh, and must come back value for value.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mdal.h"
#include "test_support.hpp"

namespace {

#ifndef ZORVANE_SHARED_DIR
// Keeps the file compiling when the build does not define the directory; the existence check in
// the test then decides whether a case runs or is skipped.
#define ZORVANE_SHARED_DIR ""
#endif

const std::filesystem::path kCorpus = std::filesystem::path(ZORVANE_SHARED_DIR) / "corpus" / "data";

using zorvane_test::activeOf;
using zorvane_test::MeshPtr;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

// Both paths are relative to `kCorpus`; the datasets are loaded into the mesh named beside them.
struct CorpusCase {
  const char *mesh;
  const char *datasets;
};

// A copy of `source` written by `driver` to `file`; returns the file the group ended up in.
std::string writeCopy(MDAL_MeshH mesh, MDAL_DatasetGroupH source, const char *driver, const std::string &file) {
  // The copy is added to the same mesh as its source and takes over name, location and scalar or
  // vector kind, so the values read from the source fit it unchanged.
  MDAL_DatasetGroupH copy =
      MDAL_M_addDatasetGroup(mesh, MDAL_G_name(source), MDAL_G_dataLocation(source), MDAL_G_hasScalarData(source),
                             MDAL_driverFromName(driver), file.c_str());
  EXPECT_NE(copy, nullptr);
  if (copy == nullptr) return file;
  MDAL_G_setReferenceTime(copy, std::string(MDAL_G_referenceTime(source)).c_str());
  for (int i = 0; i < MDAL_G_datasetCount(source); ++i) {
    MDAL_DatasetH dataset = MDAL_G_dataset(source, i);
    const std::vector<double> values = valuesOf(dataset);
    // Flags are passed only where the source has them; a null pointer keeps the copy unflagged,
    // and `expectSameDatasets` compares that capability too.
    const bool flagged = MDAL_D_hasActiveFlagCapability(dataset);
    const std::vector<int> active = flagged ? activeOf(dataset) : std::vector<int>();
    MDAL_G_addDataset(copy, MDAL_D_time(dataset), values.data(), flagged ? active.data() : nullptr);
  }
  // Cleared right before the close, so the check below reports the outcome of closing the group
  // and no leftover from earlier calls.
  MDAL_ResetStatus();
  MDAL_G_closeEditMode(copy);
  EXPECT_EQ(MDAL_LastStatus(), MDAL_Status::None) << driver << " " << MDAL_G_name(source);
  // The requested name carries no `_els`, which marks element data for the DAT reader, so the
  // caller has to load the path the group reports, not the one it asked for.
  return MDAL_G_uri(copy);
}

void expectSameDatasets(MDAL_DatasetGroupH loaded, MDAL_DatasetGroupH source, bool asFloat) {
  EXPECT_STREQ(MDAL_G_referenceTime(loaded), std::string(MDAL_G_referenceTime(source)).c_str());
  EXPECT_EQ(MDAL_G_dataLocation(loaded), MDAL_G_dataLocation(source));
  // The counts must agree before the loop indexes both groups by `i`. A failed ASSERT leaves only
  // this helper, not the test that called it.
  ASSERT_EQ(MDAL_G_datasetCount(loaded), MDAL_G_datasetCount(source));
  for (int i = 0; i < MDAL_G_datasetCount(source); ++i) {
    MDAL_DatasetH a = MDAL_G_dataset(loaded, i), b = MDAL_G_dataset(source, i);
    // Times are compared in full double precision even with `asFloat`; only the values are
    // narrowed.
    EXPECT_EQ(MDAL_D_time(a), MDAL_D_time(b)) << "dataset " << i;
    const std::vector<double> x = valuesOf(a), y = valuesOf(b);
    ASSERT_EQ(x.size(), y.size());
    for (size_t k = 0; k < x.size(); ++k) {
      // Binary copies hold floats, so the source value is narrowed and widened again before
      // comparing: 0.1 is expected back as about 0.100000001.
      const double expected = asFloat ? static_cast<float>(y[k]) : y[k];
      // NaN compares unequal even to itself, so missing values need their own check.
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(x[k]));
      } else {
        ASSERT_EQ(x[k], expected) << "dataset " << i << " value " << k;
      }
    }
    ASSERT_EQ(MDAL_D_hasActiveFlagCapability(a), MDAL_D_hasActiveFlagCapability(b));
    if (MDAL_D_hasActiveFlagCapability(b)) {
      EXPECT_EQ(activeOf(a), activeOf(b));
    }
  }
}

class DatCorpusRoundTrip : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(DatCorpusRoundTrip, GroupsWrittenAndReadAgainAreEqual) {
  const CorpusCase &c = GetParam();
  const std::filesystem::path meshFile = kCorpus / c.mesh, datFile = kCorpus / c.datasets;
  if (!std::filesystem::exists(meshFile) || !std::filesystem::exists(datFile))
    GTEST_SKIP() << "the shared corpus is not at " << kCorpus;
  if (MDAL_driverFromName("2DM") == nullptr) GTEST_SKIP() << "the 2DM driver is not registered";
  MeshPtr mesh(MDAL_LoadMesh(meshFile.c_str()));
  ASSERT_NE(mesh.get(), nullptr);
  // Loading the mesh may already have added groups; the ones from the DAT file start at this
  // index.
  const int firstDat = MDAL_M_datasetGroupCount(mesh.get());
  ASSERT_EQ(zorvane_test::loadDatasetsInto(mesh.get(), datFile), MDAL_Status::None);
  // Counted before `writeCopy` adds its copies to this same mesh, so the loop visits just the
  // groups that were read from the file.
  const int datGroups = MDAL_M_datasetGroupCount(mesh.get()) - firstDat;
  ASSERT_GT(datGroups, 0);

  TempDir dir;
  for (int g = 0; g < datGroups; ++g) {
    MDAL_DatasetGroupH source = MDAL_M_datasetGroup(mesh.get(), firstDat + g);
    // The bool is `asFloat`: the ASCII copy must match exactly, the binary one after rounding to
    // float.
    std::vector<std::pair<const char *, bool>> drivers{{"ASCII_DAT", false}};
    if (MDAL_G_dataLocation(source) == DataOnVertices) drivers.emplace_back("BINARY_DAT", true);
    for (const auto &[driver, asFloat] : drivers) {
      // Group index and driver make each name distinct, for example "0ASCII_DAT.dat" and
      // "0BINARY_DAT.dat", so no copy overwrites another.
      const std::string written = writeCopy(mesh.get(), source, driver, dir.file(std::to_string(g) + driver + ".dat"));
      // A fresh mesh holds neither the source nor the copies, so the group at index `before` can
      // only come from the written file.
      MeshPtr reloaded(MDAL_LoadMesh(meshFile.c_str()));
      const int before = MDAL_M_datasetGroupCount(reloaded.get());
      ASSERT_EQ(zorvane_test::loadDatasetsInto(reloaded.get(), written), MDAL_Status::None) << driver;
      ASSERT_GE(MDAL_M_datasetGroupCount(reloaded.get()), before + 1) << driver;
      SCOPED_TRACE(std::string(driver) + " copy of " + MDAL_G_name(source));
      expectSameDatasets(MDAL_M_datasetGroup(reloaded.get(), before), source, asFloat);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, DatCorpusRoundTrip,
    ::testing::Values(CorpusCase{"2dm/quad_and_triangle.2dm", "ascii_dat/quad_and_triangle_vertex_scalar.dat"},
                      CorpusCase{"2dm/quad_and_triangle.2dm", "ascii_dat/quad_and_triangle_vertex_vector.dat"},
                      CorpusCase{"2dm/quad_and_triangle.2dm", "ascii_dat/quad_and_triangle_els_vector.dat"},
                      CorpusCase{"2dm/quad_and_triangle.2dm", "ascii_dat/quad_and_triangle_vertex_scalar_old2.dat"},
                      CorpusCase{"2dm/lines.2dm", "ascii_dat/lines_els_scalar.dat"},
                      CorpusCase{"2dm/mesh_with_numbering_gaps.2dm", "ascii_dat/mesh_with_numbering_gaps_scalar.dat"},
                      CorpusCase{"2dm/quad_and_triangle.2dm", "binary_dat/quad_and_triangle_binary.dat"},
                      CorpusCase{"2dm/regular_grid.2dm", "binary_dat/regular_grid_vector.dat"}),
    [](const testing::TestParamInfo<CorpusCase> &info) {
      // The dataset path tells the cases apart; the mesh path would not, since five of them share
      // quad_and_triangle.2dm.
      return zorvane_test::caseName(info.index, info.param.datasets);
    });

}  // namespace
