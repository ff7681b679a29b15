// Writing a vertex dataset group as an SMS binary DAT file (MDAL's "persist" of BINARY_DAT groups).
#pragma once

namespace mdal {

class DatasetGroup;

// Writes the group to its URI. Records a status and returns false when it cannot be written.
bool writeBinaryDat(const DatasetGroup &group);

}  // namespace mdal
