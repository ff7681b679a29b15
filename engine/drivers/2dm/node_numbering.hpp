// The node ids of a 2DM file and the vertex positions element lines refer to through them.
//
// Files normally number their nodes 1..N; then a reference is its id minus one and nothing is
// stored. Only a file with gaps (or another start) keeps its ids, to look references up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "drivers/common/file_order_ids.hpp"

namespace mdal::twodm {

class NodeNumbering {
 public:
  // Records the id of the next node; false when it breaks the order: ids must increase strictly
  // through the file, except an id 0, which is accepted anywhere.
  bool add(int64_t id);
  // add() for each of `count` ids first, first + 1, ...; false at the first that breaks the order.
  bool addRun(int64_t first, size_t count);

  size_t count() const { return ids_.count(); }
  // True when the ids are exactly 1..N in file order (no NativeVertexIds group needed).
  bool isSequential() const { return ids_.isSequential(); }
  // The ids as doubles, in file order (NativeVertexIds).
  std::vector<double> idsAsValues() const { return ids_.asValues(); }

  // Call once all nodes are read, before resolving references.
  void finish();

  // The vertex position of the node a reference names. A reference past the last id keeps its
  // distance beyond the last vertex; exactly one past is what MDAL silently accepts, so only
  // references further out, and references to ids no node has, set `invalid`. Those that name
  // no node inside the numbering resolve to one past the last vertex, so no reference ever
  // resolves to a negative position.
  int resolve(int reference, bool &invalid) const;
  // resolve() over every element of [begin, end), in place. Const, so threads may share it.
  void resolveAll(int *begin, int *end, bool &invalid) const;
  void resolveAll(std::vector<int> &references, bool &invalid) const {
    resolveAll(references.data(), references.data() + references.size(), invalid);
  }

 private:
  std::optional<int> findVertex(int reference) const;

  FileOrderIds ids_;    // increasing unless a 0 sits in them
  int64_t lastId_ = 0;  // last id other than 0
  bool hasZeroId_ = false;
  std::vector<std::pair<int64_t, int>> idToVertex_;  // sorted (id, vertex), built only when a 0 does
};

}  // namespace mdal::twodm
