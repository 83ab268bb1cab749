/*
 * On x86, runs vzeroupper behind a processor check made once; elsewhere the call is empty.
 */
#include "platform/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

__attribute__((target("avx"))) void ZeroUpper() {
    _mm256_zeroupper();
}

bool HasAvx() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
    return has;
}

}  // namespace

namespace platform {

void ClearUpperVectorState() {
    // Without AVX the instruction would fault, so the check comes first.
    if (HasAvx()) ZeroUpper();
}

}  // namespace platform

#else

namespace platform {

void ClearUpperVectorState() {}

}  // namespace platform

#endif
