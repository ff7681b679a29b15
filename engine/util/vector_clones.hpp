// Where the compiler can build a second copy of a function for AVX2 and pick it at load time, the
// hot loops over whole arrays get one: x86-64 promises only SSE2, which lacks unsigned maxima and
// byte shuffles, so without it such loops are not vectorised at all. Not in the sanitizer builds:
// the copy is picked by a resolver that runs while the program is being linked in, before the
// sanitizer's runtime is ready (under ThreadSanitizer that resolver crashes); they take the plain
// copy.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif
