// The two-lane ladder loop: a voice's two ladder paths side by side, one in
// each lane of a pair of doubles (SSE2, the baseline of every target; the
// compilers' vector arithmetic on it is plain SSE2 without fused products):
// the kernel's operations in the kernel's order, so each lane rounds as the
// single filter does, while both feedback chains share one set of
// instructions. Its copy for AVX2 with FMA fuses products instead.

#include <atomic>

#include "framework/FastLog.h"
#include "variators/AvxVectors.h"
#include "variators/FilterMoogEngines.h"
#include "variators/LadderKernel.h"
#include "variators/LadderLanes.h"

namespace {

using ladder::Pair;

inline Pair Both(double a, double b) {
  return _mm_set_pd(b, a);
}
inline double First(Pair v) {
  return _mm_cvtsd_f64(v);
}
inline double Second(Pair v) {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}
inline void Split(Pair v, double& a, double& b) {
  a = First(v);
  b = Second(v);
}

// FilterMoogSI_c::LadderCoefficients of both lanes at once, with the same
// operations in the same order (so to each lane's bits), as the four-lane
// loop forms its lanes': c, res the clamped stream values, rateScale the
// filters' rate scales (lanes 0, 1). fc is at least 0.0004, so fc^2 is a
// normal float and the logarithm takes its in-line way.
struct Coefficients2 {
  ladder::Base<Pair> made;
  __m128 fc;
};

__attribute__((always_inline)) inline void LadderCoefficients2(Pair c, Pair res, __m128 rateScale,
                                                               Coefficients2& made) {
  namespace fl = dsp::fast_log;
  const Pair x = 2.0 * c - 1.0;
  Pair curve;
  dsp::OctaveCurveOf(x, curve);
  // dsp::Log10Float of fc^2.
  ladder::CutoffSplit split;
  ladder::SplitCutoff(_mm_cvtpd_ps(curve * 0.0625), rateScale, split);
  made.fc = split.fc;
  const fl::Entry& e0 = fl::kTable[_mm_cvtsi128_si32(split.index)];
  const fl::Entry& e1 = fl::kTable[_mm_cvtsi128_si32(_mm_shuffle_epi32(split.index, 1))];
  const Pair k = _mm_cvtepi32_pd(split.exponent);
  const Pair z = _mm_cvtps_pd(split.z);
  Pair ln;
  fl::FromSplit(k, z, Both(e0.inverse, e1.inverse), Both(e0.log, e1.log), ln);
  const Pair log10Square = _mm_cvtps_pd(_mm_cvtpd_ps(ln * fl::kLog10E));
  ladder::BaseOf(Pair(_mm_cvtps_pd(made.fc)), log10Square, res, made.made);
}

// Both lanes' gain/pan stage (Lane::PutStep) of a whole step at once, two
// frames of both lanes in a register: each value formed as PutStep forms
// it ((pan gain) y, the gain stepped frame by frame), so the same bits in a
// fraction of the operations, which the chains' own share of the
// processor's units then has to itself.
template <class Out, class LaneA, class LaneB>
__attribute__((always_inline)) inline void PutWholeStep(LaneA& la, LaneB& lb,
                                                        const float (&y)[LadderLanes_c::kStepFrames][2]) {
  constexpr int32_t kFrames = LadderLanes_c::kStepFrames;
  static_assert(kFrames % 4 == 0);
  const __m128 increment = _mm_setr_ps(la.increment, lb.increment, la.increment, lb.increment);
  const __m128 leftPan = _mm_setr_ps(la.leftPan, lb.leftPan, la.leftPan, lb.leftPan);
  const __m128 pan = _mm_setr_ps(la.pan, lb.pan, la.pan, lb.pan);
  // A's and B's gain in the low lanes.
  __m128 gain = _mm_setr_ps(la.gain, lb.gain, 0.0f, 0.0f);
  // Frames 2k and 2k + 1, A, B, A, B.
  __m128 left[kFrames / 2], right[kFrames / 2];
  for (int32_t k = 0; k < kFrames / 2; ++k) {
    const __m128 first = _mm_add_ps(gain, increment);
    gain = _mm_add_ps(first, increment);
    const __m128 gains = _mm_movelh_ps(first, gain);
    const __m128 heard = _mm_load_ps(&y[2 * k][0]);
    left[k] = _mm_mul_ps(_mm_mul_ps(leftPan, gains), heard);
    right[k] = _mm_mul_ps(_mm_mul_ps(pan, gains), heard);
  }
  for (int32_t k = 0; k < kFrames / 2; k += 2) {
    Out::Put4(la.outLeft, _mm_shuffle_ps(left[k], left[k + 1], _MM_SHUFFLE(2, 0, 2, 0)));
    Out::Put4(la.outRight, _mm_shuffle_ps(right[k], right[k + 1], _MM_SHUFFLE(2, 0, 2, 0)));
    Out::Put4(lb.outLeft, _mm_shuffle_ps(left[k], left[k + 1], _MM_SHUFFLE(3, 1, 3, 1)));
    Out::Put4(lb.outRight, _mm_shuffle_ps(right[k], right[k + 1], _MM_SHUFFLE(3, 1, 3, 1)));
  }
  la.gain = _mm_cvtss_f32(gain);
  lb.gain = _mm_cvtss_f32(_mm_shuffle_ps(gain, gain, _MM_SHUFFLE(1, 1, 1, 1)));
}

// The lanes' terms from the filters' held coefficients, fused or not.
template <bool kFused>
__attribute__((always_inline)) inline void ExpandBoth(ladder::Terms<Pair>& q, const FilterMoogSI_c::Ladder& a,
                                                      const FilterMoogSI_c::Ladder& b, const Pair& keep) {
  ladder::Expand<kFused>(q, Both(a.k, b.k), Both(a.p, b.p), Both(a.r, b.r), keep);
}

}  // namespace

