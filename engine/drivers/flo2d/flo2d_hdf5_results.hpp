// TIMDEP.HDF5: FLO-2D results in HDF5, one subgroup of "TIMDEP NETCDF OUTPUT RESULTS" per variable
// (Times, Values of times x cells [x 2]). Read onto the grid with values left in the file, and
// written by the driver's persist.
#pragma once

#include <string>

namespace mdal {

class Mesh;
class DatasetGroup;

inline constexpr const char *kFlo2dResultsGroup = "TIMDEP NETCDF OUTPUT RESULTS";

// Whether the file is HDF5 with the results group.
bool isFlo2dResultsFile(const std::string &path);

// Adds the file's variables to the mesh as face groups. Variables that do not fit the mesh are
// left out with status 4; a file without the results group records 3.
void readFlo2dHdf5Results(const std::string &path, Mesh &mesh);

// Writes the face group into the HDF5 file at its URI (created when missing), as a new variable.
// The file is rewritten whole through a temporary, so a failure leaves it as it was.
bool writeFlo2dGroup(const DatasetGroup &group);

}  // namespace mdal
