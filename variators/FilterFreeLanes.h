#pragma once
// The alltype filter's frame, written once for its lane widths: SSE2's pair
// of doubles (a voice's two filters), AVX's four (two voices' pairs) and
// two AVX fours side by side (four voices' pairs). Each runs the single mono
// kernel's operations in its order with no fused products, so each lane
// rounds as the single filter does; the four-lane loop has a second copy
// for processors with FMA (kFused) that fuses them and rounds less, its
// outputs within the renders' tolerance of the single filter's.
//
// FilterFreeLanes_c: the four-lane loop across filters, and what a walker
// that hands it filters reads and does of each one. Which pairs meet there
// is the voice walk's choice (product/DravoAlltypeBatch.h parks voices'
// pairs until a fourth comes). Measured by bench_variators
// BM_FilterFreePair.

#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include "variators/FilterFree.h"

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
// std::clamp (v, -1, 1) per lane, without a branch: max (lo, v) and
// min (hi, v) return v where v is not a number, as std::clamp does, and v
// itself where it lies within (-0 too), so each lane keeps the clamp's
// bits. A branch on the rare lane out of range kept the clamp off the
// feedback chain, but its cold path made the compiler keep the lanes'
// state on the stack across frames; the two operations cost less than the
// test took.
__attribute__((always_inline)) inline void ClampUnit(Pair& v) {
  const __m128d lo = _mm_set1_pd(-1.0);
  const __m128d hi = _mm_set1_pd(1.0);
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
  v = _mm256_min_pd(hi, _mm256_max_pd(lo, v));
}

// Two fours of lanes, each operation done on both in turn: their feedback
// chains then interleave operation by operation, so that one four's chain
// runs while the other's waits. Of AVX's target, as Widen and Narrow of
// Quad.
struct Octo {
  Quad a, b;
};
struct Floats2 {
  Floats a, b;
};
__attribute__((target("avx"))) inline Octo operator+(const Octo& x, const Octo& y) {
  return {x.a + y.a, x.b + y.b};
}
__attribute__((target("avx"))) inline Octo operator-(const Octo& x, const Octo& y) {
  return {x.a - y.a, x.b - y.b};
}
__attribute__((target("avx"))) inline Octo operator*(const Octo& x, const Octo& y) {
  return {x.a * y.a, x.b * y.b};
}
__attribute__((target("avx"))) inline Floats2 operator-(const Floats2& x, const Floats2& y) {
  return {x.a - y.a, x.b - y.b};
}
__attribute__((target("avx"))) inline void Widen(const Floats2& x, Octo& out) {
  out.a = _mm256_cvtps_pd(x.a);
  out.b = _mm256_cvtps_pd(x.b);
}
__attribute__((target("avx"))) inline void Narrow(const Octo& x, Floats2& out) {
  out.a = _mm256_cvtpd_ps(x.a);
  out.b = _mm256_cvtpd_ps(x.b);
}
__attribute__((target("avx"))) inline void ClampUnit(Octo& v) {
  const __m256d lo = _mm256_set1_pd(-1.0);
  const __m256d hi = _mm256_set1_pd(1.0);
  v.a = _mm256_min_pd(hi, _mm256_max_pd(lo, v.a));
  v.b = _mm256_min_pd(hi, _mm256_max_pd(lo, v.b));
}

// acc + a b and acc - a b, each product rounded and then the sum
// (kFused false: the single filter's bits) or rounded once (FMA's target:
// shorter feedback chains, within the renders' tolerance of the single
// filter). The fused forms are inlined once Tick is inlined into a function
// of FMA's target, as Widen into AVX's.
__attribute__((target("avx2,fma"))) inline void FusedMulAdd(const Quad& a, const Quad& b, Quad& acc) {
  acc = _mm256_fmadd_pd(a, b, acc);
}
__attribute__((target("avx2,fma"))) inline void FusedMulSub(const Quad& a, const Quad& b, Quad& acc) {
  acc = _mm256_fnmadd_pd(a, b, acc);
}
__attribute__((target("avx2,fma"))) inline void FusedMulAdd(const Octo& a, const Octo& b, Octo& acc) {
  acc.a = _mm256_fmadd_pd(a.a, b.a, acc.a);
  acc.b = _mm256_fmadd_pd(a.b, b.b, acc.b);
}
__attribute__((target("avx2,fma"))) inline void FusedMulSub(const Octo& a, const Octo& b, Octo& acc) {
  acc.a = _mm256_fnmadd_pd(a.a, b.a, acc.a);
  acc.b = _mm256_fnmadd_pd(a.b, b.b, acc.b);
}
// The DC tracker's step, dc + d 0.0003, in single precision rounded once:
// where the unfused copy widens, multiplies and adds in double and
// narrows, a chain that would otherwise set the loop's pace.
__attribute__((target("avx2,fma"))) inline void FusedTrack(const Floats& d, Floats& dc) {
  dc = _mm_fmadd_ps(d, _mm_set1_ps(0.0003f), dc);
}
__attribute__((target("avx2,fma"))) inline void FusedTrack(const Floats2& d, Floats2& dc) {
  FusedTrack(d.a, dc.a);
  FusedTrack(d.b, dc.b);
}
template <bool kFused, class V>
__attribute__((always_inline)) inline void MulAdd(const V& a, const V& b, V& acc) {
  if constexpr (kFused)
    FusedMulAdd(a, b, acc);
  else
    acc = acc + a * b;
}
template <bool kFused, class V>
__attribute__((always_inline)) inline void MulSub(const V& a, const V& b, V& acc) {
  if constexpr (kFused)
    FusedMulSub(a, b, acc);
  else
    acc = acc - a * b;
}

