// Whole-file reading for the readers: one read() into memory, so parsers work on a contiguous
// buffer without iostreams.
#pragma once

#include <optional>
#include <string>

namespace mdal {

// The file's bytes, or nullopt when it cannot be opened or read (directories included).
std::optional<std::string> readFileContents(const std::string &path);

// True when the path can be opened for reading (a directory counts, as MDAL's file check does).
bool fileExists(const std::string &path);

// The first `maxBytes` bytes of the file ("" when unreadable); for cheap format probes.
std::string readFileHead(const std::string &path, size_t maxBytes);

}  // namespace mdal
