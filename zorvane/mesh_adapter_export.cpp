// Geometry export: MDAL's iterators read in blocks of 1024 elements straight into new structured
// arrays, which become the adapter's cached arrays.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mesh_adapter.hpp"
#include "numpy_api.hpp"

namespace {

constexpr int kBlock = 1024;
// A face block holds 1024 faces of up to this many vertices each before the index buffer grows
// with the mesh's largest face (MDAL's face iterator stops when the largest face might not fit).
constexpr int kIndexSlotsPerFace = 64;

// Closes an MDAL iterator on every way out of an export.
template <void (*Close)(void *)>
struct IteratorCloser {
  void *iterator;
  ~IteratorCloser() { Close(iterator); }
};

struct RowWriter {
  char *data;
  npy_intp stride;
  npy_intp rows;
  char *row(npy_intp r) const { return data + r * stride; }
};

// Makes the new `array` (null with an exception when it could not be made) the cached one and
// points `writer` at its rows; false with an exception on failure, the cache then unchanged.
bool cacheNewArray(OwnedRef array, OwnedRef &cache, RowWriter &writer) {
  ArrayLayout layout;
  if (!array || !describeArray(array.get(), layout)) {
    return false;
  }
  writer = {layout.data, layout.row_stride, layout.rows};
  cache = std::move(array);
  return true;
}

// Rows MDAL did not deliver stay zero rather than showing uninitialised memory.
void zeroRows(const RowWriter &writer, npy_intp from, npy_intp itemsize) {
  for (npy_intp r = from; r < writer.rows; ++r) {
    std::memset(writer.row(r), 0, static_cast<std::size_t>(itemsize));
  }
}

void closeVertexIterator(void *iterator) { MDAL_VI_close(iterator); }
void closeFaceIterator(void *iterator) { MDAL_FI_close(iterator); }
void closeEdgeIterator(void *iterator) { MDAL_EI_close(iterator); }

}  // namespace

PyObject *MeshAdapter::vertices() {
  if (vertex_cache) {
    return vertex_cache.get();
  }
  std::vector<double> block(3 * kBlock);
  RowWriter out{};
  OwnedRef array = meshNumpy().newStructuredArray({"X", "Y", "Z"}, {"f8", "f8", "f8"}, vertexCount());
  if (!cacheNewArray(std::move(array), vertex_cache, out)) {
    return nullptr;
  }
  IteratorCloser<closeVertexIterator> iterator{MDAL_M_vertexIterator(mesh_handle)};
  npy_intp written = 0;
  while (written < std::min<npy_intp>(out.rows, vertexCount())) {
    const int wanted = static_cast<int>(std::min<npy_intp>(kBlock, out.rows - written));
    const bool packed = out.stride == 3 * static_cast<npy_intp>(sizeof(double));
    // A packed array has the iterator's own layout: MDAL writes into it directly.
    double *target = packed ? reinterpret_cast<double *>(out.row(written)) : block.data();
    const int n = std::min(MDAL_VI_next(iterator.iterator, wanted, target), wanted);
    if (n <= 0) {
      break;
    }
    if (!packed) {
      for (int k = 0; k < n; ++k) {
        std::memcpy(out.row(written + k), &block[3 * static_cast<std::size_t>(k)], 3 * sizeof(double));
      }
    }
    written += n;
  }
  zeroRows(out, written, 3 * sizeof(double));
  return vertex_cache.get();
}

PyObject *MeshAdapter::faces() {
  if (face_cache) {
    return face_cache.get();
  }
  const int largest = std::max(0, largestFace());
  std::vector<std::string> names{"Vertices"};
  std::vector<std::string> formats{"u4"};
  for (int k = 0; k < largest; ++k) {
    std::string name = "V";
    name += std::to_string(k);
    names.push_back(std::move(name));
    formats.emplace_back("u4");
  }
  const std::size_t indexCapacity =
      std::max<std::size_t>(kBlock, static_cast<std::size_t>(kBlock) * std::min(largest, kIndexSlotsPerFace));
  std::vector<int> offsets(kBlock);
  std::vector<int> indices(std::max<std::size_t>(indexCapacity, static_cast<std::size_t>(largest)));
  RowWriter out{};
  if (!cacheNewArray(meshNumpy().newStructuredArray(names, formats, faceCount()), face_cache, out)) {
    return nullptr;
  }
  const std::size_t rowBytes = sizeof(std::uint32_t) * (static_cast<std::size_t>(largest) + 1);
  IteratorCloser<closeFaceIterator> iterator{MDAL_M_faceIterator(mesh_handle)};
  npy_intp written = 0;
  while (written < std::min<npy_intp>(out.rows, faceCount())) {
    const int n =
        MDAL_FI_next(iterator.iterator, kBlock, offsets.data(), static_cast<int>(indices.size()), indices.data());
    if (n <= 0) {
      break;
    }
    const int usable = static_cast<int>(std::min<npy_intp>(std::min(n, kBlock), out.rows - written));
    int start = 0;
    for (int k = 0; k < usable; ++k) {
      // Offsets come from MDAL; clamping them keeps a faulty answer inside the index buffer.
      const int end = std::clamp(offsets[k], start, static_cast<int>(indices.size()));
      const int count = end - start;
      const int copied = std::min(count, largest);
      auto *row = reinterpret_cast<std::uint32_t *>(out.row(written + k));
      row[0] = static_cast<std::uint32_t>(count);
      const int *from = &indices[static_cast<std::size_t>(start)];
      for (int slot = 0; slot < copied; ++slot) {
        row[1 + slot] = static_cast<std::uint32_t>(from[slot]);
      }
      for (int slot = copied; slot < largest; ++slot) {
        row[1 + slot] = 0;  // slots past the face's size
      }
      start = end;
    }
    written += usable;
  }
  zeroRows(out, written, static_cast<npy_intp>(rowBytes));
  return face_cache.get();
}

PyObject *MeshAdapter::edges() {
  if (edge_cache) {
    return edge_cache.get();
  }
  std::vector<int> starts(kBlock);
  std::vector<int> ends(kBlock);
  RowWriter out{};
  if (!cacheNewArray(meshNumpy().newStructuredArray({"START", "END"}, {"u4", "u4"}, edgeCount()), edge_cache, out)) {
    return nullptr;
  }
  IteratorCloser<closeEdgeIterator> iterator{MDAL_M_edgeIterator(mesh_handle)};
  npy_intp written = 0;
  while (written < std::min<npy_intp>(out.rows, edgeCount())) {
    const int wanted = static_cast<int>(std::min<npy_intp>(kBlock, out.rows - written));
    const int n = std::min(MDAL_EI_next(iterator.iterator, wanted, starts.data(), ends.data()), wanted);
    if (n <= 0) {
      break;
    }
    for (int k = 0; k < n; ++k) {
      auto *row = reinterpret_cast<std::uint32_t *>(out.row(written + k));
      row[0] = static_cast<std::uint32_t>(starts[static_cast<std::size_t>(k)]);
      row[1] = static_cast<std::uint32_t>(ends[static_cast<std::size_t>(k)]);
    }
    written += n;
  }
  zeroRows(out, written, 2 * sizeof(std::uint32_t));
  return edge_cache.get();
}
