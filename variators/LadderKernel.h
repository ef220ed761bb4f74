#pragma once
// The ladder's sample step, written once for every lane width: a double
// (one filter), SSE2's pair of doubles (a voice's two paths) and AVX's four
// (two voices' paths). Every width runs the same operations in the same
// order with no fused products, so each lane rounds as the single filter
// does and the three render loops give the same bits; the pair and
// four-lane loops' copies for AVX2 with FMA (Chain::TickFused) round their
// fused steps once.

#include <immintrin.h>

#include <cmath>

#include "framework/FastLog.h"

namespace ladder {

// The cubic clipper's factor, close to 1/6 but not it: the renders depend on
// these exact bits in every lane width.
constexpr double kSixth = 0.166666;
// The clipper's turning points, +-sqrt 2.
constexpr double kTurn = 1.4142135623730951;
// The DC estimate follows the first pole's input by this share per sample.
constexpr double kDcFollow = 0.0003;
constexpr double kDcKeep = 1.0 - kDcFollow;

// __m128d and __m256d without their may_alias, so that they can be template
// arguments.
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

// The terms of the sample step, from the base coefficients k, p, r (lane by
// lane): every pole's new value is a sum of the first pole's input and the
// old poles, weighted by powers of p, and loses its share of the feedback
// r p^(n+1) y[3] (with the fourth pole's own k y[3]).
template <class V>
struct Terms {
  V k, p, r, rKept, p2, p3, p4, c1, c2, c3, feed0, feed1, feed2, feed3;
};

// Vectors are passed by reference only: AVX's would otherwise change the
// calling convention of the baseline target, which the compiler warns of;
// the four-lane forms are only ever inlined into AVX functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The base coefficients from the cutoff coefficient fc, log10 fc^2 (each a
// float's value) and the resonance, lane by lane: k, p, the resonance's
// scale and the feedback r.
template <class V>
struct Base {
  V k, p, r, scale;
};

template <class V>
__attribute__((always_inline)) inline void BaseOf(const V& fc, const V& log10Square, const V& resonance, Base<V>& b) {
  b.k = 3.6 * fc - 1.6 * fc * fc - 1.0;
  b.p = (b.k + 1.0) * 0.5;
  b.scale = 0.75 - log10Square;
  b.r = resonance * b.scale;
}

// What the lanes' coefficient steps share, four floats wide (SSE2): the
// cutoff coefficient fc from the octave curve's sixteenth (as floats) and
// the rate scale, and the split of fc^2 that dsp::Log10Float takes
// (fast_log: the table index, the exponent, the reduced value z).
struct CutoffSplit {
  __m128 fc;
  __m128i index, exponent;
  __m128 z;
};

__attribute__((always_inline)) inline void SplitCutoff(__m128 sixteenth, __m128 rateScale, CutoffSplit& out) {
  namespace fl = dsp::fast_log;
  const __m128 scaled = _mm_mul_ps(sixteenth, rateScale);
  out.fc = _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(0.0004f)), _mm_set1_ps(1.0f));
  const __m128i bits = _mm_castps_si128(_mm_mul_ps(out.fc, out.fc));
  const __m128i shifted = _mm_sub_epi32(bits, _mm_set1_epi32(static_cast<int32_t>(fl::kOffset)));
  out.index = _mm_and_si128(_mm_srli_epi32(shifted, fl::kIntervalShift),
                            _mm_set1_epi32(static_cast<int32_t>(fl::kIntervalMask)));
  out.exponent = _mm_srai_epi32(shifted, 23);
  out.z = _mm_castsi128_ps(
      _mm_sub_epi32(bits, _mm_and_si128(shifted, _mm_set1_epi32(static_cast<int32_t>(fl::kExponentBits)))));
}

// a b + c and c - a b rounded once, for the four-lane and pair loops'
// copies built for AVX2 with FMA (LadderLanes_c::FusedLanes): within the
// renders' tolerance of the other widths, not their bits. Inlined as Clip
// is.
__attribute__((target("avx2,fma"))) inline void MulAdd(Quad& y, const Quad& a, const Quad& b, const Quad& c) {
  y = _mm256_fmadd_pd(a, b, c);
}
__attribute__((target("avx2,fma"))) inline void LessProduct(Quad& y, const Quad& c, const Quad& a, const Quad& b) {
  y = _mm256_fnmadd_pd(a, b, c);
}
// a b - c.
__attribute__((target("avx2,fma"))) inline void ProductLess(Quad& y, const Quad& a, const Quad& b, const Quad& c) {
  y = _mm256_fmsub_pd(a, b, c);
}
// The same for two lanes.
__attribute__((target("avx2,fma"))) inline void MulAdd(Pair& y, const Pair& a, const Pair& b, const Pair& c) {
  y = _mm_fmadd_pd(a, b, c);
}
__attribute__((target("avx2,fma"))) inline void LessProduct(Pair& y, const Pair& c, const Pair& a, const Pair& b) {
  y = _mm_fnmadd_pd(a, b, c);
}
__attribute__((target("avx2,fma"))) inline void ProductLess(Pair& y, const Pair& a, const Pair& b, const Pair& c) {
  y = _mm_fmsub_pd(a, b, c);
}