// The floats beside lanes of doubles V.
template <class V>
struct FloatsOf {
  using Type = Floats;
};
template <>
struct FloatsOf<Octo> {
  using Type = Floats2;
};

// One stage's state, lane by lane.
template <class V>
struct Stage {
  V low, high, band;
};

// A step's coefficients, lane by lane. For the fused loop low and high
// carry the reject weight too (MixOf adds it): the mix, reordered, takes three
// operations where (high + low) reject + low wl + high wh + band wb took
// five.
template <class V>
struct Mix {
  V f, damping, low, high, band, reject;
};

// The filters' memory and one frame of all of them: DC tracker, first
// stage, mix, and for 24 dB a second stage with damping 1 whose low-pass is
// held to +-1. kFused: the products and sums fused (FMA's target only).
template <class V, bool kSlope24, bool kFused = false>
struct Lanes {
  using F = typename FloatsOf<V>::Type;

  // x: the clamped inputs; y takes the filters' outputs.
  __attribute__((always_inline)) void Tick(const F& x, const Mix<V>& m) {
    const F d = x - dc;
    V wide;
    Widen(d, wide);
    if constexpr (kFused) {
      FusedTrack(d, dc);
    } else {
      V dcWide;
      Widen(dc, dcWide);
      Narrow(dcWide + wide * tracking, dc);
    }
    Stage<V>& s = first;
    V high = wide - s.low;
    MulSub<kFused>(m.damping, s.band, high);
    s.high = high;
    MulAdd<kFused>(m.f, s.high, s.band);
    MulAdd<kFused>(m.f, s.band, s.low);
    V mix;
    Mix1(s.low, s.high, s.band, m, mix);
    // The fused loop hands the first stage's output on unrounded: a round
    // trip through single precision less between the stages.
    if constexpr (kFused && kSlope24)
      wide = mix;
    else
      Narrow(mix, y);
    if constexpr (kSlope24) {
      Stage<V>& t = second;
      if constexpr (!kFused) Widen(y, wide);
      t.high = (wide - t.low) - t.band;
      MulAdd<kFused>(m.f, t.high, t.band);
      V low = t.low;
      MulAdd<kFused>(m.f, t.band, low);
      ClampUnit(low);
      t.low = low;
      if constexpr (kFused) {
        Mix1(t.low, t.high, t.band, m, mix);
      } else {
        mix = (t.high + t.low) * m.reject;
        mix = mix + m.band * t.band;
        mix = mix + m.high * t.high;
        mix = mix + m.low * t.low;
      }
      Narrow(mix, y);
    }
  }

  // The mix in the first stage's order of its sum (the second's differs
  // where unfused).
  __attribute__((always_inline)) static void Mix1(const V& low, const V& high, const V& band, const Mix<V>& m,
                                                  V& mix) {
    if constexpr (kFused) {
      mix = m.high * high;
      FusedMulAdd(m.low, low, mix);
      FusedMulAdd(m.band, band, mix);
    } else {
      mix = (high + low) * m.reject;
      mix = mix + m.low * low;
      mix = mix + m.high * high;
      mix = mix + m.band * band;
    }
  }

  Stage<V> first, second;
  F dc, y;
  // 0.0003 in every lane.
  V tracking;
};

#pragma GCC diagnostic pop

}  // namespace alltype

class FilterFreeLanes_c {
 public:
  using Filter = FilterFree_c;
  using PairIo = Filter::PairIo;
  using PairStart = Filter::PairStart;
  static constexpr int32_t kMaxFrames = Filter::kMaxFrames;
  static constexpr int32_t kStepFrames = Filter::kStepFrames;
  static constexpr int32_t kSteps = kMaxFrames / kStepFrames;
  // Cutoff, resonance, gain, pan and type.
  static constexpr int32_t kStreams = 5;

