// Whole-file reading for the readers: one read() into memory, so parsers work on a contiguous
// buffer without iostreams.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mdal {

// The file's bytes, or nullopt when it cannot be opened or read or is no regular file
// (directories, FIFOs and devices included).
std::optional<std::string> readFileContents(const std::string &path);

// A read-only descriptor of the regular file at `path` (the caller closes it), or -1. Readers that
// stream a file use it so that a FIFO or a device named as a mesh can neither block nor run forever.
int openRegularFile(const std::string &path);

// Reads `size` bytes at byte `offset` of descriptor `fd` (pread, again after a signal), or fewer
// where the file ends; the number read, or -1 when a read fails.
ssize_t readFully(int fd, void *to, size_t size, uint64_t offset);

// True when the path can be opened for reading (a directory counts, as MDAL's file check does).
bool fileExists(const std::string &path);

// How much of a file's first line MDAL's format probes look at.
inline constexpr size_t kProbeBytes = 98;

// The first `maxBytes` bytes of the file ("" when unreadable or no regular file); for cheap
// format probes.
std::string readFileHead(const std::string &path, size_t maxBytes);

}  // namespace mdal
