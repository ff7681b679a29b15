// The mesh topology variables of a UGRID file: which meshes it holds and how each is laid out.
#pragma once

#include <string>
#include <vector>

#include "io/netcdf_file.hpp"
#include "mdal.h"

namespace mdal {

struct UgridTopology {
  std::string name;
  int variable = -1;
  int dimensionality = 2;
  std::string nodeX, nodeY;
  int nodeDimension = -1;
  int faceDimension = -1;           // 2D: faces
  int maxFaceNodesDimension = -1;   // 2D: slots per face
  int edgeDimension = -1;           // 1D: edges
  std::string connectivity;         // face_node_connectivity (2D) or edge_node_connectivity (1D)
  bool facesFirst = true;           // 2D: the connectivity is (face, slot), else (slot, face)
  bool tooManyCoordinates = false;  // more than 3 node coordinates: the _x and _y ones were taken
};

// The names of the topology variables (cf_role "mesh_topology"), in variable order.
std::vector<std::string> ugridMeshNames(const NetcdfFile &file);

// The mesh to read when the URI names none: the only one, or with several the first unless its
// name contains "network", then the second.
std::string defaultUgridMesh(const std::vector<std::string> &names);

// Reads the topology attributes of mesh `name`. False with a status and message when they do not
// describe a 1D or 2D mesh this reader can build.
bool parseUgridTopology(const NetcdfFile &file, const std::string &name, UgridTopology &topology, MDAL_Status &status,
                        std::string &message);

}  // namespace mdal
