/*
 * Recognises XMDF files and finds the mesh groups inside them. The search is a recursive walk from
 * the root that carries one visited count and one list of paths through all levels, so its limits
 * hold for the whole walk and not per branch.
 */
#include "drivers/xmdf/xmdf_file.hpp"

namespace mdal {

namespace {

// HDF5 hard links may form cycles: the walk stops at this depth and this many groups.
constexpr int kMaximumDepth = 64;
constexpr size_t kMaximumGroups = 100000;

void collectMeshPaths(const hdf5::Group &group, const std::string &path, int depth, size_t &visited, size_t limit,
                      std::vector<std::string> &paths) {
  if (depth > kMaximumDepth) return;
  for (const std::string &name : group.groupNames()) {
    if (++visited > kMaximumGroups || paths.size() >= limit) return;
    auto child = group.group(name);
    if (!child) continue;
    const std::string childPath = path + "/" + name;
    // Recorded before descending, so an outer mesh precedes any nested in it; the walk goes on
    // inside a mesh group as well.
    if (child->hasGroup("Nodes") || child->hasGroup("Elements")) paths.push_back(childPath);
    collectMeshPaths(*child, childPath, depth + 1, visited, limit, paths);
  }
}

}  // namespace

std::shared_ptr<hdf5::File> openXmdfFile(const std::string &path) {
  auto file = hdf5::File::open(path);
  if (!file) return nullptr;
  auto fileType = file->root().dataSet("File Type");
  if (!fileType) return nullptr;
  auto strings = fileType->readStrings(16);
  if (!strings || strings->empty() || strings->front() != "Xmdf") return nullptr;
  return file;
}

std::vector<std::string> xmdfMeshPaths(const hdf5::File &file, size_t limit) {
  std::vector<std::string> paths;
  size_t visited = 0;
  collectMeshPaths(file.root(), "", 0, visited, limit, paths);
  return paths;
}

}  // namespace mdal
