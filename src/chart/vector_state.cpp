#include "chart/vector_state.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace tuner {

namespace {

__attribute__((target("avx"))) void zero_upper() { _mm256_zeroupper(); }

}  // namespace

void clear_upper_vector_state() {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) zero_upper();
}

}  // namespace tuner

#else

namespace tuner {

// Other processors and compilers have no such state, or manage it themselves.
void clear_upper_vector_state() {}

}  // namespace tuner

#endif
