// Two voices' alltype pairs in one loop of four lanes, or four voices' in
// one loop of two fours side by side (AVX, taken after a runtime check):
// where fewer lanes leave the processor waiting on their feedback chains,
// more keep it busy for little more. Each lane runs the single mono kernel's
// operations in its order (no contraction), so each filter gives its own
// bits; where the processor has FMA a second copy fuses them (QuadLoop's
// kFused), for shorter feedback chains and fewer operations.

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

// Step `step`'s coefficients of kQuads fours of lanes; kFused: low and high
// with the reject weight added (exact: two floats' sum in double).
template <class V, int32_t kQuads, bool kFused>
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
    if constexpr (kFused) {
      Four(m.low, k) = _mm256_add_pd(Four(m.low, k), Four(m.reject, k));
      Four(m.high, k) = _mm256_add_pd(Four(m.high, k), Four(m.reject, k));
    }
  }
  return m;
}

// The lanes' gain ramps and pan products, kQuads fours in one vector: two
// fours take one operation where each four took its own (the same
// operation lane by lane). Their outputs are added into the lanes' buses
// four frames at a time, turned about from frames of lanes into lanes of
// frames in registers; each sample takes the lanes in the order a four's
// left lanes, its right lanes, the next four's, as the voices' filters one
// after another would add them (two may add into one bus).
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
  __attribute__((target("avx"), always_inline)) static float Lane(V v, int32_t n) { return ::Lane(v, n); }
  // Four frames' rows of the lanes' left and right outputs added into
  // out[n][channel] from frame i.
  __attribute__((target("avx"), always_inline)) static void AddFour(V (&left)[4], V (&right)[4], float* const (*out)[2],
                                                                    int32_t i) {
    _MM_TRANSPOSE4_PS(left[0], left[1], left[2], left[3]);
    _MM_TRANSPOSE4_PS(right[0], right[1], right[2], right[3]);
    for (int32_t n = 0; n < 4; ++n) AddInto(out[n][0] + i, left[n]);
    for (int32_t n = 0; n < 4; ++n) AddInto(out[n][1] + i, right[n]);
  }
  __attribute__((target("avx"), always_inline)) static void AddInto(float* o, V v) {
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), v));
  }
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
  __attribute__((target("avx"), always_inline)) static float Lane(V v, int32_t n) {
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, v);
    return lanes[n];
  }
  // As GainPan<1>::AddFour, each four turned about in its half.
  __attribute__((target("avx"), always_inline)) static void AddFour(V (&left)[4], V (&right)[4], float* const (*out)[2],
                                                                    int32_t i) {
    Transpose(left);
    Transpose(right);
    for (int32_t n = 0; n < 4; ++n) GainPan<1>::AddInto(out[n][0] + i, _mm256_castps256_ps128(left[n]));
    for (int32_t n = 0; n < 4; ++n) GainPan<1>::AddInto(out[n][1] + i, _mm256_castps256_ps128(right[n]));
    for (int32_t n = 0; n < 4; ++n) GainPan<1>::AddInto(out[4 + n][0] + i, _mm256_extractf128_ps(left[n], 1));
    for (int32_t n = 0; n < 4; ++n) GainPan<1>::AddInto(out[4 + n][1] + i, _mm256_extractf128_ps(right[n], 1));
  }
  // Rows of four frames into rows of four lanes' frames, in each half.
  __attribute__((target("avx"), always_inline)) static void Transpose(V (&r)[4]) {
    const V t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const V t1 = _mm256_unpacklo_ps(r[2], r[3]);
    const V t2 = _mm256_unpackhi_ps(r[0], r[1]);
    const V t3 = _mm256_unpackhi_ps(r[2], r[3]);
    r[0] = _mm256_shuffle_ps(t0, t1, 0x44);
    r[1] = _mm256_shuffle_ps(t0, t1, 0xEE);
    r[2] = _mm256_shuffle_ps(t2, t3, 0x44);
    r[3] = _mm256_shuffle_ps(t2, t3, 0xEE);
  }
};

// A frame's outputs of kQuads fours added into out[n][channel] at frame i,
// in GainPan's order.
template <int32_t kQuads, class V>
__attribute__((target("avx"), always_inline)) inline void AddFrame(V left, V right, float* const (*out)[2], int32_t i) {
  alignas(32) float l[4 * kQuads];
  alignas(32) float r[4 * kQuads];
  __builtin_memcpy(l, &left, sizeof(l));
  __builtin_memcpy(r, &right, sizeof(r));
  for (int32_t k = 0; k < kQuads; ++k) {
    for (int32_t n = 4 * k; n < 4 * k + 4; ++n) out[n][0][i] += l[n];
    for (int32_t n = 4 * k; n < 4 * k + 4; ++n) out[n][1][i] += r[n];
  }
}

// Step `step`'s four k of floats in one vector.
template <int32_t kQuads, class Field>
__attribute__((target("avx"), always_inline)) inline typename GainPan<kQuads>::V StepFloats(
    const FilterFreeLanes_c::QuadStep* const* steps, int32_t step, Field field) {
  if constexpr (kQuads == 1)
    return GainPan<1>::Load(steps[0][step].*field);
  else
    return GainPan<2>::Load(steps[0][step].*field, steps[1][step].*field);
}

