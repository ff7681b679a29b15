#include "drivers/common/hdf5_mesh_rows.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "util/huge_pages.hpp"
#include "util/reader_threads.hpp"
#include "util/task_team.hpp"

namespace mdal {

namespace {

// Below this many blocks a second thread costs more to wake than it takes over.
constexpr size_t kBlocksForThreads = 4;

size_t blockCount(size_t rows, size_t rowsPerBlock) { return (rows + rowsPerBlock - 1) / rowsPerBlock; }

// Calls work(block, firstRow, rowCount) for every block of `rows` across the team; false when a
// call returned false. The threads take their blocks from as many stretches of the rows, one
// stretch each as long as they keep pace: the blocks they fill at once then lie in different huge
// pages of the mesh's arrays, which the kernel faults in one at a time, not in the same one.
template <typename Work>
bool forEachBlock(TaskTeam &team, size_t rows, size_t rowsPerBlock, Work work) {
  const size_t blocks = blockCount(rows, rowsPerBlock);
  const size_t stretches = std::min<size_t>(team.size(), std::max<size_t>(blocks, 1));
  const size_t perStretch = (blocks + stretches - 1) / stretches;
  std::atomic<bool> done{true};
  team.run(stretches * perStretch, [&](size_t task) {
    const size_t block = (task % stretches) * perStretch + task / stretches;
    if (block >= blocks) return;
    const size_t first = block * rowsPerBlock;
    if (!work(block, first, std::min(rowsPerBlock, rows - first))) done.store(false, std::memory_order_relaxed);
  });
  return done.load();
}

// Faults in the fresh pages of [data, data + bytes) on this thread, before a read fills them under
// the library lock: the kernel then clears them beside the other tasks, not inside the lock.
void touchPages(void *data, size_t bytes) {
  constexpr size_t kPage = 4096;
  auto *byte = static_cast<volatile unsigned char *>(data);
  for (size_t at = 0; at < bytes; at += kPage) byte[at] = 0;
}

// One block's rows held by its task (left uninitialised: the read fills them).
template <typename T>
std::unique_ptr<T[]> blockBuffer(size_t values) {
  return std::unique_ptr<T[]>(new T[values]);
}

// Block buffers passed from task to task: a team allocates (and faults in) one per thread at
// most, not one per block.
template <typename T>
class BlockBuffers {
 public:
  explicit BlockBuffers(size_t values) : values_(values) {}

  class Lease {
   public:
    explicit Lease(BlockBuffers &pool) : pool_(pool), buffer_(pool.take()) {}
    ~Lease() { pool_.give(std::move(buffer_)); }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    T *get() const { return buffer_.get(); }

   private:
    BlockBuffers &pool_;
    std::unique_ptr<T[]> buffer_;
  };

 private:
  std::unique_ptr<T[]> take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<T[]> buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
      }
    }
    return blockBuffer<T>(values_);
  }
  void give(std::unique_ptr<T[]> buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(buffer));
  }

  size_t values_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<T[]>> free_;
};

template <typename T>
bool readRows(const hdf5::DataSet &dataset, size_t first, size_t count, size_t width, T *out) {
  return width == 0 ? dataset.read({first}, {count}, out) : dataset.read({first, 0}, {count, width}, out);
}

// What checking one block of face rows found.
struct FaceBlock {
  size_t numbers = 0;  // vertex numbers kept, now at the front of the block's place
  size_t faces = 0;    // rows kept, their ends at the front of the block's offsets
  int largest = 0;
  std::optional<BadFaceNumber> bad;
};

