// Two voices' alltype pairs in one loop of four lanes (AVX, taken after a
// runtime check): where two lanes leave the processor waiting on their
// feedback chains, four keep it busy for little more. Each lane runs the
// single mono kernel's operations in its order (no contraction), so each
// filter gives its own bits.

#include <immintrin.h>

#include "variators/FilterFreeBatch.h"

namespace {

// std::clamp (v, -1, 1) per lane: a lane that is not a number stays as it
// is. Out of range is rare, so the test is a branch off the feedback chain.
__attribute__((target("avx"), always_inline)) inline __m256d ClampUnit(__m256d v) {
  const __m256d lo = _mm256_set1_pd(-1.0);
  const __m256d hi = _mm256_set1_pd(1.0);
  const __m256d out = _mm256_or_pd(_mm256_cmp_pd(v, lo, _CMP_LT_OQ), _mm256_cmp_pd(v, hi, _CMP_GT_OQ));
  if (_mm256_movemask_pd(out) == 0) [[likely]]
    return v;
  // max (lo, v) and min (hi, v) return v where v is not a number.
  return _mm256_min_pd(hi, _mm256_max_pd(lo, v));
}

// One filter stage's state, lane n from filter n.
struct StageQuad {
  __m256d low;
  __m256d high;
  __m256d band;
};

template <class Get>
__attribute__((target("avx"), always_inline)) inline __m256d DoubleLanes(Get get) {
  return _mm256_setr_pd(get(0), get(1), get(2), get(3));
}

template <class Get>
__attribute__((target("avx"), always_inline)) inline __m128 FloatLanes(Get get) {
  return _mm_setr_ps(get(0), get(1), get(2), get(3));
}

__attribute__((target("avx"), always_inline)) inline float Lane(__m128 v, int32_t n) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return lanes[n];
}

__attribute__((target("avx"), always_inline)) inline double Lane(__m256d v, int32_t n) {
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, v);
  return lanes[n];
}

}  // namespace

template <bool kSlope24>
__attribute__((target("avx"))) void FilterFreeBatch_c::QuadKernel(Filter* const (&f)[4], int32_t frames,
                                                                 const float (*in)[4], float (*left)[4],
                                                                 float (*right)[4], const QuadStep* steps) {
  StageQuad first{DoubleLanes([&](int32_t n) { return f[n]->left_.first.low; }),
                  DoubleLanes([&](int32_t n) { return f[n]->left_.first.high; }),
                  DoubleLanes([&](int32_t n) { return f[n]->left_.first.band; })};
  StageQuad second{DoubleLanes([&](int32_t n) { return f[n]->left_.second.low; }),
                   DoubleLanes([&](int32_t n) { return f[n]->left_.second.high; }),
                   DoubleLanes([&](int32_t n) { return f[n]->left_.second.band; })};
  __m128 dc = FloatLanes([&](int32_t n) { return f[n]->left_.dc; });
  __m128 gain = FloatLanes([&](int32_t n) { return f[n]->gain_; });
  __m128 y = FloatLanes([&](int32_t n) { return f[n]->left_.last; });
  __m128 increment = _mm_setzero_ps();
  const __m256d tracking = _mm256_set1_pd(0.0003);
  const __m128 two = _mm_set1_ps(2.0f);
  for (int32_t start = 0, step = 0; start < frames; start += Filter::kStepFrames, ++step) {
    const QuadStep& q = steps[step];
    const __m256d fc = _mm256_load_pd(q.f);
    const __m256d damping = _mm256_cvtps_pd(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_load_ps(q.q)));
    const __m256d wLow = _mm256_cvtps_pd(_mm_load_ps(q.wLow));
    const __m256d wHigh = _mm256_cvtps_pd(_mm_load_ps(q.wHigh));
    const __m256d wBand = _mm256_cvtps_pd(_mm_load_ps(q.wBand));
    const __m256d wReject = _mm256_cvtps_pd(_mm_load_ps(q.wReject));
    increment = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(q.gain), gain), _mm_set1_ps(0.125f));
    const __m128 pan = _mm_load_ps(q.pan);
    const __m128 leftPan = _mm_sub_ps(two, pan);
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      gain = _mm_add_ps(gain, increment);
      const __m128 d = _mm_sub_ps(_mm_load_ps(in[i]), dc);
      const __m256d dd = _mm256_cvtps_pd(d);
      dc = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(dc), _mm256_mul_pd(dd, tracking)));
      StageQuad& s = first;
      s.high = _mm256_sub_pd(_mm256_sub_pd(dd, s.low), _mm256_mul_pd(damping, s.band));
      s.band = _mm256_add_pd(_mm256_mul_pd(fc, s.high), s.band);
      s.low = _mm256_add_pd(_mm256_mul_pd(fc, s.band), s.low);
      __m256d mix = _mm256_mul_pd(_mm256_add_pd(s.high, s.low), wReject);
      mix = _mm256_add_pd(mix, _mm256_mul_pd(wLow, s.low));
      mix = _mm256_add_pd(mix, _mm256_mul_pd(wHigh, s.high));
      mix = _mm256_add_pd(mix, _mm256_mul_pd(wBand, s.band));
      y = _mm256_cvtpd_ps(mix);
      if constexpr (kSlope24) {
        StageQuad& t = second;
        t.high = _mm256_sub_pd(_mm256_sub_pd(_mm256_cvtps_pd(y), t.low), t.band);
        t.band = _mm256_add_pd(_mm256_mul_pd(fc, t.high), t.band);
        t.low = ClampUnit(_mm256_add_pd(_mm256_mul_pd(fc, t.band), t.low));
        mix = _mm256_mul_pd(_mm256_add_pd(t.high, t.low), wReject);
        mix = _mm256_add_pd(mix, _mm256_mul_pd(wBand, t.band));
        mix = _mm256_add_pd(mix, _mm256_mul_pd(wHigh, t.high));
        mix = _mm256_add_pd(mix, _mm256_mul_pd(wLow, t.low));
        y = _mm256_cvtpd_ps(mix);
      }
      _mm_store_ps(left[i], _mm_mul_ps(_mm_mul_ps(leftPan, y), gain));
      _mm_store_ps(right[i], _mm_mul_ps(_mm_mul_ps(y, pan), gain));
    }
    for (int32_t n = 0; n < 4; ++n) f[n]->gainIncrement_ = Lane(increment, n);
  }
  for (int32_t n = 0; n < 4; ++n) {
    FilterFree_c::Stage& a = f[n]->left_.first;
    a.low = Lane(first.low, n);
    a.high = Lane(first.high, n);
    a.band = Lane(first.band, n);
    FilterFree_c::Stage& b = f[n]->left_.second;
    b.low = Lane(second.low, n);
    b.high = Lane(second.high, n);
    b.band = Lane(second.band, n);
    f[n]->left_.dc = Lane(dc, n);
    f[n]->gain_ = Lane(gain, n);
    f[n]->left_.last = Lane(y, n);
  }
}

template void FilterFreeBatch_c::QuadKernel<true>(Filter* const (&)[4], int32_t, const float (*)[4], float (*)[4],
                                                  float (*)[4], const QuadStep*);
template void FilterFreeBatch_c::QuadKernel<false>(Filter* const (&)[4], int32_t, const float (*)[4], float (*)[4],
                                                   float (*)[4], const QuadStep*);
