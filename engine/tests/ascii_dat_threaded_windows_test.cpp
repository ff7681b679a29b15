// A DAT file of a megabyte or so, whose windows hold several time steps and whose line lengths
// change from step to step, reads the same at every thread count: the threads cut only the text
// they guess a time step needs into pieces, and a guess too short or too long must change
// nothing but the speed.
#include <gtest/gtest.h>

#include <string>

#include "mesh_dump.hpp"
#include "test_support.hpp"
#include "util/reader_threads.hpp"

namespace {

using zorvane_test::MeshDump;
using zorvane_test::TempDir;

constexpr int kNodes = 40000;

class Tuning {
 public:
  Tuning(unsigned threads, size_t minimumChunkBytes) { mdal::setReaderTuningForTesting({threads, minimumChunkBytes}); }
  ~Tuning() { mdal::setReaderTuningForTesting({}); }
};

std::string nodesOnly2dm() {
  std::string text = "MESH2D\n";
  for (int n = 1; n <= kNodes; ++n) text += "ND " + std::to_string(n) + " " + std::to_string(n % 200) + " 0 0\n";
  return text;
}

// Step 0: short lines first, long ones after (a guess from its start is too short); step 1 the
// other way round (too long); step 2 plain; `cutLastStep` leaves a card where the last step's
// final values should be.
std::string steppedDat(bool cutLastStep) {
  std::string text = "DATASET\nOBJTYPE \"mesh2d\"\nBEGSCL\nND " + std::to_string(kNodes) + "\nNAME \"depth\"\n";
  for (int step = 0; step < 3; ++step) {
    text += "TS 0 " + std::to_string(step) + ".5\n";
    const int lines = cutLastStep && step == 2 ? kNodes - 7 : kNodes;
    for (int n = 0; n < lines; ++n) {
      const bool longLine = step == 0 ? n > kNodes / 3 : step == 1 ? n < kNodes / 3 : n % 2 == 0;
      text += longLine ? std::to_string(n) + ".0625000000000 \t\n" : std::to_string(n % 10) + "\n";
    }
  }
  return text + "ENDDS\n";
}

TEST(AsciiDatThreadedWindows, StepsOfChangingLineLengthsReadTheSameAtEveryThreadCount) {
  const TempDir dir;
  const std::string mesh = "2DM:\"" + dir.write("nodes.2dm", nodesOnly2dm()) + "\"";
  for (bool cut : {false, true}) {
    const std::string dat = dir.write(cut ? "cut.dat" : "whole.dat", steppedDat(cut));
    std::string reference;
    {
      Tuning one(1, 0);
      reference = MeshDump::of(mesh, {dat});
    }
    if (!cut) {
      EXPECT_NE(reference.find("depth"), std::string::npos);
    }
    for (unsigned threads : {2u, 3u, 8u})
      for (size_t chunk : {size_t{0}, size_t{4096}}) {
        Tuning tuning(threads, chunk);
        EXPECT_EQ(MeshDump::of(mesh, {dat}), reference) << (cut ? "cut" : "whole") << " at " << threads << " threads";
      }
  }
}

}  // namespace
