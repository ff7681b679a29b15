// A DAT file of a megabyte or so, whose windows hold several time steps and whose line lengths
// change from step to step, reads the same at every thread count: the threads cut only the text
// they guess a time step needs into pieces, and a guess too short or too long must change
// nothing but the speed.
#include <gtest/gtest.h>

#include <string>
#include <utility>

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
// final values should be. Short lines are plain numbers, long ones have blanks after them (read
// the general way); a vector file has two numbers on each, a few lines with one only.
std::string steppedDat(bool cutLastStep, bool vectors = false) {
  std::string text = "DATASET\nOBJTYPE \"mesh2d\"\n" + std::string(vectors ? "BEGVEC" : "BEGSCL") + "\nND " +
                     std::to_string(kNodes) + "\nNAME \"depth\"\n";
  for (int step = 0; step < 3; ++step) {
    text += "TS 0 " + std::to_string(step) + ".5\n";
    const int lines = cutLastStep && step == 2 ? kNodes - 7 : kNodes;
    for (int n = 0; n < lines; ++n) {
      const bool longLine = step == 0 ? n > kNodes / 3 : step == 1 ? n < kNodes / 3 : n % 2 == 0;
      const std::string second = !vectors || n % 97 == 0 ? "" : " -" + std::to_string(n % 7) + ".25";
      text += longLine ? std::to_string(n) + ".0625000000000" + second + " \t\n"
                       : std::to_string(n % 10) + second + (n % 5 == 0 ? "\r\n" : "\n");
    }
  }
  return text + "ENDDS\n";
}

TEST(AsciiDatThreadedWindows, StepsOfChangingLineLengthsReadTheSameAtEveryThreadCount) {
  const TempDir dir;
  const std::string mesh = "2DM:\"" + dir.write("nodes.2dm", nodesOnly2dm()) + "\"";
  for (const auto &[cut, vectors] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    const std::string dat =
        dir.write(std::string(cut ? "cut" : "whole") + (vectors ? "_vectors.dat" : ".dat"), steppedDat(cut, vectors));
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
        EXPECT_EQ(MeshDump::of(mesh, {dat}), reference) << dat << " at " << threads << " threads";
      }
  }
}

}  // namespace
