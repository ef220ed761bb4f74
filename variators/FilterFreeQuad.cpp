// Two voices' alltype pairs in one loop of four lanes (AVX, taken after a
// runtime check): where two lanes leave the processor waiting on their
// feedback chains, four keep it busy for little more. Each lane runs the
// single mono kernel's operations in its order (no contraction), so each
// filter gives its own bits.

#include <immintrin.h>

#include "variators/FilterFreeLanes.h"

namespace {

using QuadLanes = alltype::Quad;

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
__attribute__((target("avx"))) void FilterFreeLanes_c::QuadKernel(Filter* const (&f)[4], int32_t frames,
                                                                 const float (*in)[4], float (*left)[4],
                                                                 float (*right)[4], const QuadStep* steps) {
  alltype::Lanes<QuadLanes, kSlope24> lanes;
  lanes.first = {DoubleLanes([&](int32_t n) { return f[n]->left_.first.low; }),
                 DoubleLanes([&](int32_t n) { return f[n]->left_.first.high; }),
                 DoubleLanes([&](int32_t n) { return f[n]->left_.first.band; })};
  lanes.second = {DoubleLanes([&](int32_t n) { return f[n]->left_.second.low; }),
                  DoubleLanes([&](int32_t n) { return f[n]->left_.second.high; }),
                  DoubleLanes([&](int32_t n) { return f[n]->left_.second.band; })};
  lanes.dc = FloatLanes([&](int32_t n) { return f[n]->left_.dc; });
  lanes.y = FloatLanes([&](int32_t n) { return f[n]->left_.last; });
  lanes.tracking = _mm256_set1_pd(0.0003);
  __m128 gain = FloatLanes([&](int32_t n) { return f[n]->gain_; });
  __m128 increment = _mm_setzero_ps();
  const __m128 two = _mm_set1_ps(2.0f);
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    const QuadStep& q = steps[step];
    const alltype::Mix<QuadLanes> m{_mm256_load_pd(q.f),
                                    _mm256_cvtps_pd(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_load_ps(q.q))),
                                    _mm256_cvtps_pd(_mm_load_ps(q.wLow)),
                                    _mm256_cvtps_pd(_mm_load_ps(q.wHigh)),
                                    _mm256_cvtps_pd(_mm_load_ps(q.wBand)),
                                    _mm256_cvtps_pd(_mm_load_ps(q.wReject))};
    increment = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(q.gain), gain), _mm_set1_ps(0.125f));
    const __m128 pan = _mm_load_ps(q.pan);
    const __m128 leftPan = _mm_sub_ps(two, pan);
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      gain = _mm_add_ps(gain, increment);
      lanes.Tick(_mm_load_ps(in[i]), m);
      _mm_store_ps(left[i], _mm_mul_ps(_mm_mul_ps(leftPan, lanes.y), gain));
      _mm_store_ps(right[i], _mm_mul_ps(_mm_mul_ps(lanes.y, pan), gain));
    }
    for (int32_t n = 0; n < 4; ++n) f[n]->gainIncrement_ = Lane(increment, n);
  }
  for (int32_t n = 0; n < 4; ++n) {
    FilterFree_c::Stage& a = f[n]->left_.first;
    a.low = Lane(lanes.first.low, n);
    a.high = Lane(lanes.first.high, n);
    a.band = Lane(lanes.first.band, n);
    FilterFree_c::Stage& b = f[n]->left_.second;
    b.low = Lane(lanes.second.low, n);
    b.high = Lane(lanes.second.high, n);
    b.band = Lane(lanes.second.band, n);
    f[n]->left_.dc = Lane(lanes.dc, n);
    f[n]->gain_ = Lane(gain, n);
    f[n]->left_.last = Lane(lanes.y, n);
  }
}

template void FilterFreeLanes_c::QuadKernel<true>(Filter* const (&)[4], int32_t, const float (*)[4], float (*)[4],
                                                  float (*)[4], const QuadStep*);
template void FilterFreeLanes_c::QuadKernel<false>(Filter* const (&)[4], int32_t, const float (*)[4], float (*)[4],
                                                   float (*)[4], const QuadStep*);