// Checks the block of `rows` rows at `numbers` (its own place in the mesh's index array, starting
// at index `base`), turns the numbers into vertex indices and drops the padding, packing the kept
// numbers to the front of the place and their faces' ends to the front of `ends`. One pass checks
// and counts the numbers and shifts them to vertex indices (wrapping, so that no number can
// overflow); a block of full rows, as most meshes are, is then done.
FaceBlock settleBlock(int *numbers, int *ends, size_t base, size_t firstRow, size_t rows, size_t width,
                      const FaceNumbering &numbering) {
  FaceBlock block;
  const size_t count = rows * width;
  const auto shift = static_cast<uint32_t>(numbering.firstVertex - numbering.firstNumber);
  auto unshifted = [shift](int index) { return static_cast<int>(static_cast<uint32_t>(index) - shift); };
  // Counters as wide as the numbers, so the compiler vectorises the pass (blocks hold fewer than
  // 2^30 numbers: the count fits).
  uint32_t used = 0;
  uint32_t outOfRange = 0;
  const int first = numbering.firstNumber, last = numbering.lastNumber;
  for (size_t i = 0; i < count; ++i) {
    const int number = numbers[i];
    used += number >= first;
    outOfRange |= number > last;
    numbers[i] = static_cast<int>(static_cast<uint32_t>(number) + shift);
  }
  if (outOfRange) {
    const int *past = std::find_if(numbers, numbers + count, [&](int index) { return unshifted(index) > last; });
    block.bad = BadFaceNumber{firstRow + static_cast<size_t>(past - numbers) / width, unshifted(*past)};
    return block;
  }
  if (used == count && width >= numbering.minimumSize) {
    const int firstEnd = static_cast<int>(base + width), step = static_cast<int>(width);
    for (size_t r = 0; r < rows; ++r) ends[r] = firstEnd + static_cast<int>(r) * step;
    block.numbers = count;
    block.faces = rows;
    block.largest = rows > 0 ? static_cast<int>(width) : 0;
    return block;
  }
  // Packed forwards: an index is always written at or before where it was read.
  size_t at = 0;
  for (size_t r = 0; r < rows; ++r) {
    const int *row = numbers + r * width;
    size_t size = 0;
    for (size_t k = 0; k < width; ++k) size += unshifted(row[k]) >= first;
    if (size < numbering.minimumSize) continue;
    for (size_t k = 0; k < width; ++k) {
      const int index = row[k];
      if (unshifted(index) >= first) numbers[at++] = index;
    }
    ends[block.faces++] = static_cast<int>(base + at);
    block.largest = std::max(block.largest, static_cast<int>(size));
  }
  block.numbers = at;
  return block;
}

// Rows wider than this are mostly padding (HEC-RAS pads its cells to eight face points): room
// for them whole would be twice the mesh, so they are read into a block buffer and appended.
constexpr size_t kWidestInPlace = 4;

bool appendWideFaceRows(const hdf5::DataSet &rows, size_t rowCount, size_t width, const FaceNumbering &numbering,
                        Mesh &mesh, std::optional<BadFaceNumber> &bad, size_t rowsPerBlock) {
  MeshArray<int> &indices = mesh.faceIndices;
  MeshArray<int> &offsets = mesh.faceOffsets;
  const size_t firstIndex = indices.size(), firstOffset = offsets.size();
  if (rowCount == 0) return true;
  auto numbers = blockBuffer<int>(std::min(rowsPerBlock, rowCount) * width);
  auto ends = blockBuffer<int>(std::min(rowsPerBlock, rowCount));
  for (size_t row = 0; row < rowCount; row += rowsPerBlock) {
    const size_t count = std::min(rowsPerBlock, rowCount - row);
    if (!rows.read({row, 0}, {count, width}, numbers.get())) break;
    FaceBlock block = settleBlock(numbers.get(), ends.get(), indices.size(), row, count, width, numbering);
    if (block.bad) {
      bad = block.bad;
      break;
    }
    indices.insert(indices.end(), numbers.get(), numbers.get() + block.numbers);
    offsets.insert(offsets.end(), ends.get(), ends.get() + block.faces);
    mesh.faceVerticesMaximumCount = std::max(mesh.faceVerticesMaximumCount, block.largest);
    if (row + count == rowCount) return true;
  }
  indices.resize(firstIndex);
  offsets.resize(firstOffset);
  return false;
}

}  // namespace

unsigned meshRowThreads(size_t rows) {
  return blockCount(rows, kMeshRowsPerBlock) >= kBlocksForThreads ? readerThreadCount() : 1;
}

