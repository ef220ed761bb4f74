// Two voices' alltype pairs in one loop of four lanes, or four voices' in
// one loop of two fours side by side (AVX, taken after a runtime check):
// where fewer lanes leave the processor waiting on their feedback chains,
// more keep it busy for little more. Each lane runs the single mono kernel's operations in its
// order (no contraction), so each filter gives its own bits.

#include <immintrin.h>

#include <type_traits>

#include "variators/FilterFreeLanes.h"

namespace {

using alltype::Floats;
using alltype::Floats2;
using alltype::Octo;
using alltype::Quad;

// Four k of lanes held in v: one four, or one of two side by side.
__attribute__((always_inline)) inline Quad& Four(Quad& v, int32_t) {
  return v;
}
__attribute__((always_inline)) inline Quad& Four(Octo& v, int32_t k) {
  return k == 0 ? v.a : v.b;
}
__attribute__((always_inline)) inline Floats& Four(Floats& v, int32_t) {
  return v;
}
__attribute__((always_inline)) inline Floats& Four(Floats2& v, int32_t k) {
  return k == 0 ? v.a : v.b;
}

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

// Step `step`'s coefficients of kQuads fours of lanes.
template <class V, int32_t kQuads>
__attribute__((target("avx"), always_inline)) inline alltype::Mix<V> MixOf(
    const FilterFreeLanes_c::QuadStep* const* steps, int32_t step) {
  alltype::Mix<V> m;
  for (int32_t k = 0; k < kQuads; ++k) {
    const FilterFreeLanes_c::QuadStep& q = steps[k][step];
    Four(m.f, k) = _mm256_load_pd(q.f);
    Four(m.damping, k) = _mm256_cvtps_pd(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_load_ps(q.q)));
    Four(m.low, k) = _mm256_cvtps_pd(_mm_load_ps(q.wLow));
    Four(m.high, k) = _mm256_cvtps_pd(_mm_load_ps(q.wHigh));
    Four(m.band, k) = _mm256_cvtps_pd(_mm_load_ps(q.wBand));
    Four(m.reject, k) = _mm256_cvtps_pd(_mm_load_ps(q.wReject));
  }
  return m;
}

// The lanes' gain ramps and pan products, kQuads fours in one vector: two
// fours take one operation where each four took its own (the same
// operation lane by lane).
template <int32_t kQuads>
struct GainPan;
template <>
struct GainPan<1> {
  using V = __m128;
  __attribute__((target("avx"), always_inline)) static V Load(const float* a) { return _mm_load_ps(a); }
  template <class Get>
  __attribute__((target("avx"), always_inline)) static V Gather(Get get) {
    return FloatLanes(get);
  }
  __attribute__((target("avx"), always_inline)) static V Splat(float x) { return _mm_set1_ps(x); }
  __attribute__((target("avx"), always_inline)) static V Join(const Floats& y) { return y; }
  __attribute__((target("avx"), always_inline)) static void Store(V v, float* (&to)[1]) { _mm_store_ps(to[0], v); }
  __attribute__((target("avx"), always_inline)) static float Lane(V v, int32_t n) { return ::Lane(v, n); }
};
template <>
struct GainPan<2> {
  using V = __m256;
  __attribute__((target("avx"), always_inline)) static V Load(const float* a, const float* b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(a)), _mm_load_ps(b), 1);
  }
  template <class Get>
  __attribute__((target("avx"), always_inline)) static V Gather(Get get) {
    return _mm256_setr_ps(get(0), get(1), get(2), get(3), get(4), get(5), get(6), get(7));
  }
  __attribute__((target("avx"), always_inline)) static V Splat(float x) { return _mm256_set1_ps(x); }
  __attribute__((target("avx"), always_inline)) static V Join(const Floats2& y) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(y.a), y.b, 1);
  }
  __attribute__((target("avx"), always_inline)) static void Store(V v, float* (&to)[2]) {
    _mm_store_ps(to[0], _mm256_castps256_ps128(v));
    _mm_store_ps(to[1], _mm256_extractf128_ps(v, 1));
  }
  __attribute__((target("avx"), always_inline)) static float Lane(V v, int32_t n) {
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, v);
    return lanes[n];
  }
};

// Step `step`'s four k of floats in one vector.
template <int32_t kQuads, class Field>
__attribute__((target("avx"), always_inline)) inline typename GainPan<kQuads>::V StepFloats(
    const FilterFreeLanes_c::QuadStep* const* steps, int32_t step, Field field) {
  if constexpr (kQuads == 1)
    return GainPan<1>::Load(steps[0][step].*field);
  else
    return GainPan<2>::Load(steps[0][step].*field, steps[1][step].*field);
}

}  // namespace