template <class Out, bool kFourA, bool kFourB, bool kFused>
__attribute__((always_inline)) inline void LadderLanes_c::RenderLadderPair(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                           int32_t frames, const float* inA,
                                                                           float* const* outA, const float* inB,
                                                                           float* const* outB) {
  using EngineA = Filter::LadderEngine<kFourA>;
  using EngineB = Filter::LadderEngine<kFourB>;
  Filter::Lane<Out, false, EngineA> la(a, inA, inA, outA[0], outA[1]);
  Filter::Lane<Out, false, EngineB> lb(b, inB, inB, outB[0], outB[1]);
  const Filter::Channel& ca = la.left;
  const Filter::Channel& cb = lb.left;
  const Pair turn = _mm_set1_pd(ladder::kTurn);
  ladder::Chain<Pair> s{Both(ca.y[0], cb.y[0]),
                        Both(ca.y[1], cb.y[1]),
                        Both(ca.y[2], cb.y[2]),
                        Both(ca.y[3], cb.y[3]),
                        Both(ca.e, cb.e),
                        Both(ca.dc, cb.dc),
                        _mm_set1_pd(ladder::kDcKeep),
                        _mm_set1_pd(ladder::kDcFollow),
                        _mm_set1_pd(ladder::kSixth),
                        turn,
                        _mm_set1_pd(ladder::kTurnOut),
                        _mm_set1_pd(-0.0)};
  const Pair eighth = _mm_set1_pd(0.125);
  const Pair limit = _mm_set1_pd(static_cast<double>(dsp::kSignalLimit));
  const Pair negativeLimit = _mm_set1_pd(-static_cast<double>(dsp::kSignalLimit));
  const Pair keep = _mm_set1_pd(ladder::kDcKeep);
  // The terms of two steps: those of the step whose samples run and the
  // next step's, formed before those samples. A moved cutoff's
  // coefficients are a long way of their own, apart from the chains: made
  // ahead, they run while the chains do instead of holding the next step's
  // samples back.
  ladder::Terms<Pair> terms[2];
  int32_t formed = 0;
  Filter::Ladder& qa = la.engine.held;
  Filter::Ladder& qb = lb.engine.held;
  ExpandBoth<kFused>(terms[0], qa, qb, keep);
  const __m128 rateScale = _mm_set_ps(0.0f, 0.0f, b.rateScale_, a.rateScale_);
  // The step's responses, A and B side by side as floats.
  alignas(16) float y[kStepFrames][2];
  const int32_t steps = (frames + kStepFrames - 1) / kStepFrames;
  // Pass n forms step n's terms, then runs step n - 1's samples.
  for (int32_t step = 0; step <= steps; ++step) {
    // A copy: the samples then read it from places of their own, which
    // the forming of the next step's terms cannot touch.
    const ladder::Terms<Pair> q = terms[formed];
    // A held note keeps its coefficients (LadderEngine::Step); where either
    // lane moves, both lanes' are formed together and the moved taken. The
    // records take the last step's values in the end, as step after step
    // would leave them; the samples read none of them.
    float cutoffA, resonanceA, cutoffB, resonanceB;
    // Both lanes are asked, as each fills its own values.
    const bool movesA = step < steps && la.engine.Moved(step, cutoffA, resonanceA);
    const bool movesB = step < steps && lb.engine.Moved(step, cutoffB, resonanceB);
    if (movesA || movesB) {
      const bool movedA = !(cutoffA == qa.cutoff && resonanceA == qa.resonance);
      const bool movedB = !(cutoffB == qb.cutoff && resonanceB == qb.resonance);
      Coefficients2 made;
      LadderCoefficients2(Both(static_cast<double>(cutoffA), static_cast<double>(cutoffB)),
                          Both(static_cast<double>(resonanceA), static_cast<double>(resonanceB)), rateScale, made);
      const ladder::Base<Pair>& m = made.made;
      if (movedA)
        a.KeepLadder(qa, cutoffA, resonanceA, _mm_cvtss_f32(made.fc),
                     ladder::Base<double>{First(m.k), First(m.p), First(m.r), First(m.scale)});
      if (movedB)
        b.KeepLadder(qb, cutoffB, resonanceB, _mm_cvtss_f32(_mm_shuffle_ps(made.fc, made.fc, 1)),
                     ladder::Base<double>{Second(m.k), Second(m.p), Second(m.r), Second(m.scale)});
      formed ^= 1;
      ExpandBoth<kFused>(terms[formed], qa, qb, keep);
    }
    if (step == 0) continue;
    const int32_t start = (step - 1) * kStepFrames;
    la.GainPanStep(step - 1);
    lb.GainPanStep(step - 1);
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      // dsp::ClampSample of both inputs (exact in double: the limit is).
      Pair x = Both(static_cast<double>(inA[i]), static_cast<double>(inB[i]));
      x = _mm_and_pd(x, _mm_cmpord_pd(x, x));
      x = _mm_min_pd(limit, _mm_max_pd(negativeLimit, x));
      // The fused tick takes the input unscaled: it folds the exact 1/8 in.
      if constexpr (kFused)
        s.TickFused(x, q);
      else
        s.Tick(x * eighth, q);
      const Pair heard =
          kFourA == kFourB ? (kFourA ? s.y3 : s.y1) : _mm_shuffle_pd(kFourA ? s.y3 : s.y1, kFourB ? s.y3 : s.y1, 2);
      _mm_storel_pi(reinterpret_cast<__m64*>(y[i - start]), _mm_cvtpd_ps(heard));
    }
    if (end - start == kStepFrames) {
      PutWholeStep<Out>(la, lb, y);
    } else {
      la.PutStep(end - start, &y[0][0], 2);
      lb.PutStep(end - start, &y[0][1], 2);
    }
  }
  Filter::Channel& wa = la.left;
  Filter::Channel& wb = lb.left;
  Split(s.y0, wa.y[0], wb.y[0]);
  Split(s.y1, wa.y[1], wb.y[1]);
  Split(s.y2, wa.y[2], wb.y[2]);
  Split(s.y3, wa.y[3], wb.y[3]);
  Split(s.e, wa.e, wb.e);
  Split(s.dc, wa.dc, wb.dc);
  la.Finish();
  lb.Finish();
}

