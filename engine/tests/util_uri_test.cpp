/*
 * Checks how a mesh URI is taken apart into driver, file and mesh name, and how one is built from
 * these parts. The quotes around the file decide the reading: without them the whole text is a
 * file name, colons included.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "util/uri.hpp"

namespace {

// An empty string stands for a part the URI does not give.
struct UriCase {
  const char *uri;
  const char *driver;
  const char *file;
  const char *meshName;
};

class MeshUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(MeshUriTest, SplitsDriverFileAndMeshName) {
  const UriCase &c = GetParam();
  const mdal::ParsedUri parsed = mdal::parseMeshUri(c.uri);
  EXPECT_EQ(parsed.driver, c.driver) << c.uri;
  EXPECT_EQ(parsed.file, c.file) << c.uri;
  EXPECT_EQ(parsed.meshName, c.meshName) << c.uri;
}

// The mesh name is all that follows the colon after the closing quote, so m1:m2 stays whole and
// may contain spaces, while quotes around it are removed. Nothing is trimmed: a space before the
// first colon stays in the driver name. Doubled quotes around a path count as one pair.
INSTANTIATE_TEST_SUITE_P(
    Forms, MeshUriTest,
    ::testing::Values(UriCase{"/data/a.ply", "", "/data/a.ply", ""}, UriCase{"\"/data/a.ply\"", "", "/data/a.ply", ""},
                      UriCase{"\"\"/data/a.ply\"\"", "", "/data/a.ply", ""},
                      UriCase{" /data/a.ply", "", " /data/a.ply", ""},  // no whitespace trimming
                      UriCase{"PLY:\"/data/a.ply\"", "PLY", "/data/a.ply", ""},
                      UriCase{"Ugrid:\"f.nc\":mesh2d", "Ugrid", "f.nc", "mesh2d"},
                      UriCase{"Ugrid:\"f.nc\":\"mesh2d\"", "Ugrid", "f.nc", "mesh2d"},
                      UriCase{"PLY:\"f\":m1:m2", "PLY", "f", "m1:m2"}, UriCase{"\"f.nc\":mesh1d", "", "f.nc", "mesh1d"},
                      UriCase{"PLY :\"f\"", "PLY ", "f", ""},
                      UriCase{"2DM:/path", "", "2DM:/path", ""},  // a driver needs the quote
                      UriCase{"/dir/we:ird.ply", "", "/dir/we:ird.ply", ""},
                      UriCase{"PLY:\"/dir/we:ird.ply\"", "PLY", "/dir/we:ird.ply", ""},
                      UriCase{"H2I:\"m.json\":de tol small", "H2I", "m.json", "de tol small"},
                      // An empty driver name is no driver: the quoted path that follows is the file.
                      UriCase{":\"/data/a.ply\"", "", "/data/a.ply", ""}, UriCase{":\"f.nc\":mesh", "", "f.nc", "mesh"},
                      UriCase{"", "", "", ""}),
    [](const testing::TestParamInfo<UriCase> &info) { return zorvane_test::caseName(info.index, info.param.uri); });

// The file is quoted even when it has no special characters, since parseMeshUri finds a driver
// only before a quote. Without a mesh name no trailing colon is written.
TEST(BuildMeshUri, QuotesTheFileAndAppendsTheMeshName) {
  EXPECT_EQ(mdal::buildMeshUri("PLY", "/a b.ply"), "PLY:\"/a b.ply\"");
  EXPECT_EQ(mdal::buildMeshUri("Ugrid", "f.nc", "mesh2d"), "Ugrid:\"f.nc\":mesh2d");
}

}  // namespace
