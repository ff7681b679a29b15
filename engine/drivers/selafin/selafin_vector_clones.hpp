// Where the compiler can build a second copy for AVX2 and pick it at load time, the loops that
// turn whole records around get it: without SSSE3 a byte swap is not vectorised at all. Not in the
// sanitizer builds: the copy is picked by a resolver that runs while the program is being linked
// in, before the sanitizer's runtime is ready, and under ThreadSanitizer that resolver crashes.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define SELAFIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SELAFIN_VECTOR_CLONES
#endif
