// How a DAT file numbers the vertices of its mesh: node ids 0 .. ND-1, one line each.
//
// A 2DM mesh whose node numbering has gaps keeps its file's ids in the vertex group
// "NativeVertexIds"; a DAT file for such a mesh has one line per id up to the largest one, and
// the lines of ids the mesh lacks carry nothing. Every other mesh numbers its vertices 0 .. N-1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mdal {

class Mesh;

class DatNodeNumbering {
 public:
  explicit DatNodeNumbering(const Mesh &mesh);

  // The ND a file for this mesh announces (and the number of vertex lines per time step).
  size_t nodeCount() const { return nodeCount_; }

  // Walks the node ids 0, 1, 2, ... in turn.
  class Cursor {
   public:
    explicit Cursor(const DatNodeNumbering &numbering) : numbering_(numbering) {}
    // Starting at node id `first`, for a thread that takes the lines from there.
    Cursor(const DatNodeNumbering &numbering, size_t first);
    // The vertex of the next node id, or -1 when the mesh has no vertex with that id.
    int64_t next() {
      const int64_t node = nextNode_++;
      const std::vector<int64_t> &ids = numbering_.nodeIds_;
      if (ids.empty()) return node < static_cast<int64_t>(numbering_.vertexCount_) ? node : -1;
      while (position_ < ids.size() && ids[position_] < node) ++position_;
      if (position_ < ids.size() && ids[position_] == node) return static_cast<int64_t>(position_++);
      return -1;
    }

   private:
    const DatNodeNumbering &numbering_;
    int64_t nextNode_ = 0;
    size_t position_ = 0;
  };

 private:
  std::vector<int64_t> nodeIds_;  // zero-based file id of each vertex, increasing; empty: 0 .. N-1
  size_t vertexCount_ = 0;
  size_t nodeCount_ = 0;
};

}  // namespace mdal