// kFused: each difference or sum that follows a product one fused step
// (MulAdd, LessProduct), for the copies built for AVX2 with FMA.
template <bool kFused = false, class V>
__attribute__((always_inline)) inline void Expand(Terms<V>& q, const V& k, const V& p, const V& r, const V& keep) {
  q.k = k;
  q.p = p;
  q.r = r;
  q.rKept = r * keep;
  q.p2 = p * p;
  q.p3 = q.p2 * p;
  q.p4 = q.p3 * p;
  const V k1 = k * p;
  const V k2 = k1 * p;
  q.feed0 = r * p;
  q.feed1 = q.feed0 * p;
  q.feed2 = q.feed1 * p;
  if constexpr (kFused) {
    LessProduct(q.c1, p, k, p);
    LessProduct(q.c2, q.p2, k1, p);
    LessProduct(q.c3, q.p3, k2, p);
    MulAdd(q.feed3, q.feed2, p, k);
  } else {
    const V k3 = k2 * p;
    q.c1 = p - k1;
    q.c2 = q.p2 - k2;
    q.c3 = q.p3 - k3;
    q.feed3 = q.feed2 * p + k;
  }
}

// The clipper's turning value, poly(kTurn) (poly(x) = x - x^2 (x kSixth), as
// Chain::Tick rounds it): a held input's output, with its sign.
constexpr double kTurnOut = kTurn - (kTurn * kTurn) * (kTurn * kSixth);

// The clipper of the fourth pole: poly of x held at +-kTurn. Its polynomial
// is taken of x itself, and the held value chosen after by |x| >= kTurn:
// the same bits as poly of the held x (poly(-t) is -poly(t) to the bit),
// while the hold's two dependent steps leave the feedback loop (only the
// choice is on it). A lane that is not a number takes poly and stays so;
// the filter's settling clears it.
__attribute__((always_inline)) inline void Clip(double& y, const double& x, const double& poly, const double& turn,
                                                const double& turnOut, const double&) {
  y = std::fabs(x) >= turn ? std::copysign(turnOut, x) : poly;
}
__attribute__((always_inline)) inline void Clip(Pair& y, const Pair& x, const Pair& poly, const Pair& turn,
                                              const Pair& turnOut, const Pair& sign) {
  const Pair held = _mm_cmple_pd(turn, _mm_andnot_pd(sign, x));
  const Pair signedOut = _mm_or_pd(turnOut, _mm_and_pd(sign, x));
  y = _mm_or_pd(_mm_and_pd(held, signedOut), _mm_andnot_pd(held, poly));
}
// Its built-ins need a function of AVX's target, which Chain::Tick is not:
// called (not forced inline) from Tick, it is inlined once Tick is inlined
// into an AVX function. Its result goes out through a reference: a vector
// of four doubles passed by value between the two targets changes the
// calling convention, which clang refuses.
__attribute__((target("avx"))) inline void Clip(Quad& y, const Quad& x, const Quad& poly, const Quad& turn,
                                                const Quad& turnOut, const Quad& sign) {
  const Quad held = _mm256_cmp_pd(turn, _mm256_andnot_pd(sign, x), _CMP_LE_OQ);
  const Quad signedOut = _mm256_or_pd(turnOut, _mm256_and_pd(sign, x));
  y = _mm256_or_pd(_mm256_and_pd(held, signedOut), _mm256_andnot_pd(held, poly));
}
// Clip for the copy built for AVX2 with FMA (Chain::TickFused): the choice
// one blend, |x| read against turn where the limit may stay in memory. The
// same bits.
__attribute__((target("avx2,fma"))) inline void ClipBlend(Quad& y, const Quad& x, const Quad& poly, const Quad& turn,
                                                          const Quad& turnOut, const Quad& sign) {
  const Quad held = _mm256_cmp_pd(_mm256_andnot_pd(sign, x), turn, _CMP_GE_OQ);
  y = _mm256_blendv_pd(poly, _mm256_or_pd(turnOut, _mm256_and_pd(sign, x)), held);
}
// The hold first, then poly: fewer operations and a longer loop, for the
// loops that run out of operations before the loop's length binds them
// (two groups of four lanes at once). The same bits.
// x held at +-turn.
__attribute__((target("avx"))) inline void Hold(Quad& y, const Quad& x, const Quad& turn) {
  y = _mm256_min_pd(turn, _mm256_max_pd(-turn, x));
}
__attribute__((target("avx"))) inline void HeldPoly(Quad& y, const Quad& x, const Quad& sixth, const Quad& turn) {
  Quad c;
  Hold(c, x, turn);
  y = c - (c * c) * (c * sixth);
}

