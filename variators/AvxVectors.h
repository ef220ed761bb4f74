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

// The two steps whose rounding decides a kernel compiled once per set (an
// .inc file included in a namespace that takes the steps of one of these
// sets with using-declarations):
//   MulAdd(a, b, c)           a * b + c
//   MulAddProduct(a, b, c, d) a * b + c * d
//   Mix(a, b, t)              a * (1 - t) + b * t
// Exact: each product rounded before its sum, the bits of the narrower paths.
namespace exact_steps {
__attribute__((target("avx"), always_inline)) inline __m256 MulAdd(__m256 a, __m256 b, __m256 c) {
  return _mm256_add_ps(_mm256_mul_ps(a, b), c);
}
__attribute__((target("avx"), always_inline)) inline __m256 MulAddProduct(__m256 a, __m256 b, __m256 c, __m256 d) {
  return _mm256_add_ps(_mm256_mul_ps(a, b), _mm256_mul_ps(c, d));
}
__attribute__((target("avx"), always_inline)) inline __m256 Mix(__m256 a, __m256 b, __m256 t) {
  return MulAddProduct(_mm256_sub_ps(_mm256_set1_ps(1.0f), t), a, t, b);
}
}  // namespace exact_steps

// Fused multiply-adds: one rounding per step, within a rounding of the exact
// steps.
namespace fused_steps {
__attribute__((target("avx2,fma"), always_inline)) inline __m256 MulAdd(__m256 a, __m256 b, __m256 c) {
  return _mm256_fmadd_ps(a, b, c);
}
__attribute__((target("avx2,fma"), always_inline)) inline __m256 MulAddProduct(__m256 a, __m256 b, __m256 c, __m256 d) {
  return _mm256_fmadd_ps(c, d, _mm256_mul_ps(a, b));
}
// As a + (b - a) * t: a step and a fused one, exact at t = 0.
__attribute__((target("avx2,fma"), always_inline)) inline __m256 Mix(__m256 a, __m256 b, __m256 t) {
  return _mm256_fmadd_ps(t, _mm256_sub_ps(b, a), a);
}
}  // namespace fused_steps

}  // namespace variator
