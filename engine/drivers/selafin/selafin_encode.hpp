// Whole runs of a record's payload encoded in one pass, in the byte order and precision of the
// file being written: the writer's loops over millions of indices and reals have no branch per
// value and vectorise.
#pragma once

#include <cstddef>

namespace mdal::selafin {

// `count` 0-based vertex indices as the file's 1-based vertex numbers, 4 bytes each.
void encodeVertexNumbers(const int *indices, size_t count, bool bigEndian, unsigned char *out);

// `count` doubles read `stride` apart from `values`, as reals of `realSize` (4 or 8) bytes.
void encodeReals(const double *values, size_t stride, size_t count, size_t realSize, bool bigEndian,
                 unsigned char *out);

}  // namespace mdal::selafin
