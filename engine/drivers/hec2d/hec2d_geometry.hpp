// The geometry of a HEC-RAS 2D plan or geometry file: its flow areas, concatenated into one mesh.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/mesh.hpp"
#include "io/hdf5_file.hpp"

namespace mdal {

inline constexpr const char *kHec2dDriver = "HEC2D";

// One 2D flow area: where its cells and face points sit in the mesh, and what the face vectors of
// its results need (kept in proportion to the mesh).
struct FlowArea {
  std::string name;
  size_t firstVertex = 0;
  size_t vertexCount = 0;
  size_t firstCell = 0;
  size_t cellCount = 0;
};

// The file opened read-only when its root attribute "File Type" is "HEC-RAS Results" or
// "HEC-RAS Geometry"; null otherwise.
std::shared_ptr<hdf5::File> openHecRasFile(const std::string &path);

// Reads the flow areas of `file` into `mesh` (vertices, cells, projection), and gives each area's
// dataset of cell elevations (one per cell, left unread). False with `error` set when the geometry
// is missing or inconsistent.
bool readHecRasGeometry(const hdf5::File &file, Mesh &mesh, std::vector<FlowArea> &areas,
                        std::vector<std::shared_ptr<const hdf5::DataSet>> &elevationSets, std::string &error);

// "Geometry/2D Flow Areas/<area>/" for an area.
std::string areaGeometryPath(const FlowArea &area);

}  // namespace mdal
