// The faces of a threaded ASCII PLY reading land where the one-thread reading puts them when
// the pieces of a window mix triangles with longer faces, when a face line is longer than a
// window (read on its own between windows), and when a later piece holds a bad index or line.
#include <gtest/gtest.h>

#include <string>

#include "mesh_dump.hpp"
#include "test_support.hpp"
#include "util/reader_threads.hpp"

namespace {

using zorvane_test::MeshDump;
using zorvane_test::TempDir;

class Tuning {
 public:
  Tuning(unsigned threads, size_t minimumChunkBytes) { mdal::setReaderTuningForTesting({threads, minimumChunkBytes}); }
  ~Tuning() { mdal::setReaderTuningForTesting({}); }
};

constexpr int kVertices = 400;

// Runs of triangles, quads and hexagons of varying length, so that most windows (a few KiB with
// the pieces cut small) hold pieces of triangles only beside pieces with longer faces; `longFace`
// adds a face whose line is longer than a window; `lastLine` replaces the face line before the
// last.
std::string mixedFaces(bool longFace, const std::string &lastLine = "") {
  std::string faces;
  int count = 0;
  for (int run = 0; run < 60; ++run) {
    const int size = run % 3 == 0 ? 3 : run % 3 == 1 ? 4 : 6;
    for (int k = 0; k < 7 + (run * 13) % 40; ++k, ++count) {
      faces += std::to_string(size);
      for (int v = 0; v < size; ++v) faces += " " + std::to_string((count * 7 + v * 31) % kVertices);
      faces += " " + std::to_string(count % 5) + "\n";
      if (longFace && count == 900) {
        faces += std::to_string(kVertices);
        for (int v = 0; v < kVertices; ++v) faces += " " + std::to_string(kVertices - 1 - v) + "          ";
        faces += " 1\n";
        ++count;
      }
    }
  }
  if (!lastLine.empty()) {
    const size_t lastStart = faces.rfind('\n', faces.size() - 2) + 1;
    const size_t secondLastStart = faces.rfind('\n', lastStart - 2) + 1;
    faces.replace(secondLastStart, lastStart - secondLastStart, lastLine + "\n");
  }
  std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(kVertices) +
                     "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
                     std::to_string(count) + "\nproperty list int int vertex_indices\nproperty int zone\nend_header\n";
  for (int i = 0; i < kVertices; ++i)
    text += std::to_string(i % 20) + " " + std::to_string(i / 20) + ".5 " + std::to_string(i % 7) + "\n";
  return text + faces;
}

TEST(PlyAsciiThreadedFaces, MixedFaceSizesReadTheSameAtEveryThreadCount) {
  const TempDir dir;
  const struct {
    const char *name;
    std::string text;
    const char *loaded;  // the counts a good file loads with
  } files[] = {{"mixed.ply", mixedFaces(false), "vertices 400 faces 1630 edges 0 max 6\n"},
               {"long_face.ply", mixedFaces(true), "vertices 400 faces 1631 edges 0 max 400\n"},
               {"bad_index.ply", mixedFaces(false, "4 1 2 -3 4 0"), nullptr},
               {"short_line.ply", mixedFaces(true, "6 1 2 3"), nullptr},
               {"bad_length.ply", mixedFaces(false, "2.5 1 2 0"), nullptr}};
  for (const auto &file : files) {
    const std::string uri = "PLY:\"" + dir.write(file.name, file.text) + "\"";
    std::string reference;
    {
      Tuning one(1, 0);
      reference = MeshDump::of(uri);
    }
    if (file.loaded != nullptr) {
      EXPECT_NE(reference.find(file.loaded), std::string::npos) << file.name << ": " << reference.substr(0, 200);
    }
    for (unsigned threads : {2u, 3u, 8u}) {
      Tuning tuning(threads, 1);
      EXPECT_EQ(MeshDump::of(uri), reference) << file.name << " at " << threads << " threads";
    }
  }
}

}  // namespace