// Frames i .. i + rows - 1 (at most four) through the lanes, their outputs
// into rows of left and right: with four, a loop the compiler unrolls, so
// that the rows stay in registers.
template <class V, bool kSlope24, bool kFused, class G>
__attribute__((target("avx"), always_inline)) inline void RunRows(int32_t rows,
                                                                  alltype::Lanes<V, kSlope24, kFused>& lanes,
                                                                  const alltype::Mix<V>& m,
                                                                  const FilterFreeLanes_c::QuadFrames* frameLanes,
                                                                  int32_t i, const G& increment, const G& pan,
                                                                  const G& leftPan, G& gain, G (&left)[4],
                                                                  G (&right)[4]) {
  constexpr int32_t kQuads = std::is_same_v<V, Quad> ? 1 : 2;
#pragma GCC unroll 4
  for (int32_t r = 0; r < rows; ++r) {
    typename alltype::Lanes<V, kSlope24, kFused>::F x;
    for (int32_t k = 0; k < kQuads; ++k) Four(x, k) = _mm_load_ps(frameLanes[k].in[i + r]);
    // The coefficients read from memory in each frame, as operands: held in
    // registers they left too few for the filters' state, which then went
    // through the stack, a store and a reload on each feedback chain.
    const alltype::Mix<V>* coefficients = &m;
    asm("" : "+r"(coefficients));
    lanes.Tick(x, *coefficients);
    gain = gain + increment;
    const G y = GainPan<kQuads>::Join(lanes.y);
    left[r] = (leftPan * y) * gain;
    right[r] = (y * pan) * gain;
  }
}

}  // namespace

template <bool kSlope24, int32_t kQuads, bool kFused>
__attribute__((target("avx"), always_inline)) inline void FilterFreeLanes_c::QuadLoop(Filter* const* f, int32_t frames,
                                                                                     const QuadFrames* frameLanes,
                                                                                     const QuadStep* const* steps,
                                                                                     float* const (*out)[2]) {
  // Four k holds filters f[4 k] .. f[4 k + 3].
  using V = std::conditional_t<kQuads == 1, Quad, Octo>;
  using Out = GainPan<kQuads>;
  using G = typename Out::V;
  alltype::Lanes<V, kSlope24, kFused> lanes;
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
    const alltype::Mix<V> m = MixOf<V, kQuads, kFused>(steps, step);
    increment = (StepFloats<kQuads>(steps, step, &QuadStep::gain) - gain) * Out::Splat(0.125f);
    const G pan = StepFloats<kQuads>(steps, step, &QuadStep::pan);
    const G leftPan = two - pan;
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; i += 4) {
      G left[4];
      G right[4];
      if (end - i >= 4) {
        RunRows(4, lanes, m, frameLanes + 0, i, increment, pan, leftPan, gain, left, right);
        Out::AddFour(left, right, out, i);
      } else {
        const int32_t rows = end - i;
        RunRows(rows, lanes, m, frameLanes + 0, i, increment, pan, leftPan, gain, left, right);
        for (int32_t r = 0; r < rows; ++r) AddFrame<kQuads>(left[r], right[r], out, i + r);
      }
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

template <bool kSlope24, int32_t kQuads>
__attribute__((target("avx"))) void FilterFreeLanes_c::QuadKernel(Filter* const* f, int32_t frames,
                                                                  const QuadFrames* lanes, const QuadStep* const* steps,
                                                                  float* const (*out)[2]) {
  QuadLoop<kSlope24, kQuads, false>(f, frames, lanes, steps, out);
}

template <bool kSlope24, int32_t kQuads>
__attribute__((target("avx2,fma"))) void FilterFreeLanes_c::QuadKernelFused(Filter* const* f, int32_t frames,
                                                                           const QuadFrames* lanes,
                                                                           const QuadStep* const* steps,
                                                                           float* const (*out)[2]) {
  QuadLoop<kSlope24, kQuads, true>(f, frames, lanes, steps, out);
}

template void FilterFreeLanes_c::QuadKernel<true, 1>(Filter* const*, int32_t, const QuadFrames*, const QuadStep* const*,
                                                     float* const (*)[2]);
template void FilterFreeLanes_c::QuadKernel<false, 1>(Filter* const*, int32_t, const QuadFrames*,
                                                      const QuadStep* const*, float* const (*)[2]);
template void FilterFreeLanes_c::QuadKernel<true, 2>(Filter* const*, int32_t, const QuadFrames*, const QuadStep* const*,
                                                     float* const (*)[2]);
template void FilterFreeLanes_c::QuadKernel<false, 2>(Filter* const*, int32_t, const QuadFrames*,
                                                      const QuadStep* const*, float* const (*)[2]);
template void FilterFreeLanes_c::QuadKernelFused<true, 1>(Filter* const*, int32_t, const QuadFrames*,
                                                          const QuadStep* const*, float* const (*)[2]);
template void FilterFreeLanes_c::QuadKernelFused<false, 1>(Filter* const*, int32_t, const QuadFrames*,
                                                           const QuadStep* const*, float* const (*)[2]);
template void FilterFreeLanes_c::QuadKernelFused<true, 2>(Filter* const*, int32_t, const QuadFrames*,
                                                          const QuadStep* const*, float* const (*)[2]);
template void FilterFreeLanes_c::QuadKernelFused<false, 2>(Filter* const*, int32_t, const QuadFrames*,
                                                           const QuadStep* const*, float* const (*)[2]);
