#include "util/widen_floats.hpp"

#include "util/vector_clones.hpp"

namespace mdal {

// A plain loop the compiler vectorises, twice as wide with AVX2: SSE2 has no instruction that
// widens four floats at once.
VECTOR_CLONES void widenFloats(const float *from, size_t count, double *to) {
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace mdal
