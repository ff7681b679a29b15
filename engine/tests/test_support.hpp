// Fixtures shared by the engine's GoogleTest files: temporary folders with files written into
// them, owning mesh handles, small meshes built through the C API, what a mesh or dataset gives
// back through it, and readable names for parametrized cases.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mdal.h"

namespace zorvane_test {

// Where tests write their files: a tmpfs (/dev/shm) where there is one, so the syncs every save
// makes cost nothing, else the system's temporary folder.
inline std::filesystem::path scratchRoot() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A fresh folder, named after the running test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("zorvane_") + (info ? info->test_suite_name() : "t") + "_" + (info ? info->name() : "");
    for (char &c : name)
      if (c == '/') c = '_';
    // mkdtemp keeps several folders of one test, and concurrent runs of it, apart.
    std::string pattern = (scratchRoot() / (name + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  std::string file(const std::string &name) const { return (path_ / name).string(); }
  std::string write(const std::string &name, const std::string &contents) const {
    const std::string target = file(name);
    std::ofstream(target, std::ios::binary) << contents;
    return target;
  }
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The file's bytes ("" when it cannot be read).
inline std::string contentsOf(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MeshCloser {
  void operator()(void *mesh) const { MDAL_CloseMesh(mesh); }
};
using MeshPtr = std::unique_ptr<void, MeshCloser>;

// A mesh loaded from a URI together with the status the load left.
struct LoadedMesh {
  explicit LoadedMesh(const std::string &uri) : handle(MDAL_LoadMesh(uri.c_str())), status(MDAL_LastStatus()) {}
  ~LoadedMesh() { MDAL_CloseMesh(handle); }
  LoadedMesh(const LoadedMesh &) = delete;
  LoadedMesh &operator=(const LoadedMesh &) = delete;
  MDAL_MeshH handle;
  MDAL_Status status;
};

// A mesh as a program hands it to the C API, and as the iterators give it back.
struct Geometry {
  std::vector<double> xyz;
  std::vector<int> faceSizes;
  std::vector<int> faceIndices;
  std::vector<int> edgeStart, edgeEnd;
};

// A new mesh of `driver` with vertices, then faces, then edges added (empty lists are not added).
inline MeshPtr createMesh(MDAL_DriverH driver, const Geometry &g) {
  MeshPtr mesh(MDAL_CreateMesh(driver));
  MDAL_M_addVertices(mesh.get(), static_cast<int>(g.xyz.size() / 3), const_cast<double *>(g.xyz.data()));
  if (!g.faceSizes.empty())
    MDAL_M_addFaces(mesh.get(), static_cast<int>(g.faceSizes.size()), const_cast<int *>(g.faceSizes.data()),
                    const_cast<int *>(g.faceIndices.data()));
  if (!g.edgeStart.empty())
    MDAL_M_addEdges(mesh.get(), static_cast<int>(g.edgeStart.size()), const_cast<int *>(g.edgeStart.data()),
                    const_cast<int *>(g.edgeEnd.data()));
  return mesh;
}

inline MeshPtr createMesh(const char *driver, const Geometry &g) { return createMesh(MDAL_driverFromName(driver), g); }

// 5 vertices (z = 1..5), a quad and a triangle.
inline Geometry quadAndTriangle() {
  return {{0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4, 0, 1, 5}, {4, 3}, {0, 1, 3, 4, 1, 2, 3}, {}, {}};
}

// 6 vertices (z = 1..6), a quad and two triangles.
inline Geometry quadAndTwoTriangles() {
  return {{0, 0, 1, 1, 0, 2, 2, 0, 3, 1, 1, 4, 0, 1, 5, 2, 1, 6}, {4, 3, 3}, {0, 1, 3, 4, 1, 2, 3, 2, 5, 3}, {}, {}};
}

// Everything the vertex, face and edge iterators give, asking for `facesPerCall` faces at a time.
inline Geometry readGeometry(MDAL_MeshH mesh, int facesPerCall = 64) {
  Geometry g;
  g.xyz.resize(3 * MDAL_M_vertexCount(mesh));
  MDAL_MeshVertexIteratorH vi = MDAL_M_vertexIterator(mesh);
  for (int read = 0, n; (n = MDAL_VI_next(vi, 1024, g.xyz.data() + 3 * read)) > 0;) read += n;
  MDAL_VI_close(vi);

  int maximum = MDAL_M_faceVerticesMaximumCount(mesh);
  std::vector<int> offsets(facesPerCall), indices(facesPerCall * maximum);
  MDAL_MeshFaceIteratorH fi = MDAL_M_faceIterator(mesh);
  while (int n = MDAL_FI_next(fi, facesPerCall, offsets.data(), static_cast<int>(indices.size()), indices.data())) {
    for (int i = 0, begin = 0; i < n; begin = offsets[i++]) {
      g.faceSizes.push_back(offsets[i] - begin);
      g.faceIndices.insert(g.faceIndices.end(), indices.begin() + begin, indices.begin() + offsets[i]);
    }
  }
  MDAL_FI_close(fi);

  int edges = MDAL_M_edgeCount(mesh);
  g.edgeStart.resize(edges);
  g.edgeEnd.resize(edges);
  MDAL_MeshEdgeIteratorH ei = MDAL_M_edgeIterator(mesh);
  if (edges > 0) MDAL_EI_next(ei, edges, g.edgeStart.data(), g.edgeEnd.data());
  MDAL_EI_close(ei);
  return g;
}

// The names of the mesh's dataset groups, in order.
inline std::vector<std::string> groupNames(MDAL_MeshH mesh) {
  std::vector<std::string> names;
  for (int i = 0; i < MDAL_M_datasetGroupCount(mesh); ++i)
    names.emplace_back(MDAL_G_name(MDAL_M_datasetGroup(mesh, i)));
  return names;
}

// The mesh's first dataset group called `name`, or null.
inline MDAL_DatasetGroupH groupNamed(MDAL_MeshH mesh, const std::string &name) {
  for (int i = 0; i < MDAL_M_datasetGroupCount(mesh); ++i)
    if (name == MDAL_G_name(MDAL_M_datasetGroup(mesh, i))) return MDAL_M_datasetGroup(mesh, i);
  return nullptr;
}

// A group's metadata entries in order. Keys and values come from one shared string buffer, so
// each is copied before the next is asked for.
inline std::vector<std::pair<std::string, std::string>> groupMetadata(MDAL_DatasetGroupH group) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < MDAL_G_metadataCount(group); ++i) {
    std::string key = MDAL_G_metadataKey(group, i);
    entries.emplace_back(key, MDAL_G_metadataValue(group, i));
  }
  return entries;
}

// The faces as one list: size, indices..., size, indices...
inline std::vector<int> flatFaces(const Geometry &g) {
  std::vector<int> flat;
  auto first = g.faceIndices.begin();
  for (int size : g.faceSizes) {
    flat.push_back(size);
    flat.insert(flat.end(), first, first + size);
    first += size;
  }
  return flat;
}

// The status MDAL_M_LoadDatasets leaves after a reset.
inline MDAL_Status loadDatasetsInto(MDAL_MeshH mesh, const std::string &file) {
  MDAL_ResetStatus();
  MDAL_M_LoadDatasets(mesh, file.c_str());
  return MDAL_LastStatus();
}

// All values of a dataset: one per item for scalars, two for vectors.
inline std::vector<double> valuesOf(MDAL_DatasetH dataset) {
  const bool scalar = MDAL_G_hasScalarData(MDAL_D_group(dataset));
  const int count = MDAL_D_valueCount(dataset);
  std::vector<double> values(static_cast<size_t>(count) * (scalar ? 1 : 2));
  if (count > 0) {
    EXPECT_EQ(MDAL_D_data(dataset, 0, count, scalar ? SCALAR_DOUBLE : VECTOR_2D_DOUBLE, values.data()), count);
  }
  return values;
}

// The active flag of every face of the dataset's mesh.
inline std::vector<int> activeOf(MDAL_DatasetH dataset) {
  const int faces = MDAL_M_faceCount(MDAL_G_mesh(MDAL_D_group(dataset)));
  std::vector<int> active(static_cast<size_t>(faces));
  if (faces > 0) {
    EXPECT_EQ(MDAL_D_data(dataset, 0, faces, ACTIVE_INTEGER, active.data()), faces);
  }
  return active;
}

// Equal element by element, NaN matching NaN.
inline void expectSameValues(const std::vector<double> &actual, const std::vector<double> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << "value " << i;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << "value " << i;
    }
  }
}

