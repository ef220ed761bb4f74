#pragma once
// Eight-float and four-double steps for kernels compiled once per
// instruction set (an .inc file included twice), shared by the generators
// and the processors.

#include <immintrin.h>

namespace dsp {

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
__attribute__((target("avx"), always_inline)) inline __m256d MulAdd(__m256d a, __m256d b, __m256d c) {
  return _mm256_add_pd(_mm256_mul_pd(a, b), c);
}
__attribute__((target("avx"), always_inline)) inline __m256d Mix(__m256d a, __m256d b, __m256d t) {
  return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), t), a), _mm256_mul_pd(t, b));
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
__attribute__((target("avx2,fma"), always_inline)) inline __m256d MulAdd(__m256d a, __m256d b, __m256d c) {
  return _mm256_fmadd_pd(a, b, c);
}
__attribute__((target("avx2,fma"), always_inline)) inline __m256d Mix(__m256d a, __m256d b, __m256d t) {
  return _mm256_fmadd_pd(t, _mm256_sub_pd(b, a), a);
}
}  // namespace fused_steps

}  // namespace dsp
