#include "drivers/common/hdf5_mesh_rows.hpp"

#include <algorithm>
#include <cstdint>

#include "core/mesh.hpp"
#include "util/huge_pages.hpp"

namespace mdal {

namespace {

// Large face arrays are read this many rows at a time, never whole.
constexpr size_t kRowsPerBlock = 65536;

// Appends the faces of one block of rows. The numbers are checked in one pass that also counts
// the vertices; a block of full rows (no padding), as most meshes are, then needs one more.
bool appendBlock(const int *numbers, size_t firstRow, size_t rows, size_t width, const FaceNumbering &numbering,
                 Mesh &mesh, std::optional<BadFaceNumber> &bad) {
  const size_t count = rows * width;
  // Counters as wide as the numbers, so the compiler vectorises the pass (blocks hold fewer than
  // 2^30 numbers: the count fits).
  uint32_t used = 0;
  uint32_t outOfRange = 0;
  const int first = numbering.firstNumber, last = numbering.lastNumber;
  for (size_t i = 0; i < count; ++i) {
    used += numbers[i] >= first;
    outOfRange |= numbers[i] > last;
  }
  if (outOfRange) {
    const int *past = std::find_if(numbers, numbers + count, [&](int n) { return n > numbering.lastNumber; });
    bad = BadFaceNumber{firstRow + static_cast<size_t>(past - numbers) / width, *past};
    return false;
  }
  // In range, so every vertex index below fits an int (the callers bound the mesh size).
  const int shift = numbering.firstVertex - numbering.firstNumber;
  MeshArray<int> &indices = mesh.faceIndices;
  MeshArray<int> &offsets = mesh.faceOffsets;
  size_t at = indices.size();
  if (used == count && width >= numbering.minimumSize) {
    indices.resize(at + count);
    int *to = indices.data() + at;
    for (size_t i = 0; i < count; ++i) to[i] = numbers[i] + shift;
    const size_t firstOffset = offsets.size();
    offsets.resize(firstOffset + rows);
    int *offset = offsets.data() + firstOffset;
    const int firstEnd = static_cast<int>(at + width), step = static_cast<int>(width);
    for (size_t r = 0; r < rows; ++r) offset[r] = firstEnd + static_cast<int>(r) * step;
    if (rows > 0) mesh.faceVerticesMaximumCount = std::max(mesh.faceVerticesMaximumCount, static_cast<int>(width));
    return true;
  }
  indices.resize(at + used);
  int *to = indices.data();
  for (size_t r = 0; r < rows; ++r) {
    const int *row = numbers + r * width;
    size_t size = 0;
    for (size_t k = 0; k < width; ++k) size += row[k] >= numbering.firstNumber;
    if (size < numbering.minimumSize) continue;
    for (size_t k = 0; k < width; ++k)
      if (row[k] >= numbering.firstNumber) to[at++] = row[k] + shift;
    offsets.push_back(static_cast<int>(at));
    mesh.faceVerticesMaximumCount = std::max(mesh.faceVerticesMaximumCount, static_cast<int>(size));
  }
  indices.resize(at);
  return true;
}

}  // namespace

bool appendVertexRows(const hdf5::DataSet &coordinates, size_t rows, size_t width, Mesh &mesh) {
  if (width != 2 && width != 3) return false;
  auto shape = coordinates.shape();
  if (!shape || shape->size() != 2 || (*shape)[0] != rows || (*shape)[1] != width) return false;
  const size_t first = mesh.coordinates.size();
  mesh.coordinates.reserve(first + 3 * rows);
  adviseHugePages(mesh.coordinates);
  mesh.coordinates.resize(first + 3 * rows);
  double *xyz = mesh.coordinates.data() + first;
  bool read;
  if (width == 3) {
    // Rows of three go straight into the mesh's array.
    read = rows == 0 || coordinates.read({0, 0}, {rows, 3}, xyz);
  } else {
    // Rows of two are read a block at a time (it stays in the cache) and spread in one pass.
    read = coordinates.readRowBlocks<double>(kRowsPerBlock, [&](size_t row, size_t count, const double *block) {
      double *to = xyz + 3 * row;
      for (size_t i = 0; i < count; ++i) {
        to[3 * i] = block[2 * i];
        to[3 * i + 1] = block[2 * i + 1];
        to[3 * i + 2] = 0.0;
      }
      return true;
    });
  }
  if (!read) mesh.coordinates.resize(first);
  return read;
}

bool appendFaceRows(const hdf5::DataSet &rows, const FaceNumbering &numbering, Mesh &mesh,
                    std::optional<BadFaceNumber> &bad) {
  auto shape = rows.shape();
  if (!shape || shape->size() != 2) return false;
  const size_t width = (*shape)[1];
  const size_t rowsPerBlock = std::clamp<size_t>((size_t{1} << 30) / std::max<size_t>(width, 1), 1, kRowsPerBlock);
  return rows.readRowBlocks<int>(rowsPerBlock, [&](size_t first, size_t count, const int *numbers) {
    return appendBlock(numbers, first, count, width, numbering, mesh, bad);
  });
}

}  // namespace mdal
