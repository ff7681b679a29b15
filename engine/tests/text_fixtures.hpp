// Text mesh and results files of a few thousand lines for the tests of the threaded readers:
// large enough that several threads each get many lines.
#pragma once

#include <string>

namespace zorvane_test {

// A mesh of a few thousand lines, so that eight threads each get many lines, with what makes the
// join work: numbering gaps, (material, elevation) pairs, edges among the faces.
inline std::string largerTwoDm() {
  std::string text = "MESH2D\nMESHNAME \"grid\"\n";
  const int side = 30;
  for (int j = 0, id = 1; j < side; ++j)
    for (int i = 0; i < side; ++i, ++id) {
      const int written = id + (id > 400 ? 5 : 0);
      text += "ND " + std::to_string(written) + " " + std::to_string(i) + ".5 " + std::to_string(j) + " " +
              std::to_string(i * j % 7) + "\n";
    }
  for (int j = 0, id = 1; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i, ++id) {
      auto node = [&](int a, int b) {
        const int n = b * side + a + 1;
        return std::to_string(n > 400 ? n + 5 : n);
      };
      text += "E3T " + std::to_string(id) + " " + node(i, j) + " " + node(i + 1, j) + " " + node(i, j + 1) + " " +
              std::to_string(id % 3) + " " + std::to_string(id % 11) + ".25\n";
      if (id % 97 == 0) text += "E2L " + std::to_string(id + 5000) + " " + node(i, j) + " " + node(i + 1, j) + " 1\n";
    }
  return text;
}

// A 30 x 30 grid as an ASCII PLY with a vertex property, a face property and a few edges.
inline std::string largerAsciiPly() {
  const int side = 30;
  std::string text = "ply\nformat ascii 1.0\ncomment crs: EPSG:32633\nelement vertex " + std::to_string(side * side) +
                     "\nproperty double x\nproperty double y\nproperty double z\nproperty float depth\n" +
                     "element face " + std::to_string(2 * (side - 1) * (side - 1)) +
                     "\nproperty list uchar int vertex_indices\nproperty int zone\n" +
                     "element edge 3\nproperty int vertex1\nproperty int vertex2\nend_header\n";
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      text += std::to_string(i) + ".25 " + std::to_string(j) + " " + std::to_string(i * j % 5) + " " +
              std::to_string((i + j) % 9) + ".5\n";
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i;
      text += "3 " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + side) + " " +
              std::to_string(i % 4) + "\n";
      text += "3 " + std::to_string(a + 1) + " " + std::to_string(a + side + 1) + " " + std::to_string(a + side) + " " +
              std::to_string(j % 4) + "\n";
    }
  text += "0 1\n1 2\n2 3\n";
  return text;
}

// Three time steps of a scalar on every node id of largerTwoDm() (1 to 905), with active flags on the second.
inline std::string largerAsciiDat() {
  const int nodes = 900, faces = 29 * 29;
  std::string text = "DATASET\nOBJTYPE \"mesh2d\"\nBEGSCL\nND " + std::to_string(nodes + 5) + "\nNC " +
                     std::to_string(faces + 8) + "\nNAME \"depth\"\nTIMEUNITS minutes\n";
  for (int step = 0; step < 3; ++step) {
    text += "TS " + std::to_string(step == 1) + " " + std::to_string(step * 15) + ".0\n";
    if (step == 1)
      for (int f = 0; f < faces; ++f) text += f % 3 ? "1\n" : "0\n";
    for (int n = 0; n < nodes + 5; ++n) text += std::to_string((n * (step + 1)) % 13) + ".125\n";
  }
  return text + "ENDDS\n";
}

// A TIN of a 30 x 30 grid.
inline std::string largerTin() {
  const int side = 30;
  std::string text = "TIN\nBEGT\nVERT " + std::to_string(side * side) + "\n";
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      text += std::to_string(i) + " " + std::to_string(j) + ".5 " + std::to_string(i % 3) + " 0\n";
  text += "TRI " + std::to_string(2 * (side - 1) * (side - 1)) + "\n";
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i + 1;
      text += std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + side) + "\n";
      text += std::to_string(a + 1) + " " + std::to_string(a + side + 1) + " " + std::to_string(a + side) + "\n";
    }
  return text + "ENDT\n";
}

// A MIKE 21 mesh of a 30 x 30 grid, quads and triangles, with a gap in the vertex ids (so they
// are kept) and one face that names a missing vertex.
inline std::string largerMike21() {
  const int side = 30;
  auto id = [](int vertex) { return vertex < 400 ? vertex + 1 : vertex + 11; };
  std::string text = "100079 1000 " + std::to_string(side * side) + " UTM-33\n";
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i)
      text += std::to_string(id(j * side + i)) + " " + std::to_string(i) + ".25 " + std::to_string(j) + " -" +
              std::to_string(i % 7) + ".5 " + std::to_string((i + j) % 2) + "\n";
  text += std::to_string((side - 1) * (side - 1) + 1) + " 4 25\n";
  int face = 0;
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i;
      const std::string fourth = (i + j) % 3 ? std::to_string(id(a + side)) : "0";
      text += std::to_string(++face) + " " + std::to_string(id(a)) + " " + std::to_string(id(a + 1)) + " " +
              std::to_string(id(a + side + 1)) + " " + fourth + "\n";
    }
  return text + std::to_string(++face) + " 1 2 405\n";
}

}  // namespace zorvane_test
