#pragma once
// dsp::ClampSample and dsp::FlushDenormal four lanes at a time, giving what
// the scalar forms give lane by lane, to the bit.

#include <emmintrin.h>

#include <cstdint>

#include "framework/DspUtil.h"

namespace variator {

// NaN reads as 0, anything else is held to +-dsp::kSignalLimit.
inline __m128 ClampSample4(__m128 x) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-dsp::kSignalLimit)), _mm_set1_ps(dsp::kSignalLimit));
  return _mm_and_ps(held, _mm_cmpord_ps(x, x));
}

// dsp::ClampFinite: std::clamp's choices (lo where x < lo, else hi where
// hi < x, else x, a signed zero kept), ifNan where x is not a number.
inline __m128 ClampFinite4(__m128 x, float lo, float hi, float ifNan) {
  const __m128 low = _mm_set1_ps(lo);
  const __m128 high = _mm_set1_ps(hi);
  const auto select = [](__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  };
  __m128 r = select(_mm_cmplt_ps(high, x), high, x);
  r = select(_mm_cmplt_ps(x, low), low, r);
  return select(_mm_cmpunord_ps(x, x), _mm_set1_ps(ifNan), r);
}

// Four floats with the operators output mixes use, so one expression serves
// four frames and the last single ones alike (lane by lane the same result).
struct Float4 {
  __m128 v;
};
inline Float4 operator*(Float4 a, Float4 b) {
  return {_mm_mul_ps(a.v, b.v)};
}
inline Float4 operator+(Float4 a, Float4 b) {
  return {_mm_add_ps(a.v, b.v)};
}
inline Float4 operator-(Float4 a, Float4 b) {
  return {_mm_sub_ps(a.v, b.v)};
}

// fabs(x) < dsp::kTiny reads as 0.
inline __m128 FlushDenormal4(__m128 x) {
  const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(dsp::kTiny)), x);
}

// ClampSample of n samples of x into y (both may be the same).
inline void ClampSamples(const float* x, float* y, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(y + i, ClampSample4(_mm_loadu_ps(x + i)));
  for (; i < n; ++i) y[i] = dsp::ClampSample(x[i]);
}

// Four lanes' samples from in[0..3], each clamped (ClampSample), into frames
// of four lanes: lanes[i][n] is frame i of in[n].
inline void JoinClampedLanes(const float* const* in, int32_t frames, float (*lanes)[4]) {
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    __m128 a = ClampSample4(_mm_loadu_ps(in[0] + i));
    __m128 b = ClampSample4(_mm_loadu_ps(in[1] + i));
    __m128 c = ClampSample4(_mm_loadu_ps(in[2] + i));
    __m128 d = ClampSample4(_mm_loadu_ps(in[3] + i));
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_store_ps(lanes[i], a);
    _mm_store_ps(lanes[i + 1], b);
    _mm_store_ps(lanes[i + 2], c);
    _mm_store_ps(lanes[i + 3], d);
  }
  for (; i < frames; ++i) {
    for (int32_t n = 0; n < 4; ++n) lanes[i][n] = dsp::ClampSample(in[n][i]);
  }
}

}  // namespace variator
