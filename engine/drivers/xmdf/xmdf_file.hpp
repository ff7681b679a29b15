// What the XMDF mesh and dataset readers share: the file-type check and the search for meshes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/hdf5_file.hpp"

namespace mdal {

inline constexpr const char *kXmdfDriver = "XMDF";

// The file opened read-only when it is HDF5 with a string dataset "/File Type" equal to "Xmdf";
// null otherwise.
std::shared_ptr<hdf5::File> openXmdfFile(const std::string &path);

// HDF5 paths of the groups holding a mesh (a subgroup "Nodes" or "Elements"), at any depth, depth
// first in name order; the walk stops once it has found `limit` of them.
std::vector<std::string> xmdfMeshPaths(const hdf5::File &file, size_t limit = SIZE_MAX);

}  // namespace mdal
