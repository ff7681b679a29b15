// XDMF documents written in the test over an HDF5 file of cell values: functions, hyperslabs and
// the statuses of documents that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "drivers/xdmf/xdmf_function.hpp"
#include "hdf5_test_files.hpp"
#include "mdal.h"
#include "test_support.hpp"

namespace {

using zorvane_test::groupNamed;
using zorvane_test::groupNames;
using zorvane_test::Hdf5Writer;
using zorvane_test::loadDatasetsInto;
using zorvane_test::TempDir;
using zorvane_test::valuesOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Operands are numbered from $0, here 6, 2 and 3. JOIN makes a vector of two components, and a
// third argument adds none. For JOIN($1/($0-$2), $2/($0-$2), 0*$0) the divisor is 6 - 3 = 3, which
// gives 2/3 and 1.
TEST(XdmfFunction, ExpressionsOverOperands) {
  struct Case {
    const char *text;
    size_t components;
    // `y` is compared only where `components` is 2.
    double x, y;
  };
  const double operands[] = {6, 2, 3};
  const Case cases[] = {
      {"$0-$1", 1, 4, 0},
      {"$1-$0", 1, -4, 0},
      {"JOIN($0,$1,0)", 2, 6, 2},
      {"JOIN($0, $1, 0*$1)", 2, 6, 2},
      {"JOIN($1/($0-$2), $2/($0-$2), 0*$0)", 2, 2.0 / 3, 1},
      {" -($0 + 1.5e0) * 2 ", 1, -15, 0},
      {"$1/($0-6)", 1, kNaN, 0},  // division by zero has no value
  };
  for (const Case &c : cases) {
    std::string error;
    // The 3 is the number of operands on offer, so $3 in the list of bad expressions is out of
    // range.
    auto function = mdal::XdmfFunction::parse(c.text, 3, error);
    ASSERT_TRUE(function) << c.text << ": " << error;
    ASSERT_EQ(function->components(), c.components) << c.text;
    const double x = function->evaluate(0, operands);
    if (std::isnan(c.x)) {
      EXPECT_TRUE(std::isnan(x)) << c.text;
    } else {
      EXPECT_DOUBLE_EQ(x, c.x) << c.text;
    }
    if (c.components == 2) {
      EXPECT_DOUBLE_EQ(function->evaluate(1, operands), c.y) << c.text;
    }
  }
  // Besides broken syntax, these are refused for a JOIN with one or four arguments, a JOIN inside
  // another, operands side by side without an operator, and names that are not supported.
  for (const char *bad : {"", "$", "$3", "$0-", "($0", "JOIN($0)", "JOIN($0,$1,$2,$0)", "$0 $1", "inf",
                          "JOIN(JOIN($0,$1),$1)", "sqrt($0)"}) {
    std::string error;
    EXPECT_FALSE(mdal::XdmfFunction::parse(bad, 3, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // Ten thousand open parentheses must come back as an ordinary parse error; a recursive parser
  // without a depth limit could run out of stack here.
  std::string deep(10000, '(');
  std::string error;
  EXPECT_FALSE(mdal::XdmfFunction::parse(deep + "$0", 1, error));
}

// Two time steps of three cells: columns depth, qx, qy of each step.
void writeValues(const std::string &path) {
  Hdf5Writer file(path);
  // Rows are cells and columns are quantities, stored row by row: the first cell has depth 1 and
  // discharge (10, 20).
  file.dataset<double>("/RESULTS/0", {3, 3}, {1, 10, 20, 2, 30, 40, 0, 0, 0});
  file.dataset<double>("/RESULTS/1", {3, 3}, {2, 20, 40, 4, 60, 80, 1, 5, 5});
}

// Builds a hyperslab item whose selection has three rows, start, stride and count, each with a row
// number and a column number. Start 0 1 with count 3 1 takes column 1 of all three cells, which is
// 10, 30, 0 in the first step. The HDF5 file is named without a directory, so the tests put it
// beside the document.
std::string slab(const std::string &start, const std::string &count, const std::string &dataset,
                 const std::string &stride = "1 1") {
  return "<DataItem ItemType=\"HyperSlab\" Dimensions=\"3\"><DataItem Dimensions=\"3 2\" Format=\"XML\">" + start +
         " " + stride + " " + count + "</DataItem><DataItem Dimensions=\"3 3\" Format=\"HDF\">values.h5:" + dataset +
         "</DataItem></DataItem>";
}

// One time step with three attributes: a scalar depth, a vector discharge joined from columns 1
// and 2, and a node-centred one that the reader should pass over. A non-empty `depthSlab` replaces
// only the depth selection, which lets a test spoil one item and keep the rest valid.
std::string step(double hours, const std::string &dataset, const std::string &depthSlab = "") {
  return "<Grid Name=\"Timestep\" GridType=\"Uniform\"><Time Value=\"" + std::to_string(hours) + "\"/>" +
         "<Attribute Name=\"depth\" AttributeType=\"Scalar\" Center=\"Cell\">" +
         (depthSlab.empty() ? slab("0 0", "3 1", dataset) : depthSlab) + "</Attribute>" +
         "<Attribute Name=\"discharge\" AttributeType=\"Vector\" Center=\"Cell\">"
         "<DataItem ItemType=\"Function\" Function=\"JOIN($0, $1, 0*$1)\" Dimensions=\"3 3\">" +
         slab("0 1", "3 1", dataset) + slab("0 2", "3 1", dataset) + "</DataItem></Attribute>" +
         "<Attribute Name=\"nodal\" AttributeType=\"Scalar\" Center=\"Node\">" + slab("0 0", "3 1", dataset) +
         "</Attribute></Grid>";
}

// Wraps the steps in the temporal collection that the reader looks for; without it a document is
// an unknown format.
std::string document(const std::string &steps) {
  return "<?xml version=\"1.0\" ?><Xdmf Version=\"2.0\"><Domain><Grid GridType=\"Collection\" "
         "CollectionType=\"Temporal\">" +
         steps + "</Grid></Domain></Xdmf>";
}

// Three triangles.
zorvane_test::Geometry threeFaces() {
  // Four corners of a square and three faces of three vertices each. The faces may overlap, since
  // only their number matters: it has to equal the three rows of values.
  return {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {3, 3, 3}, {0, 1, 2, 0, 2, 3, 1, 2, 3}, {}, {}};
}

TEST(XdmfReader, TemporalCellAttributesBecomeFaceGroups) {
  TempDir dir;
  writeValues(dir.file("values.h5"));
  // The second dataset path has no leading slash, so both spellings must find their dataset.
  const std::string xmf = dir.write("run.xmf", document(step(0, "/RESULTS/0") + step(1.5, "RESULTS/1")));
  auto mesh = zorvane_test::createMesh("2DM", threeFaces());
  ASSERT_EQ(loadDatasetsInto(mesh.get(), xmf), MDAL_Status::None);
  // Sorted by name; node-centred attributes are not read.
  EXPECT_EQ(groupNames(mesh.get()), (std::vector<std::string>{"depth", "discharge"}));
  MDAL_DatasetGroupH depth = groupNamed(mesh.get(), "depth");
  EXPECT_EQ(std::string(MDAL_G_driverName(depth)), "XDMF");
  EXPECT_EQ(MDAL_G_dataLocation(depth), DataOnFaces);
  ASSERT_EQ(MDAL_G_datasetCount(depth), 2);
  EXPECT_DOUBLE_EQ(MDAL_D_time(MDAL_G_dataset(depth, 1)), 1.5);
  // Column 0 of the second step, one value for each face.
  EXPECT_EQ(valuesOf(MDAL_G_dataset(depth, 1)), (std::vector<double>{2, 4, 1}));
  MDAL_DatasetGroupH discharge = groupNamed(mesh.get(), "discharge");
  EXPECT_FALSE(MDAL_G_hasScalarData(discharge));
  // Vector values come as x and y in turn for each face, so columns 1 and 2 of the first step are
  // interleaved.
  EXPECT_EQ(valuesOf(MDAL_G_dataset(discharge, 0)), (std::vector<double>{10, 20, 30, 40, 0, 0}));
}

TEST(XdmfReader, DocumentsThatCannotBeReadGiveAStatus) {
  struct Case {
    const char *what;
    std::string text;
    MDAL_Status status;
  };
  // Each row spoils one thing. Start 1 with count 3 would need rows 1 to 3 of a dataset that ends
  // at row 2, which is invalid data. Count 2 stays inside the dataset but gives two values for
  // three faces, so there the mesh does not match. A step that lacks discharge, which the step
  // before it has, is an unknown format.
  const Case cases[] = {
      {"hyperslab beyond its dataset", document(step(0, "/RESULTS/0", slab("1 0", "3 1", "/RESULTS/0"))),
       Err_InvalidData},
      {"missing HDF5 dataset", document(step(0, "/RESULTS/9")), Err_InvalidData},
      {"stride of 2", document(step(0, "/RESULTS/0", slab("0 0", "3 1", "/RESULTS/0", "2 1"))), Err_UnknownFormat},
      {"attribute missing from a step",
       document(step(0, "/RESULTS/0") +
                "<Grid><Time Value=\"1\"/><Attribute Name=\"depth\" AttributeType=\"Scalar\" Center=\"Cell\">" +
                slab("0 0", "3 1", "/RESULTS/1") + "</Attribute></Grid>"),
       Err_UnknownFormat},
      {"step without a time", document("<Grid><Attribute/></Grid>"), Err_UnknownFormat},
      {"values for another face count", document(step(0, "/RESULTS/0", slab("0 0", "2 1", "/RESULTS/0"))),
       Err_IncompatibleMesh},
      {"no temporal collection", "<Xdmf Version=\"2.0\"><Domain><Grid/></Domain></Xdmf>", Err_UnknownFormat},
      {"XML that is no XDMF", "<Other Version=\"2.0\"/>", Err_UnknownFormat},
      {"XDMF of another version", "<Xdmf Version=\"3.0\"/>", Err_UnknownFormat},
      {"no XML at all", "\x89HDF\r\n", Err_UnknownFormat},
  };
  TempDir dir;
  // The HDF5 file itself is good, so a failure can only come from the document.
  writeValues(dir.file("values.h5"));
  for (const Case &c : cases) {
    // A new mesh for each case keeps the statuses and group counts independent of the cases
    // before.
    auto mesh = zorvane_test::createMesh("2DM", threeFaces());
    EXPECT_EQ(loadDatasetsInto(mesh.get(), dir.write("bad.xmf", c.text)), c.status) << c.what;
    // A failed load must leave no group behind, even when the fault lies in a later step or
    // attribute than the ones already read.
    EXPECT_EQ(MDAL_M_datasetGroupCount(mesh.get()), 0) << c.what;
  }
}

}  // namespace
