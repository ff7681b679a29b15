// A FLO-2D project: the text files in one folder (CADPTS.DAT cell centres, FPLAIN.DAT the grid,
// CHAN.DAT / CHANBANK.DAT the channel) beside the results (TIMDEP.HDF5 or the text outputs).
#pragma once

#include <string>
#include <vector>

namespace mdal {

inline constexpr const char *kFlo2dDriver = "FLO2D";

struct Flo2dProject {
  std::string folder;  // with a trailing separator, "" for the current folder
  bool has2d = false;  // CADPTS.DAT and FPLAIN.DAT
  bool has1d = false;  // CADPTS.DAT, CHAN.DAT and CHANBANK.DAT

  std::string file(const std::string &name) const { return folder + name; }
};

// The project around any file of its folder.
Flo2dProject findFlo2dProject(const std::string &anyFile);

}  // namespace mdal