// The pair loop three times: once for the SSE2 baseline, once with the
// three-operand (VEX) encodings, which spare the register copies that
// two-operand SSE2 needs and so most of the loop's instructions, and once
// for AVX2 with FMA. The first two fuse no products, so both round alike;
// the third fuses the chain's (Chain::TickFused), which shortens the fourth
// pole's feedback loop that binds a lone pair, and rounds within the
// renders' tolerance of the others.
template <class Out, bool kFourA, bool kFourB>
void LadderLanes_c::RenderLadderPairBaseline(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                             float* const* outA, const float* inB, float* const* outB) {
  RenderLadderPair<Out, kFourA, kFourB, false>(a, b, frames, inA, outA, inB, outB);
}

template <class Out, bool kFourA, bool kFourB>
__attribute__((target("avx"))) void LadderLanes_c::RenderLadderPairVex(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                       int32_t frames, const float* inA,
                                                                       float* const* outA, const float* inB,
                                                                       float* const* outB) {
  RenderLadderPair<Out, kFourA, kFourB, false>(a, b, frames, inA, outA, inB, outB);
}

template <class Out, bool kFourA, bool kFourB>
__attribute__((target("avx2,fma"))) void LadderLanes_c::RenderLadderPairFma(FilterMoogSI_c& a, FilterMoogSI_c& b,
                                                                            int32_t frames, const float* inA,
                                                                            float* const* outA, const float* inB,
                                                                            float* const* outB) {
  RenderLadderPair<Out, kFourA, kFourB, true>(a, b, frames, inA, outA, inB, outB);
}

