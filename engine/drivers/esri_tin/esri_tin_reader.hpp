// Reading Esri TIN folders: the big-endian `.adf` files of nodes, heights and triangles, with the
// mask of triangles to leave out and the CRS.
#pragma once

#include <memory>
#include <string>

namespace mdal {

class Mesh;

// True when the folder of `file` holds tnxy.adf, tnz.adf, tnod.adf and thul.adf.
bool looksLikeEsriTin(const std::string &file);

// The mesh of the TIN in the folder of `file`, with its heights as the group "Altitude", or null
// after recording a status.
std::unique_ptr<Mesh> readEsriTin(const std::string &file);

}  // namespace mdal
