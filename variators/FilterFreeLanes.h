#pragma once
// The alltype filter's frame, written once for its lane widths: SSE2's pair
// of doubles (a voice's two filters) and AVX's four (two voices' pairs).
// Both run the single mono kernel's operations in its order with no fused
// products, so each lane rounds as the single filter does.

#include <immintrin.h>

namespace alltype {

// __m128d, __m256d and __m128 without their may_alias, so that they can be
// template arguments. Floats carries the lanes' floats (the pair uses two).
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));
typedef float Floats __attribute__((vector_size(16)));

// Vectors are passed by reference only: AVX's would otherwise change the
// calling convention of the baseline target, which the compiler warns of;
// the four-lane forms are only ever inlined into AVX functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

__attribute__((always_inline)) inline void Widen(const Floats& x, Pair& out) {
  out = _mm_cvtps_pd(x);
}
__attribute__((always_inline)) inline void Narrow(const Pair& x, Floats& out) {
  out = _mm_cvtpd_ps(x);
}
// std::clamp (v, -1, 1) per lane: a lane that is not a number stays as it
// is. Out of range is rare, so the test is a branch off the feedback chain;
// max (lo, v) and min (hi, v) return v where v is not a number.
__attribute__((always_inline)) inline void ClampUnit(Pair& v) {
  const __m128d lo = _mm_set1_pd(-1.0);
  const __m128d hi = _mm_set1_pd(1.0);
  if (_mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(v, lo), _mm_cmpgt_pd(v, hi))) == 0) [[likely]]
    return;
  v = _mm_min_pd(hi, _mm_max_pd(lo, v));
}
// Their built-ins need a function of AVX's target, which Lanes::Tick is
// not: called (not forced inline) from Tick, they are inlined once Tick is
// inlined into an AVX function.
__attribute__((target("avx"))) inline void Widen(const Floats& x, Quad& out) {
  out = _mm256_cvtps_pd(x);
}
__attribute__((target("avx"))) inline void Narrow(const Quad& x, Floats& out) {
  out = _mm256_cvtpd_ps(x);
}
__attribute__((target("avx"))) inline void ClampUnit(Quad& v) {
  const __m256d lo = _mm256_set1_pd(-1.0);
  const __m256d hi = _mm256_set1_pd(1.0);
  if (_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(v, lo, _CMP_LT_OQ), _mm256_cmp_pd(v, hi, _CMP_GT_OQ))) == 0)
      [[likely]]
    return;
  v = _mm256_min_pd(hi, _mm256_max_pd(lo, v));
}

// One stage's state, lane by lane.
template <class V>
struct Stage {
  V low, high, band;
};

// A step's coefficients, lane by lane.
template <class V>
struct Mix {
  V f, damping, low, high, band, reject;
};

// The filters' memory and one frame of all of them: DC tracker, first
// stage, mix, and for 24 dB a second stage with damping 1 whose low-pass is
// held to +-1.
template <class V, bool kSlope24>
struct Lanes {
  // x: the clamped inputs; y takes the filters' outputs.
  __attribute__((always_inline)) void Tick(const Floats& x, const Mix<V>& m) {
    const Floats d = x - dc;
    V wide;
    Widen(d, wide);
    V dcWide;
    Widen(dc, dcWide);
    Narrow(dcWide + wide * tracking, dc);
    Stage<V>& s = first;
    s.high = (wide - s.low) - m.damping * s.band;
    s.band = m.f * s.high + s.band;
    s.low = m.f * s.band + s.low;
    V mix = (s.high + s.low) * m.reject;
    mix = mix + m.low * s.low;
    mix = mix + m.high * s.high;
    mix = mix + m.band * s.band;
    Narrow(mix, y);
    if constexpr (kSlope24) {
      Stage<V>& t = second;
      Widen(y, wide);
      t.high = (wide - t.low) - t.band;
      t.band = m.f * t.high + t.band;
      V low = m.f * t.band + t.low;
      ClampUnit(low);
      t.low = low;
      mix = (t.high + t.low) * m.reject;
      mix = mix + m.band * t.band;
      mix = mix + m.high * t.high;
      mix = mix + m.low * t.low;
      Narrow(mix, y);
    }
  }

  Stage<V> first, second;
  Floats dc, y;
  // 0.0003 in every lane.
  V tracking;
};

#pragma GCC diagnostic pop

}  // namespace alltype
