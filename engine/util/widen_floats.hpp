// Float32 values widened to doubles, as results stored in float32 are handed out.
#pragma once

#include <cstddef>

namespace mdal {

// to[i] = from[i] for i < count (exact: every float is a double).
void widenFloats(const float *from, size_t count, double *to);

}  // namespace mdal