bool appendVertexRows(const hdf5::DataSet &coordinates, size_t rows, size_t width, Mesh &mesh, TaskTeam &team,
                      size_t rowsPerBlock) {
  if (width != 2 && width != 3) return false;
  auto shape = coordinates.shape();
  if (!shape || shape->size() != 2 || (*shape)[0] != rows || (*shape)[1] != width) return false;
  const size_t first = mesh.coordinates.size();
  mesh.coordinates.reserve(first + 3 * rows);
  adviseHugePages(mesh.coordinates);
  mesh.coordinates.resize(first + 3 * rows);
  double *xyz = mesh.coordinates.data() + first;
  const bool threaded = team.size() > 1;
  bool read;
  if (width == 3 && !threaded) {
    // Rows of three go straight into the mesh's array.
    read = rows == 0 || coordinates.read({0, 0}, {rows, 3}, xyz);
  } else if (width == 3) {
    read = forEachBlock(team, rows, rowsPerBlock, [&](size_t, size_t row, size_t count) {
      touchPages(xyz + 3 * row, 3 * count * sizeof(double));
      return coordinates.read({row, 0}, {count, 3}, xyz + 3 * row);
    });
  } else {
    // Rows of two are read a block at a time and spread into the mesh's rows of three.
    BlockBuffers<double> buffers(2 * std::min(rows, rowsPerBlock));
    read = forEachBlock(team, rows, rowsPerBlock, [&](size_t, size_t row, size_t count) {
      const BlockBuffers<double>::Lease lease(buffers);
      const double *block = lease.get();
      if (!coordinates.read({row, 0}, {count, 2}, lease.get())) return false;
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
                    std::optional<BadFaceNumber> &bad, TaskTeam &team, size_t rowsPerBlock) {
  auto shape = rows.shape();
  if (!shape || shape->size() != 2) return false;
  const size_t rowCount = (*shape)[0], width = (*shape)[1];
  if (width < numbering.minimumSize) return true;  // no row can make a face
  if (width > kWidestInPlace) return appendWideFaceRows(rows, rowCount, width, numbering, mesh, bad, rowsPerBlock);
  MeshArray<int> &indices = mesh.faceIndices;
  MeshArray<int> &offsets = mesh.faceOffsets;
  const size_t firstIndex = indices.size(), firstOffset = offsets.size();
  // Every block is read straight into its place in the arrays sized for full rows, and packed
  // there when it holds padding.
  indices.resize(firstIndex + rowCount * width);
  offsets.resize(firstOffset + rowCount);
  std::vector<FaceBlock> blocks(blockCount(rowCount, rowsPerBlock));
  const bool threaded = team.size() > 1;
  const bool read = forEachBlock(team, rowCount, rowsPerBlock, [&](size_t b, size_t row, size_t count) {
    int *numbers = indices.data() + firstIndex + row * width;
    int *ends = offsets.data() + firstOffset + row;
    if (threaded) {
      touchPages(numbers, count * width * sizeof(int));
      touchPages(ends, count * sizeof(int));
    }
    if (count * width > 0 && !rows.read({row, 0}, {count, width}, numbers)) return false;
    blocks[b] = settleBlock(numbers, ends, firstIndex + row * width, row, count, width, numbering);
    return true;
  });
  auto firstBad = std::find_if(blocks.begin(), blocks.end(), [](const FaceBlock &block) { return block.bad; });
  if (!read || firstBad != blocks.end()) {
    if (read) bad = firstBad->bad;
    indices.resize(firstIndex);
    offsets.resize(firstOffset);
    return false;
  }
  // Blocks that held padding leave gaps: each is moved down to follow the one before, in order
  // (a block only ever moves towards the front, past places already settled).
  size_t numberAt = firstIndex, faceAt = firstOffset;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const FaceBlock &block = blocks[b];
    const size_t row = b * rowsPerBlock, placedAt = firstIndex + row * width;
    if (numberAt != placedAt) {
      std::memmove(indices.data() + numberAt, indices.data() + placedAt, block.numbers * sizeof(int));
      const int moved = static_cast<int>(placedAt - numberAt);
      const int *from = offsets.data() + firstOffset + row;
      int *to = offsets.data() + faceAt;
      for (size_t f = 0; f < block.faces; ++f) to[f] = from[f] - moved;
    } else if (faceAt != firstOffset + row) {
      std::memmove(offsets.data() + faceAt, offsets.data() + firstOffset + row, block.faces * sizeof(int));
    }
    numberAt += block.numbers;
    faceAt += block.faces;
    mesh.faceVerticesMaximumCount = std::max(mesh.faceVerticesMaximumCount, block.largest);
  }
  indices.resize(numberAt);
  offsets.resize(faceAt);
  return true;
}

bool appendValueRows(const hdf5::DataSet &dataset, MeshArray<double> &values, TaskTeam &team, size_t rowsPerBlock) {
  auto shape = dataset.shape();
  if (!shape || shape->size() != 1) return false;
  const size_t count = (*shape)[0], first = values.size();
  values.reserve(first + count);
  adviseHugePages(values);
  values.resize(first + count);
  double *to = values.data() + first;
  bool read;
  if (dataset.isFloat32()) {
    // As HEC-RAS stores them: read a block at a time and widened while it is in the cache.
    BlockBuffers<float> buffers(std::min(count, rowsPerBlock));
    read = forEachBlock(team, count, rowsPerBlock, [&](size_t, size_t row, size_t rows) {
      const BlockBuffers<float>::Lease lease(buffers);
      const float *block = lease.get();
      if (!readRows(dataset, row, rows, 0, lease.get())) return false;
      for (size_t i = 0; i < rows; ++i) to[row + i] = block[i];
      return true;
    });
  } else {
    read = forEachBlock(team, count, rowsPerBlock, [&](size_t, size_t row, size_t rows) {
      if (team.size() > 1) touchPages(to + row, rows * sizeof(double));
      return readRows(dataset, row, rows, 0, to + row);
    });
  }
  if (!read) values.resize(first);
  return read;
}

}  // namespace mdal
