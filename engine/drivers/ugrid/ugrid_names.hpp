// Names the UGRID writers give a mesh's dimensions and variables.
#pragma once

#include <string>

namespace mdal {

// The topology variable name: `requested` with spaces made underscores ("mesh2d" when empty), so
// the attributes that list variable names stay readable.
inline std::string ugridMeshVariableName(std::string requested) {
  if (requested.empty()) return "mesh2d";
  for (char &c : requested)
    if (c == ' ') c = '_';
  return requested;
}

struct UgridNames {
  explicit UgridNames(const std::string &mesh)
      : mesh(mesh),
        nodeDimension("n" + mesh + "_node"),
        faceDimension("n" + mesh + "_face"),
        edgeDimension("n" + mesh + "_edge"),
        maxFaceNodesDimension("max_n" + mesh + "_face_nodes"),
        nodeX(mesh + "_node_x"),
        nodeY(mesh + "_node_y"),
        nodeZ(mesh + "_node_z"),
        faceNodes(mesh + "_face_nodes"),
        edgeNodes(mesh + "_edge_nodes") {}

  std::string mesh, nodeDimension, faceDimension, edgeDimension, maxFaceNodesDimension;
  std::string nodeX, nodeY, nodeZ, faceNodes, edgeNodes;
};

}  // namespace mdal
