// XDMF results onto a mesh: every cell attribute of the temporal collection becomes a face group
// whose values are read from the HDF5 files beside the XML when asked.
#pragma once

#include <string>

namespace mdal {

class Mesh;

bool looksLikeXdmf(const std::string &file);
void readXdmfDatasets(const std::string &file, Mesh &mesh);

}  // namespace mdal