// The ladders' memory, lane by lane, and one sample of all of them. Per
// pole: y[n] = y[n-1] p + (y[n-1] of the last sample) p - k y[n], the first
// pole fed by v = input / 8 - dc - r y[3] and by the last sample's v, the
// fourth clipped; dc follows v by kDcFollow per sample. The samples run one
// after the other through the fourth pole's feedback, so that loop is kept
// short: every pole is summed straight from the last sample's state (the
// last v less the DC estimate kept as e, so the estimate is off the loop)
// and subtracts its feedback share of y[3] last. The sums are the same as
// pole after pole; only their rounding order differs.
template <class V>
struct Chain {
  // x: the clamped input / 8; q: coefficients lane by lane.
  // kFewOperations: HeldPoly's clipper (four lanes only).
  template <bool kFewOperations = false, class Q>
  __attribute__((always_inline)) void Tick(const V& x, const Q& q) {
    const V xe = x + e;
    const V a0 = xe * q.p - q.k * y0;
    const V a1 = (xe * q.p2 + y0 * q.c1) - q.k * y1;
    const V a2 = (xe * q.p3 + y0 * q.c2) + (y1 * q.c1 - q.k * y2);
    const V a3 = (y0 * q.c3 + y1 * q.c2) + (y2 * q.c1 + xe * q.p4);
    const V u = x - dc;
    // The next sample's v - dc: v (1 - kDcFollow) - dc, with v = u - r y[3].
    e = (u * keep - dc) - q.rKept * y3;
    dc = dc + (u - q.r * y3) * follow;
    y0 = a0 - q.feed0 * y3;
    y1 = a1 - q.feed1 * y3;
    y2 = a2 - q.feed2 * y3;
    const V x3 = a3 - q.feed3 * y3;
    if constexpr (kFewOperations)
      HeldPoly(y3, x3, sixth, turn);
    else
      Clip(y3, x3, x3 - (x3 * x3) * (x3 * sixth), turn, turnOut, sign);
  }

  // Tick with fused products (MulAdd, LessProduct), from the clamped input
  // itself (raw: its 1/8 is exact, so it is fused into the input's two sums
  // at no rounding). Each pole's sum is one product and a run of fused
  // steps: the poles' terms first, then the input's (e, made later in the
  // last sample, would otherwise hold the run up), then the fourth pole's
  // feedback, so that the loop through y[3] stays one step before the
  // clipper. e and dc both come from v - dc = u - r y[3]: e its kept share
  // less dc, dc its followed share added. Two or four lanes; kFewOperations
  // four only.
  template <bool kFewOperations = false, class Q>
  __attribute__((always_inline)) void TickFused(const V& raw, const Q& q) {
    const V eighth = V{} + 0.125;
    V xe, u, t, a0, a1, a2, a3;
    MulAdd(xe, raw, eighth, e);
    ProductLess(u, raw, eighth, dc);
    a0 = q.k * y0;
    ProductLess(a0, xe, q.p, a0);
    a1 = y0 * q.c1;
    LessProduct(a1, a1, q.k, y1);
    MulAdd(a1, xe, q.p2, a1);
    a2 = y0 * q.c2;
    MulAdd(a2, y1, q.c1, a2);
    LessProduct(a2, a2, q.k, y2);
    MulAdd(a2, xe, q.p3, a2);
    a3 = y0 * q.c3;
    MulAdd(a3, y1, q.c2, a3);
    MulAdd(a3, y2, q.c1, a3);
    MulAdd(a3, xe, q.p4, a3);
    LessProduct(t, u, q.r, y3);
    ProductLess(e, t, keep, dc);
    MulAdd(dc, t, follow, dc);
    LessProduct(y0, a0, q.feed0, y3);
    LessProduct(y1, a1, q.feed1, y3);
    LessProduct(y2, a2, q.feed2, y3);
    V x3;
    LessProduct(x3, a3, q.feed3, y3);
    if constexpr (kFewOperations) {
      V c;
      Hold(c, x3, turn);
      LessProduct(y3, c, c * c, c * sixth);
    } else {
      V poly;
      LessProduct(poly, x3, x3 * x3, x3 * sixth);
      if constexpr (sizeof(V) == sizeof(Quad))
        ClipBlend(y3, x3, poly, turn, turnOut, sign);
      else
        Clip(y3, x3, poly, turn, turnOut, sign);
    }
  }

  V y0, y1, y2, y3, e, dc;
  // The constants above in every lane.
  // sign: the sign bit alone.
  V keep, follow, sixth, turn, turnOut, sign;
};

#pragma GCC diagnostic pop

}  // namespace ladder
