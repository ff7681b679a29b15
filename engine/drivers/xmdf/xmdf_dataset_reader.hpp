// XMDF results loaded onto a mesh (MDAL_M_LoadDatasets): groups of Times, Values, Mins, Maxs and
// optional Active datasets, with values left in the file until asked.
#pragma once

#include <string>

namespace mdal {

class Mesh;

void readXmdfDatasets(const std::string &file, Mesh &mesh);

}  // namespace mdal
