// A valid start followed by one line that never ends (a file of NUL bytes, a file without a
// newline) is refused with status 3 once the line passes its reader's cap, without reading the
// rest: the file here is half a gigabyte, and the load must neither take it into memory nor
// accept it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace {

using zorvane_test::LoadedMesh;
using zorvane_test::TempDir;

constexpr uintmax_t kFileSize = uintmax_t{512} << 20;

// AddressSanitizer keeps freed memory aside for a while, so the peak says nothing there; the
// other builds check it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeakIsMeaningful = false;
#else
constexpr bool kPeakIsMeaningful = true;
#endif
#else
constexpr bool kPeakIsMeaningful = true;
#endif

long peakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// `head`, then zeros up to half a gigabyte (a sparse file: it takes no room on the disk).
std::string endlessLine(const TempDir &dir, const std::string &name, const std::string &head) {
  const std::string file = dir.write(name, head);
  std::filesystem::resize_file(file, kFileSize);
  return file;
}

struct Case {
  const char *driver;
  const char *name;
  const char *head;
};

class EndlessLine : public ::testing::TestWithParam<Case> {};

TEST_P(EndlessLine, IsRefusedWithoutReadingTheFile) {
  const Case &c = GetParam();
  const TempDir dir;
  const long before = peakResidentKiB();
  MDAL_Status status;
  if (std::string(c.driver) == "ASCII_DAT") {
    const std::string mesh = dir.write("mesh.2dm", "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3\n");
    LoadedMesh loaded("2DM:\"" + mesh + "\"");
    ASSERT_NE(loaded.handle, nullptr);
    status = zorvane_test::loadDatasetsInto(loaded.handle, endlessLine(dir, c.name, c.head));
    EXPECT_EQ(MDAL_M_datasetGroupCount(loaded.handle), 1) << "only Bed Elevation";
  } else {
    LoadedMesh loaded(std::string(c.driver) + ":\"" + endlessLine(dir, c.name, c.head) + "\"");
    EXPECT_EQ(loaded.handle, nullptr);
    status = loaded.status;
  }
  EXPECT_EQ(status, Err_UnknownFormat);
  if (kPeakIsMeaningful) {
    EXPECT_LT(peakResidentKiB() - before, 160 * 1024) << "KiB taken while reading";
  }
}

INSTANTIATE_TEST_SUITE_P(TextReaders, EndlessLine,
                         ::testing::Values(Case{"2DM", "mesh.2dm", "MESH2D\nND 1 0 0 0\n"},
                                           Case{"2DM", "first.2dm", "MESH2D"},
                                           Case{"XMS_TIN", "mesh.tin", "TIN\nBEGT\n"},
                                           Case{"XMS_TIN", "vertices.tin", "TIN\nBEGT\nVERT 3\n0 0 0 0\n"},
                                           Case{"ASCII_DAT", "depth.dat", "DATASET\nOBJTYPE \"mesh2d\"\nBEGSCL\n"},
                                           Case{"ASCII_DAT", "old.dat", "SCALAR\nND 3\nTS 0\n1\n"}),
                         [](const auto &info) {
                           return zorvane_test::caseName(info.index, std::string(info.param.driver));
                         });

}  // namespace
