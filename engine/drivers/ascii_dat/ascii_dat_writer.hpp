// Writing a dataset group as an ASCII DAT file (MDAL's "persist" of ASCII_DAT groups).
#pragma once

namespace mdal {

class DatasetGroup;

// Writes the group to its URI, renaming face and edge files to carry "_els" (the group's URI
// follows). Records a status and returns false when the group cannot be written.
bool writeAsciiDat(DatasetGroup &group);

}  // namespace mdal