template <bool kSlope24, int32_t kQuads>
__attribute__((target("avx"))) void FilterFreeLanes_c::QuadKernel(Filter* const* f, int32_t frames,
                                                                  QuadFrames* frameLanes,
                                                                  const QuadStep* const* steps) {
  // Four k holds filters f[4 k] .. f[4 k + 3].
  using V = std::conditional_t<kQuads == 1, Quad, Octo>;
  using Out = GainPan<kQuads>;
  using G = typename Out::V;
  alltype::Lanes<V, kSlope24> lanes;
  for (int32_t k = 0; k < kQuads; ++k) {
    Filter* const* g = f + 4 * k;
    Four(lanes.first.low, k) = DoubleLanes([&](int32_t n) { return g[n]->left_.first.low; });
    Four(lanes.first.high, k) = DoubleLanes([&](int32_t n) { return g[n]->left_.first.high; });
    Four(lanes.first.band, k) = DoubleLanes([&](int32_t n) { return g[n]->left_.first.band; });
    Four(lanes.second.low, k) = DoubleLanes([&](int32_t n) { return g[n]->left_.second.low; });
    Four(lanes.second.high, k) = DoubleLanes([&](int32_t n) { return g[n]->left_.second.high; });
    Four(lanes.second.band, k) = DoubleLanes([&](int32_t n) { return g[n]->left_.second.band; });
    Four(lanes.dc, k) = FloatLanes([&](int32_t n) { return g[n]->left_.dc; });
    Four(lanes.y, k) = FloatLanes([&](int32_t n) { return g[n]->left_.last; });
    Four(lanes.tracking, k) = _mm256_set1_pd(0.0003);
  }
  G gain = Out::Gather([&](int32_t n) { return f[n]->gain_; });
  G increment = Out::Splat(0.0f);
  const G two = Out::Splat(2.0f);
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    const alltype::Mix<V> m = MixOf<V, kQuads>(steps, step);
    increment = (StepFloats<kQuads>(steps, step, &QuadStep::gain) - gain) * Out::Splat(0.125f);
    const G pan = StepFloats<kQuads>(steps, step, &QuadStep::pan);
    const G leftPan = two - pan;
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      typename alltype::Lanes<V, kSlope24>::F x;
      for (int32_t k = 0; k < kQuads; ++k) Four(x, k) = _mm_load_ps(frameLanes[k].in[i]);
      lanes.Tick(x, m);
      gain = gain + increment;
      const G y = Out::Join(lanes.y);
      float* left[kQuads];
      float* right[kQuads];
      for (int32_t k = 0; k < kQuads; ++k) {
        left[k] = frameLanes[k].out[0][i];
        right[k] = frameLanes[k].out[1][i];
      }
      Out::Store((leftPan * y) * gain, left);
      Out::Store((y * pan) * gain, right);
    }
  }
  for (int32_t k = 0; k < kQuads; ++k) {
    for (int32_t n = 0; n < 4; ++n) {
      Filter& filter = *f[4 * k + n];
      FilterFree_c::Stage& a = filter.left_.first;
      a.low = Lane(Four(lanes.first.low, k), n);
      a.high = Lane(Four(lanes.first.high, k), n);
      a.band = Lane(Four(lanes.first.band, k), n);
      FilterFree_c::Stage& b = filter.left_.second;
      b.low = Lane(Four(lanes.second.low, k), n);
      b.high = Lane(Four(lanes.second.high, k), n);
      b.band = Lane(Four(lanes.second.band, k), n);
      filter.left_.dc = Lane(Four(lanes.dc, k), n);
      filter.gain_ = Out::Lane(gain, 4 * k + n);
      filter.left_.last = Lane(Four(lanes.y, k), n);
      filter.gainIncrement_ = Out::Lane(increment, 4 * k + n);
    }
  }
}

template void FilterFreeLanes_c::QuadKernel<true, 1>(Filter* const*, int32_t, QuadFrames*, const QuadStep* const*);
template void FilterFreeLanes_c::QuadKernel<false, 1>(Filter* const*, int32_t, QuadFrames*, const QuadStep* const*);
template void FilterFreeLanes_c::QuadKernel<true, 2>(Filter* const*, int32_t, QuadFrames*, const QuadStep* const*);
template void FilterFreeLanes_c::QuadKernel<false, 2>(Filter* const*, int32_t, QuadFrames*, const QuadStep* const*);
