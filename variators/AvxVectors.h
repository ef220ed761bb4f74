#pragma once
// Helpers for the kernels compiled a second time for AVX (target("avx"),
// chosen at run time where the processor has it); callers carry the same
// target.

#include <immintrin.h>

#include "platform/os/ProcessorFeatures.h"

namespace variator {

// Kernels here and their callers ask the processor through these.
using platform::ProcessorHasAvx;
using platform::ProcessorHasAvx2;
using platform::ProcessorHasAvx2Fma;

// A 4 x 4 transpose within each half of four vectors of eight: lane j of
// vector k's half goes to lane k of vector j's half.
__attribute__((target("avx"), always_inline)) inline void Transpose4x4Halves(__m256 (&v)[4]) {
  const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]);
  const __m256 t1 = _mm256_unpacklo_ps(v[2], v[3]);
  const __m256 t2 = _mm256_unpackhi_ps(v[0], v[1]);
  const __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
  v[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  v[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  v[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  v[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

}  // namespace variator