  // FilterFree_c::ProcessPair up to its kernel (FilterFree_c::BeginPair),
  // a begun pair's first block's start taken.
  static PairStart BeginPair(Filter& a, Filter& b, int32_t& frames, PairIo& io);
  // A begun pair rendered two lanes wide, its writes ended and its state
  // settled.
  static void RenderPair(Filter& a, Filter& b, int32_t frames, const PairIo& io) {
    Filter::RenderPair(a, b, frames, io);
  }
  // Whether the begun pair a, b may run four lanes wide with the begun pair
  // c, d rendered first.
  static bool JoinsPair(const Filter& a, const Filter& b, const Filter& c, const Filter& d);
  // The first steps of f's streams into copy, stream by stream.
  static void CopyStreams(const Filter& f, int32_t steps, float (*copy)[kSteps]);
  // f's streams exchanged with streams: the second exchange puts them back.
  static void ExchangeStreams(Filter& f, const float* (&streams)[kStreams]);

  // One step's coefficients of the four lanes, as the single filter's
  // step update leaves them.
  struct QuadStep {
    alignas(32) double f[4];
    alignas(16) float q[4];
    alignas(16) float wLow[4];
    alignas(16) float wHigh[4];
    alignas(16) float wBand[4];
    alignas(16) float wReject[4];
    alignas(16) float gain[4];
    alignas(16) float pan[4];
  };
  // The four-lane loop's inputs, clamped, frame by frame with the four
  // lanes side by side: the loop then reads one vector per frame, where
  // lane by lane its samples cost more than its filters.
  struct QuadFrames {
    alignas(16) float in[kMaxFrames][4] = {};
  };
  // The steps' coefficients of the four filters, four lanes wide, the
  // morph and its weights too (they read no filter output, and the sample
  // loop then calls nothing). AVX: only the four-lane loop needs them.
  // quads fours (1 or 2) of filters f[4 k ..] into steps[k], the two fours
  // in one loop.
  static void StepsOf(Filter* const* f, int32_t quads, int32_t frames, QuadStep* const* steps);
  // The four begun filters of one slope from their steps' coefficients on:
  // in[n] into out[n] four lanes wide through lanes; writes ended in lane
  // order, state settled.
  static void RenderQuad(Filter* const (&f)[4], int32_t frames, const float* const (&in)[4], float* const (&out)[4][2],
                         const QuadStep* steps, QuadFrames& lanes);
  // As RenderQuad for eight filters of one slope, f[0..3] with steps[0] and
  // f[4..7] with steps[1], the two fours in one loop.
  static void RenderOctet(Filter* const (&f)[8], int32_t frames, const float* const (&in)[8], float* const (&out)[8][2],
                          const QuadStep* const (&steps)[2], QuadFrames (&lanes)[2]);

  // True keeps every pair to the two-lane loop (no pair waits), so that a
  // processor with AVX runs both loops (tests run both).
  static void UseTwoLanesOnly(bool only);
  // Whether the four-lane loop runs (AVX, not kept to two lanes).
  static bool FourLanes() { return quadLoop_.load(std::memory_order_relaxed); }
  // False keeps the four-lane loop to its unfused copy, each lane the
  // single filter's bits, where the processor has FMA too (tests run both).
  static void UseFusedProducts(bool use);
  // Whether the four-lane loop runs its copy with fused multiply-adds
  // (AVX2 and FMA, not kept to the unfused copy).
  static bool FusedProducts() { return fusedLoop_.load(std::memory_order_relaxed); }

 private:
  // The four-lane loop (FilterFreeQuad.cpp): frames of kQuads fours of
  // lanes, filters f[4 q ..] from lanes[q].in with steps[q], the fours side
  // by side in one loop, filter n's outputs added into out[n].
  template <bool kSlope24, int32_t kQuads>
  __attribute__((target("avx"))) static void QuadKernel(Filter* const* f, int32_t frames, const QuadFrames* lanes,
                                                        const QuadStep* const* steps, float* const (*out)[2]);
  // As QuadKernel with fused multiply-adds in the lanes' frame.
  template <bool kSlope24, int32_t kQuads>
  __attribute__((target("avx2,fma"))) static void QuadKernelFused(Filter* const* f, int32_t frames,
                                                                  const QuadFrames* lanes, const QuadStep* const* steps,
                                                                  float* const (*out)[2]);
  // Both kernels' body, inlined into each.
  template <bool kSlope24, int32_t kQuads, bool kFused>
  __attribute__((target("avx"), always_inline)) static void QuadLoop(Filter* const* f, int32_t frames,
                                                                     const QuadFrames* lanes,
                                                                     const QuadStep* const* steps,
                                                                     float* const (*out)[2]);
  // RenderQuad and RenderOctet: kQuads fours.
  template <int32_t kQuads>
  static void RenderFours(Filter* const* f, int32_t frames, const float* const* in, float* const (*out)[2],
                          const QuadStep* const* steps, QuadFrames* lanes);

  static std::atomic<bool> quadLoop_;
  static std::atomic<bool> fusedLoop_;
};