namespace {

const bool kVexEncodings = variator::ProcessorHasAvx();

}  // namespace

// kVexEncodings unless the baseline loop is asked for.
std::atomic<bool> LadderLanes_c::vexPairLoop_{kVexEncodings};

void LadderLanes_c::UseBaselinePairLoop(bool baseline) {
  vexPairLoop_.store(kVexEncodings && !baseline, std::memory_order_relaxed);
}

template <class Out, bool kFourA, bool kFourB>
void LadderLanes_c::RenderLadderPairOn(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                       float* const* outA, const float* inB, float* const* outB) {
  if (UseVex() && FusedLanes())
    RenderLadderPairFma<Out, kFourA, kFourB>(a, b, frames, inA, outA, inB, outB);
  else if (UseVex())
    RenderLadderPairVex<Out, kFourA, kFourB>(a, b, frames, inA, outA, inB, outB);
  else
    RenderLadderPairBaseline<Out, kFourA, kFourB>(a, b, frames, inA, outA, inB, outB);
}

void LadderLanes_c::RenderLadderPairOf(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames, const float* inA,
                                       float* const* outA, const float* inB, float* const* outB) {
  a.ForOutputPolicy([&](auto policy) {
    using Out = decltype(policy);
    const bool fourA = a.response_ == Filter::kLp24;
    const bool fourB = b.response_ == Filter::kLp24;
    if (fourA && fourB)
      RenderLadderPairOn<Out, true, true>(a, b, frames, inA, outA, inB, outB);
    else if (fourA)
      RenderLadderPairOn<Out, true, false>(a, b, frames, inA, outA, inB, outB);
    else if (fourB)
      RenderLadderPairOn<Out, false, true>(a, b, frames, inA, outA, inB, outB);
    else
      RenderLadderPairOn<Out, false, false>(a, b, frames, inA, outA, inB, outB);
  });
}
