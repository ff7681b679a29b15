// Format probes of one file share one HDF5 open of it, and leave nothing open once they end.
#include <gtest/gtest.h>

#include <string>

#include "hdf5_test_files.hpp"
#include "io/hdf5_file.hpp"
#include "io/probe_session.hpp"
#include "mdal.h"
#include "test_support.hpp"

namespace {

using mdal::ProbeSession;
using mdal::hdf5::File;
using zorvane_test::Hdf5Writer;
using zorvane_test::TempDir;

std::string writeHdf5(TempDir &dir, const std::string &name, const std::string &fileType) {
  const std::string path = dir.file(name);
  Hdf5Writer file(path);
  file.strings("File Type", {fileType});
  file.dataset<double>("mesh/Nodes/NodeLocs", {3, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  file.dataset<int>("mesh/Elements/Nodeids", {1, 3}, {1, 2, 3});
  return path;
}

TEST(ProbeSession, ReadOnlyOpensOfOnePathAreSharedUntilTheSessionEnds) {
  TempDir dir;
  const std::string first = writeHdf5(dir, "first.h5", "Xmdf");
  const std::string second = writeHdf5(dir, "second.h5", "Xmdf");
  EXPECT_NE(File::open(first), File::open(first));  // no session: each open its own

  ProbeSession probes;
  const auto shared = File::open(first);
  ASSERT_TRUE(shared);
  EXPECT_EQ(File::open(first), shared);
  EXPECT_EQ(File::open(dir.file("absent.h5")), nullptr);
  EXPECT_NE(File::open(second), nullptr);
  {
    ProbeSession inner;  // inside another: the outer one owns the share
    inner.end();
    EXPECT_TRUE(ProbeSession::active());
  }
  probes.end();
  EXPECT_FALSE(ProbeSession::active());
  EXPECT_NE(File::open(second), File::open(second));
}

// A probe's read-only open left behind would make HDF5 refuse the file to a writer in the same
// process; every path through the drivers' probes ends with none.
TEST(ProbeSession, NothingStaysOpenAfterTheProbes) {
  TempDir dir;
  const std::string xmdf = writeHdf5(dir, "mesh.h5", "Xmdf");
  const std::string unknown = writeHdf5(dir, "other.h5", "Something else");

  const std::string names = MDAL_MeshNames(xmdf.c_str());
  EXPECT_NE(names.find("XMDF:"), std::string::npos);
  EXPECT_TRUE(File::open(xmdf, true));

  MDAL_MeshH mesh = MDAL_LoadMesh(xmdf.c_str());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(MDAL_M_vertexCount(mesh), 3);
  MDAL_CloseMesh(mesh);
  EXPECT_TRUE(File::open(xmdf, true));

  EXPECT_EQ(MDAL_LoadMesh(unknown.c_str()), nullptr);
  EXPECT_EQ(MDAL_LastStatus(), Err_UnknownFormat);
  EXPECT_TRUE(File::open(unknown, true));
  EXPECT_FALSE(ProbeSession::active());
}

}  // namespace