// Bit for bit: NaN matches NaN, and -0 is not 0.
inline void expectIdentical(const std::vector<double> &actual, const std::vector<double> &expected,
                            const std::string &what = "value") {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << " " << i;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << what << " " << i;
      EXPECT_EQ(std::signbit(actual[i]), std::signbit(expected[i])) << what << " " << i;
    }
  }
}

// A parametrized case's name from its description: letters and digits kept, every run of other
// characters one '_', after the case's index so that equal descriptions stay apart; "empty" for an
// empty one.
inline std::string caseName(size_t index, std::string_view description) {
  std::string name = std::to_string(index) + "_";
  for (char c : description) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else if (name.back() != '_')
      name += '_';
  }
  if (name.back() == '_') name.pop_back();
  return name.find('_') == std::string::npos ? name + "_empty" : name;
}

inline std::string caseName(size_t index, double value) {
  std::ostringstream text;
  text << (std::signbit(value) ? "minus" : "") << std::fabs(value);
  return caseName(index, text.str());
}

// The bits of a double: the number readers must give the general parser's value to the bit.
inline uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Every shape of a plain decimal with up to `mostDigits` digits on each side of the point: an
// optional '-' or '+', digits, then optionally a '.' and digits (none of them empty), for tests of
// the word-at-a-time number readers against the general parser.
inline std::vector<std::string> plainNumberShapes(size_t mostDigits) {
  const std::string digits = "90817263540918273645";  // no digit repeats within a word
  std::vector<std::string> shapes;
  for (const char *sign : {"", "-", "+"}) {
    for (size_t whole = 0; whole <= mostDigits; ++whole) {
      for (const char *point : {"", "."}) {
        for (size_t fraction = 0; fraction <= mostDigits; ++fraction) {
          if (*point == '\0' && fraction > 0) continue;
          std::string shape =
              sign + digits.substr(0, whole) + point + digits.substr(digits.size() - fraction, fraction);
          if (!shape.empty()) shapes.push_back(std::move(shape));
        }
      }
    }
  }
  return shapes;
}

}  // namespace zorvane_test
