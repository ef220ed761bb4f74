// The four-lane ladder loop: two voices' pairs in AVX's four lanes of
// doubles, as fast per sample as one pair in two, since a pair alone leaves
// the processor waiting on its chain. It runs the kernel of LadderKernel.h
// (no fused products either), so every lane rounds as the single filter
// does; a second copy for processors with AVX2 and FMA fuses the chain's
// products (fewer operations and a shorter loop, within the renders'
// tolerance), chosen at run time (LadderLanes_c::FusedLanes). The control
// step and the gain/pan stage run four lanes wide too, and the inputs and
// outputs are turned between lanes and frames eight frames at a time, so
// that little but the chains is left per frame.

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "framework/DspUtil.h"
#include "framework/FastLog.h"
#include "platform/os/Assert.h"
#include "variators/AvxVectors.h"
#include "variators/FilterMoogEngines.h"
#include "variators/LadderKernel.h"
#include "variators/LadderLanes.h"

namespace {

using Doubles4 = ladder::Quad;
using variator::Transpose4x4Halves;

}  // namespace

// The per-step control work of the four lanes, four wide: the same clamps,
// operations and order as LadderEngine::Step and Lane::Step, so each lane's
// values are bit for bit the single filter's. Only inlined into AVX code.
namespace {

#define QUAD_INLINE __attribute__((target("avx"), always_inline)) inline

// dsp::ClampFinite, lane by lane (max/min keep x where std::clamp does).
QUAD_INLINE __m128 ClampFinite4(__m128 x, float lo, float hi, float ifNan) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(lo)), _mm_set1_ps(hi));
  return _mm_blendv_ps(held, _mm_set1_ps(ifNan), _mm_cmpunord_ps(x, x));
}

// ClampFinite4 with 0 for not a number: the mask clears those lanes, where
// a blend would take a zero register and the compiler a second compare.
QUAD_INLINE __m128 ClampFiniteOrZero4(__m128 x, float lo, float hi) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(lo)), _mm_set1_ps(hi));
  return _mm_andnot_ps(_mm_cmpunord_ps(x, x), held);
}

// Stream s's value at step of each lane: lanes 0, 1 from the parked pair's
// table, lanes 2, 3 from the other's (see kPairRowStride).
QUAD_INLINE __m128 GatherRows(const float* parked, const float* live, int32_t s, int32_t step) {
  const int32_t first = FilterMoogSI_c::PairRow(0, s) * FilterMoogSI_c::kPairRowStride + step;
  const int32_t second = FilterMoogSI_c::PairRow(1, s) * FilterMoogSI_c::kPairRowStride + step;
  return _mm_set_ps(live[second], live[first], parked[second], parked[first]);
}

// The resonance, gain and pan of each lane from the pairs' holds (lanes 0, 1
// from parked, 2, 3 from live): the values GatherRows would read at any
// step where both holds say all of them hold.
QUAD_INLINE void HeldLanes(const StreamHold& parked, const StreamHold& live, __m128& resonance, __m128& gain,
                           __m128& pan) {
  using F = FilterMoogSI_c;
  static_assert(F::PairRow(0, F::kPairResonance) == 1 && F::PairRow(1, F::kPairResonance) == 3 &&
                F::PairRow(1, F::kPairGain) == F::PairRow(0, F::kPairGain) + 1 &&
                F::PairRow(1, F::kPairPan) == F::PairRow(0, F::kPairPan) + 1);
  resonance = _mm_shuffle_ps(_mm_loadu_ps(parked.value), _mm_loadu_ps(live.value), _MM_SHUFFLE(3, 1, 3, 1));
  constexpr int32_t kGain = F::PairRow(0, F::kPairGain);
  constexpr int32_t kPan = F::PairRow(0, F::kPairPan);
  // Two floats at a time through the unaligned 64-bit load.
  const auto two = [](const float* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); };
  gain = _mm_castsi128_ps(_mm_unpacklo_epi64(two(parked.value + kGain), two(live.value + kGain)));
  pan = _mm_castsi128_ps(_mm_unpacklo_epi64(two(parked.value + kPan), two(live.value + kPan)));
}

// variator::SmoothPan.
QUAD_INLINE __m128 SmoothPan4(__m128 state, __m128 pan) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_add_ps(pan, _mm_set1_ps(1.0f)), _mm_set1_ps(0.25f)),
                              _mm_mul_ps(state, _mm_set1_ps(0.75f)));
  return ClampFinite4(s, 0.00001f, 1.99999f, 0.00001f);
}

// dsp::ClampSample (exact before the conversion to double: the limit is a
// float). x is a number once masked, so the limits may be the second
// operands, which an instruction can read from memory: no register is
// taken for them.
QUAD_INLINE __m256 ClampSample8(__m256 x) {
  x = _mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_ORD_Q));
  return _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-dsp::kSignalLimit)), _mm256_set1_ps(dsp::kSignalLimit));
}

template <class Out>
QUAD_INLINE void Put8(float* out, __m256 v) {
  if constexpr (std::is_same_v<Out, variator::MixOut>)
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), v));
  else
    _mm256_storeu_ps(out, v);
}

// Left or right of a step's eight frames out lane by lane: v[k] frames k
// and k + 4, lanes side by side.
template <class Out>
QUAD_INLINE void PutStep8(float* const (&out)[4], int32_t start, __m256 (&v)[4]) {
  Transpose4x4Halves(v);
  for (int32_t j = 0; j < 4; ++j) Put8<Out>(out[j] + start, v[j]);
}

// Lane::Step's gain/pan stage of a step's eight heard frames (lanes side by
// side), frames k and k + 4 in left[k] and right[k], as PutStep8 takes
// them: the gain ramps frame by frame as the filter's own does, and each
// product is the filter's, two frames at once. Run after the step's chain,
// so that the stage's values take no register through it.
QUAD_INLINE void PanStep8(const __m128 (&heard)[8], __m128& gain, __m128 increment, __m128 leftPan, __m128 pan,
                          __m256 (&left)[4], __m256 (&right)[4]) {
  __m128 g[8];
  for (int32_t i = 0; i < 8; ++i) g[i] = gain = _mm_add_ps(gain, increment);
  const __m256 toLeft = _mm256_set_m128(leftPan, leftPan);
  const __m256 toRight = _mm256_set_m128(pan, pan);
  for (int32_t k = 0; k < 4; ++k) {
    const __m256 twoGains = _mm256_set_m128(g[k + 4], g[k]);
    const __m256 y = _mm256_set_m128(heard[k + 4], heard[k]);
    left[k] = _mm256_mul_ps(_mm256_mul_ps(toLeft, twoGains), y);
    right[k] = _mm256_mul_ps(_mm256_mul_ps(toRight, twoGains), y);
  }
}

// PanStep8 of the first n frames, frame by frame.
QUAD_INLINE void PanFew(const __m128 (&heard)[8], int32_t n, __m128& gain, __m128 increment, __m128 leftPan,
                        __m128 pan, __m128 (&left)[8], __m128 (&right)[8]) {
  for (int32_t i = 0; i < n; ++i) {
    gain = _mm_add_ps(gain, increment);
    left[i] = _mm_mul_ps(_mm_mul_ps(leftPan, gain), heard[i]);
    right[i] = _mm_mul_ps(_mm_mul_ps(pan, gain), heard[i]);
  }
}

using Ladder = FilterMoogSI_c::Ladder;
// A Ladder record is four doubles: k, p, r, then the cutoff and resonance it
// was made for.
static_assert(offsetof(Ladder, p) == offsetof(Ladder, k) + 8 && offsetof(Ladder, r) == offsetof(Ladder, k) + 16 &&
              offsetof(Ladder, cutoff) == offsetof(Ladder, k) + 24 &&
              offsetof(Ladder, resonance) == offsetof(Ladder, k) + 28 && sizeof(Ladder) == 32);

// Four rows of four doubles into four columns, or back.
QUAD_INLINE void Transpose4(__m256d& a, __m256d& b, __m256d& c, __m256d& d) {
  const __m256d t0 = _mm256_unpacklo_pd(a, b);
  const __m256d t1 = _mm256_unpackhi_pd(a, b);
  const __m256d t2 = _mm256_unpacklo_pd(c, d);
  const __m256d t3 = _mm256_unpackhi_pd(c, d);
  a = _mm256_permute2f128_pd(t0, t2, 0x20);
  b = _mm256_permute2f128_pd(t1, t3, 0x20);
  c = _mm256_permute2f128_pd(t0, t2, 0x31);
  d = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Two doubles of each row into two columns: rows 0 and 2, 1 and 3 loaded
// side by side, so that one unpack within the halves makes each column.
QUAD_INLINE void Columns2(const double* const (&row)[4], int32_t at, Doubles4& a, Doubles4& b) {
  const __m256d even =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[0] + at)), _mm_loadu_pd(row[2] + at), 1);
  const __m256d odd =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(row[1] + at)), _mm_loadu_pd(row[3] + at), 1);
  a = _mm256_unpacklo_pd(even, odd);
  b = _mm256_unpackhi_pd(even, odd);
}

QUAD_INLINE void Columns4(const double* const (&row)[4], int32_t at, Doubles4& a, Doubles4& b, Doubles4& c,
                          Doubles4& d) {
  Columns2(row, at, a, b);
  Columns2(row, at + 2, c, d);
}

// The four lanes' Ladder records turned into columns: the base
// coefficients, the terms formed from them, and the cutoff and resonance
// they were made for.
QUAD_INLINE void LoadLadders(FilterMoogSI_c::Ladder* const (&l)[4], const Doubles4& keep, ladder::Terms<Doubles4>& q,
                             __m128& cutoff, __m128& resonance) {
  const double* const row[4] = {&l[0]->k, &l[1]->k, &l[2]->k, &l[3]->k};
  Doubles4 k, p, r, held;
  Columns4(row, 0, k, p, r, held);
  ladder::Expand(q, k, p, r, keep);
  // held: lane by lane the cutoff, then the resonance.
  const __m128 low = _mm256_castps256_ps128(_mm256_castpd_ps(held));
  const __m128 high = _mm256_extractf128_ps(_mm256_castpd_ps(held), 1);
  cutoff = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
  resonance = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

// A ladder lane's memory in a channel record: y1..y4, then e and dc.
static_assert(offsetof(FilterMoogSI_c::Channel, e) == offsetof(FilterMoogSI_c::Channel, y) + 4 * sizeof(double) &&
              offsetof(FilterMoogSI_c::Channel, dc) == offsetof(FilterMoogSI_c::Channel, y) + 5 * sizeof(double));

// SettleLadder of four lanes' values: denormals flushed; the lanes that are
// finite (every bit set) or not (none).
QUAD_INLINE __m256d SettleLanes(Doubles4& v) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  v = _mm256_andnot_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(static_cast<double>(dsp::kTiny)), _CMP_LT_OQ), v);
  return _mm256_cmp_pd(magnitude, infinity, _CMP_LT_OQ);
}

// FilterMoogSI_c::LadderCoefficients of four lanes at once, with the same
// operations in the same order (so to each lane's bits): a moving cutoff
// takes them every step. fc is at least 0.0004, so fc^2 is a normal float
// and the logarithm takes its in-line way, as the single filter's does.
struct Coefficients4 {
  ladder::Base<Doubles4> made;
  __m128 fc;
};

QUAD_INLINE void LadderCoefficients4(__m128 cutoff, __m128 resonance, __m128 rateScale, Coefficients4& made) {
  namespace fl = dsp::fast_log;
  const Doubles4 x = 2.0 * Doubles4(_mm256_cvtps_pd(cutoff)) - 1.0;
  Doubles4 curve;
  dsp::OctaveCurveOf(x, curve);
  // dsp::Log10Float of fc^2.
  ladder::CutoffSplit split;
  ladder::SplitCutoff(_mm256_cvtpd_ps(curve * 0.0625), rateScale, split);
  made.fc = split.fc;
  const fl::Entry& e0 = fl::kTable[_mm_cvtsi128_si32(split.index)];
  const fl::Entry& e1 = fl::kTable[_mm_extract_epi32(split.index, 1)];
  const fl::Entry& e2 = fl::kTable[_mm_extract_epi32(split.index, 2)];
  const fl::Entry& e3 = fl::kTable[_mm_extract_epi32(split.index, 3)];
  const Doubles4 k = _mm256_cvtepi32_pd(split.exponent);
  const Doubles4 z = _mm256_cvtps_pd(split.z);
  const Doubles4 inverse = _mm256_set_pd(e3.inverse, e2.inverse, e1.inverse, e0.inverse);
  const Doubles4 log = _mm256_set_pd(e3.log, e2.log, e1.log, e0.log);
  Doubles4 ln;
  fl::FromSplit(k, z, inverse, log, ln);
  const Doubles4 log10Square = _mm256_cvtps_pd(_mm256_cvtpd_ps(ln * fl::kLog10E));
  const Doubles4 fc = _mm256_cvtps_pd(made.fc);
  const Doubles4 res = _mm256_cvtps_pd(resonance);
  ladder::BaseOf(fc, log10Square, res, made.made);
}

// The blend masks of Step's held lanes, by the mask of lanes that held:
// one load each, where forming them from the bits takes some twenty
// operations at every moved step.
struct KeptLaneMasks {
  alignas(32) double doubles[16][4];
  alignas(16) float floats[16][4];
};
constexpr KeptLaneMasks MakeKeptLaneMasks() {
  KeptLaneMasks m{};
  for (int32_t same = 0; same < 16; ++same) {
    for (int32_t j = 0; j < 4; ++j) {
      const bool held = (same >> j) & 1;
      m.doubles[same][j] = std::bit_cast<double>(held ? ~uint64_t{0} : uint64_t{0});
      m.floats[same][j] = std::bit_cast<float>(held ? ~uint32_t{0} : uint32_t{0});
    }
  }
  return m;
}
constexpr KeptLaneMasks kKeptLanes = MakeKeptLaneMasks();

// LadderCoefficients4 through the lanes' memo: lanes whose every input
// has the bits of an entry's take the coefficients made then. The entry is
// chosen by the cutoffs' bits (a multiplicative hash, each lane by its own
// factor: pairs of lanes often hold the same cutoff), so a glide's steps
// fall in different entries.
QUAD_INLINE void MemoCoefficients4(__m128 cutoff, __m128 resonance, __m128 rateScale,
                                   LadderLanes_c::CoefficientMemo& memos, Coefficients4& made) {
  using Memo = LadderLanes_c::CoefficientMemo;
  __m128i bits = _mm_mullo_epi32(_mm_castps_si128(cutoff),
                                 _mm_set_epi32(static_cast<int32_t>(0x85EBCA77u), static_cast<int32_t>(0xC2B2AE3Du),
                                               0x27D4EB2F, static_cast<int32_t>(0x9E3779B1u)));
  bits = _mm_add_epi32(bits, _mm_shuffle_epi32(bits, _MM_SHUFFLE(1, 0, 3, 2)));
  bits = _mm_add_epi32(bits, _mm_shuffle_epi32(bits, _MM_SHUFFLE(2, 3, 0, 1)));
  const uint32_t hash = static_cast<uint32_t>(_mm_cvtsi128_si32(bits));
  Memo::Entry& memo = memos.entry[hash >> (32 - Memo::kEntryBits)];
  const auto same = [](__m128 a, const float* b) {
    return _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_load_si128(reinterpret_cast<const __m128i*>(b)));
  };
  const __m128i all = _mm_and_si128(_mm_and_si128(same(cutoff, memo.cutoff), same(resonance, memo.resonance)),
                                    same(rateScale, memo.rateScale));
  if (_mm_movemask_epi8(all) == 0xFFFF) {
    made.made = ladder::Base<Doubles4>{_mm256_load_pd(memo.k), _mm256_load_pd(memo.p), _mm256_load_pd(memo.r),
                                       _mm256_load_pd(memo.scale)};
    made.fc = _mm_load_ps(memo.fc);
    return;
  }
  LadderCoefficients4(cutoff, resonance, rateScale, made);
  _mm256_store_pd(memo.k, made.made.k);
  _mm256_store_pd(memo.p, made.made.p);
  _mm256_store_pd(memo.r, made.made.r);
  _mm256_store_pd(memo.scale, made.made.scale);
  _mm_store_ps(memo.fc, made.fc);
  _mm_store_ps(memo.cutoff, cutoff);
  _mm_store_ps(memo.resonance, resonance);
  _mm_store_ps(memo.rateScale, rateScale);
}

}  // namespace

// One group of four lanes: pairs 2g and 2g + 1 of the lanes, their state
// in the group's registers through the piece. Two groups' frames run one
// after the other in one loop, so that while one group's chain waits on its
// last operation the other's runs. kShared: lane j is pair j's first ladder
// alone, whose output also feeds the second's gain/pan stage (the pairs'
// ladders alike, see Alike), so four voices' pairs take one chain each.
// kFused: Chain::TickFused's fused products (the copy for AVX2 with FMA).
template <class Out, bool kShared, bool kFused>
struct LadderLanes_c::QuadGroup {
  using V = Doubles4;

  Filter* f[4];
  const float* in[4];
  float* outLeft[4];
  float* outRight[4];
  const float* rows0;
  const float* rows1;
  LadderLanes_c::CoefficientMemo* memo;
  bool held;
  __m128 heldResonance, heldTarget, heldPan;
  ladder::Chain<V> s;
  ladder::Terms<V> q;
  __m128 loadedCutoff, loadedResonance;
  __m128 gain, pan, increment, leftPan;
  __m128 rateScale;
  // Every bit of a lane heard after its second pole.
  __m256d twoPoles;
  // The step's inputs frame by frame (lanes side by side), what is heard
  // of the chain (its second or fourth pole) and, where a piece ends within
  // a step, the gain/pan stage's outputs so.
  __m128 x4[kStepFrames];
  __m128 heard[kStepFrames];
  __m128 left[kStepFrames], right[kStepFrames];
  // kShared: each lane's pair table, and the second ladders' gain/pan stage
  // and outputs; nothing otherwise, so that the other loops keep their
  // frames as they were.
  struct SecondStage {
    const float* rows[4];
    Filter* filter[4];
    float* outLeft[4];
    float* outRight[4];
    __m128 gain, pan, increment, leftPan;
    __m128 left[kStepFrames], right[kStepFrames];
  };
  struct NoSecondStage {};
  [[no_unique_address]] std::conditional_t<kShared, SecondStage, NoSecondStage> second;
  // What the lanes that moved in this piece last made, beside q's base:
  // their records take it once, at the end (a moving cutoff moves them at
  // several steps of a piece, and only the last is kept).
  struct MovedLanes {
    Doubles4 scale;
    __m128 fc;
    int lanes;
  };
  MovedLanes moved;

  // The stream of the lanes' filter n (0, 1) at step.
  QUAD_INLINE __m128 Gather(int32_t n, int32_t stream, int32_t step) const {
    if constexpr (!kShared) {
      return GatherRows(rows0, rows1, stream, step);
    } else {
      const int32_t at = Filter::PairRow(n, stream) * Filter::kPairRowStride + step;
      return _mm_set_ps(second.rows[3][at], second.rows[2][at], second.rows[1][at], second.rows[0][at]);
    }
  }

  // Lane::Step's clamps (and the gain factor), the same held or gathered.
  static QUAD_INLINE __m128 Resonance(__m128 x) {
    return ClampFinite4(x, Filter::kLadderResonanceLow, Filter::kLadderResonanceHigh, Filter::kLadderResonanceHigh);
  }
  static QUAD_INLINE __m128 Target(__m128 x) {
    return _mm_mul_ps(ClampFiniteOrZero4(x, -variator::kStreamGainLimit, variator::kStreamGainLimit),
                      _mm_set1_ps(Filter::LadderEngine<true>::kGainFactor));
  }

  QUAD_INLINE void Begin(const Pairs& lanes, int32_t g) {
    // Shared: lane j takes pair j's first filter, its second follows.
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t l = kShared ? 2 * j : 4 * g + j;
      f[j] = lanes.filter[l];
      in[j] = lanes.in[l];
      outLeft[j] = lanes.out[l][0];
      outRight[j] = lanes.out[l][1];
      if constexpr (kShared) {
        second.rows[j] = lanes.rows[j];
        second.filter[j] = lanes.filter[l + 1];
        second.outLeft[j] = lanes.out[l + 1][0];
        second.outRight[j] = lanes.out[l + 1][1];
      }
    }
    // Pair rows may be the walker's copies (what they were read from may
    // have been rewritten since).
    rows0 = lanes.rows[2 * g];
    rows1 = lanes.rows[2 * g + 1];
    memo = &lanes.memo;
    // Streams that hold one value through the piece in all four lanes are
    // read from the two voices' holds: a line each, rather than a row per
    // stream and voice. A pair's hold is its own only while its rows are
    // read in place (a copy of them has none).
    constexpr uint32_t kHeldRows =
        (1u << Filter::PairRow(0, Filter::kPairResonance)) | (1u << Filter::PairRow(1, Filter::kPairResonance)) |
        (1u << Filter::PairRow(0, Filter::kPairGain)) | (1u << Filter::PairRow(1, Filter::kPairGain)) |
        (1u << Filter::PairRow(0, Filter::kPairPan)) | (1u << Filter::PairRow(1, Filter::kPairPan));
    const StreamHold* const hold0 = lanes.hold[2 * g];
    const StreamHold* const hold1 = lanes.hold[2 * g + 1];
    // The shared lanes read every stream from the rows.
    held = !kShared && hold0 != nullptr && hold1 != nullptr && (hold0->held & hold1->held & kHeldRows) == kHeldRows;
    heldResonance = heldTarget = heldPan = _mm_setzero_ps();
    if (held) {
      HeldLanes(*hold0, *hold1, heldResonance, heldTarget, heldPan);
      heldResonance = Resonance(heldResonance);
      heldTarget = Target(heldTarget);
    }
    {
      const double* const memory[4] = {f[0]->left_.y, f[1]->left_.y, f[2]->left_.y, f[3]->left_.y};
      Columns4(memory, 0, s.y0, s.y1, s.y2, s.y3);
      Columns2(memory, 4, s.e, s.dc);
    }
    // A filter's gain and pan state side by side: one load and one store
    // each per lane.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(Filter, panState_) == offsetof(Filter, gain_) + sizeof(float));
#pragma GCC diagnostic pop
    const auto gainPanOf = [&](int32_t j, int32_t k) {
      // Lane j's gain and pan, then lane k's: two loads into the halves.
      const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&f[j]->gain_)));
      return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&f[k]->gain_));
    };
    const __m128 gainPan01 = gainPanOf(0, 1);
    const __m128 gainPan23 = gainPanOf(2, 3);
    gain = _mm_shuffle_ps(gainPan01, gainPan23, _MM_SHUFFLE(2, 0, 2, 0));
    pan = _mm_shuffle_ps(gainPan01, gainPan23, _MM_SHUFFLE(3, 1, 3, 1));
    increment = leftPan = _mm_setzero_ps();
    if constexpr (kShared) {
      const auto of = [&](float Filter::*m) {
        return _mm_set_ps(second.filter[3]->*m, second.filter[2]->*m, second.filter[1]->*m, second.filter[0]->*m);
      };
      second.gain = of(&Filter::gain_);
      second.pan = of(&Filter::panState_);
    }
    s.keep = _mm256_set1_pd(ladder::kDcKeep);
    s.follow = _mm256_set1_pd(ladder::kDcFollow);
    s.sixth = _mm256_set1_pd(ladder::kSixth);
    s.turn = _mm256_set1_pd(ladder::kTurn);
    s.turnOut = _mm256_set1_pd(ladder::kTurnOut);
    s.sign = _mm256_set1_pd(-0.0);
    Filter::Ladder* const ladders[4] = {&f[0]->ladder_, &f[1]->ladder_, &f[2]->ladder_, &f[3]->ladder_};
    LoadLadders(ladders, s.keep, q, loadedCutoff, loadedResonance);
    moved = MovedLanes{_mm256_setzero_pd(), _mm_setzero_ps(), 0};
    // Lanes heard after their second pole take it, the others their
    // fourth: a paired lane's response is Filter::kLp12 (-1, every bit set)
    // or Filter::kLp24 (0), so the response itself is the lane's choice.
    static_assert(Filter::kLp12 == -1 && Filter::kLp24 == 0);
    // The four bytes inserted straight from the filters, then widened.
    __m128i responses = _mm_cvtsi32_si128(static_cast<uint8_t>(f[0]->response_));
    responses = _mm_insert_epi8(responses, f[1]->response_, 1);
    responses = _mm_insert_epi8(responses, f[2]->response_, 2);
    responses = _mm_insert_epi8(responses, f[3]->response_, 3);
    // Each lane's 32 bits twice: the double lanes' choice.
    const __m128 two = _mm_castsi128_ps(_mm_cvtepi8_epi32(responses));
    twoPoles = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_castps_pd(_mm_unpacklo_ps(two, two))),
                                    _mm_castps_pd(_mm_unpackhi_ps(two, two)), 1);
    rateScale = _mm_set_ps(f[3]->rateScale_, f[2]->rateScale_, f[1]->rateScale_, f[0]->rateScale_);
  }

  // The control step (LadderEngine::Step) and the gain/pan stage's step
  // (Lane::Step) of step.
  QUAD_INLINE void Step(int32_t step) {
    // A held note keeps its coefficients (Filter::LadderEngine::Step).
    const __m128 c = ClampFinite4(Gather(0, Filter::kPairCutoff, step), Filter::kLadderCutoffLow, 1.0f, 1.0f);
    __m128 r = heldResonance, panValue = heldPan, target = heldTarget;
    if (!held) {
      r = Resonance(Gather(0, Filter::kPairResonance, step));
      panValue = Gather(0, Filter::kPairPan, step);
      target = Target(Gather(0, Filter::kPairGain, step));
    }
    // Every lane alike is the held note's way: one test per step.
    const int same = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(c, loadedCutoff), _mm_cmpeq_ps(r, loadedResonance)));
    if (same != 15) {
      Coefficients4 made;
      MemoCoefficients4(c, r, rateScale, *memo, made);
      // The held lanes keep their terms' base, the moved take the new one.
      const __m256d kept = _mm256_load_pd(kKeptLanes.doubles[same]);
      const Doubles4 k = _mm256_blendv_pd(made.made.k, q.k, kept);
      const Doubles4 p = _mm256_blendv_pd(made.made.p, q.p, kept);
      const Doubles4 feedback = _mm256_blendv_pd(made.made.r, q.r, kept);
      moved.scale = _mm256_blendv_pd(made.made.scale, moved.scale, kept);
      const __m128 keptFloats = _mm_load_ps(kKeptLanes.floats[same]);
      moved.fc = _mm_blendv_ps(made.fc, moved.fc, keptFloats);
      moved.lanes |= ~same & 15;
      ladder::Expand(q, k, p, feedback, s.keep);
      // A held lane's values equal the new ones (clamped, so numbers).
      loadedCutoff = c;
      loadedResonance = r;
    }
    pan = SmoothPan4(pan, panValue);
    increment = _mm_mul_ps(_mm_sub_ps(target, gain), _mm_set1_ps(0.125f));
    leftPan = _mm_sub_ps(_mm_set1_ps(2.0f), pan);
    if constexpr (kShared) {
      second.pan = SmoothPan4(second.pan, Gather(1, Filter::kPairPan, step));
      second.increment =
          _mm_mul_ps(_mm_sub_ps(Target(Gather(1, Filter::kPairGain, step)), second.gain), _mm_set1_ps(0.125f));
      second.leftPan = _mm_sub_ps(_mm_set1_ps(2.0f), second.pan);
    }
  }

  // The records and readouts of the lanes in lanes take the cutoffs c,
  // resonances r and what was made of them: what Filter::KeepLadder writes,
  // turned from lanes into each filter's rows (a lane's values picked one
  // by one took some forty operations per lane).
  QUAD_INLINE void KeepLanes(int lanes, __m128 c, __m128 r, const Coefficients4& made) {
    // Rows of a filter: its Ladder record (four doubles, see LoadLadders),
    // its readouts k, p, the resonance's scale and the feedback, and its
    // cutoff coefficient and resonance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(Ladder, k) == 0);
    static_assert(offsetof(Filter, ladderP_) == offsetof(Filter, ladderK_) + 8 &&
                  offsetof(Filter, resonanceScale_) == offsetof(Filter, ladderK_) + 16 &&
                  offsetof(Filter, feedback_) == offsetof(Filter, ladderK_) + 24);
    static_assert(offsetof(Filter, resonance_) == offsetof(Filter, cutoffCoefficient_) + 4);
#pragma GCC diagnostic pop
    // Each lane's cutoff and resonance side by side: the record's last
    // eight bytes, and (with fc) the readouts' first.
    const __m256 cutoffResonance = _mm256_set_m128(_mm_unpackhi_ps(c, r), _mm_unpacklo_ps(c, r));
    __m256d record[4] = {made.made.k, made.made.p, made.made.r, _mm256_castps_pd(cutoffResonance)};
    Transpose4(record[0], record[1], record[2], record[3]);
    __m256d readout[4] = {made.made.k, made.made.p, made.made.scale, made.made.r};
    Transpose4(readout[0], readout[1], readout[2], readout[3]);
    const __m128 fcLow = _mm_unpacklo_ps(made.fc, r);
    const __m128 fcHigh = _mm_unpackhi_ps(made.fc, r);
    const __m128 fcResonance[4] = {fcLow, _mm_movehl_ps(fcLow, fcLow), fcHigh, _mm_movehl_ps(fcHigh, fcHigh)};
    for (int32_t j = 0; j < 4; ++j) {
      if (!(lanes & (1 << j))) continue;
      _mm256_storeu_pd(&f[j]->ladder_.k, record[j]);
      _mm256_storeu_pd(&f[j]->ladderK_, readout[j]);
      _mm_storel_pi(reinterpret_cast<__m64*>(&f[j]->cutoffCoefficient_), fcResonance[j]);
    }
  }

  // A whole step's inputs from start.
  QUAD_INLINE void Load8(int32_t start) {
    __m256 v[4];
    for (int32_t j = 0; j < 4; ++j) v[j] = ClampSample8(_mm256_loadu_ps(in[j] + start));
    Transpose4x4Halves(v);
    for (int32_t k = 0; k < 4; ++k) {
      x4[k] = _mm256_castps256_ps128(v[k]);
      x4[k + 4] = _mm256_extractf128_ps(v[k], 1);
    }
  }
  // The first n (below a step) from start.
  QUAD_INLINE void LoadFew(int32_t start, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      x4[i] = _mm256_castps256_ps128(ClampSample8(
          _mm256_castps128_ps256(_mm_set_ps(in[3][start + i], in[2][start + i], in[1][start + i], in[0][start + i]))));
  }

  // One frame of the four lanes.
  template <bool kFewOperations>
  QUAD_INLINE void Tick(int32_t i) {
    const V raw = _mm256_cvtps_pd(x4[i]);
    if constexpr (kFused)
      s.template TickFused<kFewOperations>(raw, q);
    else
      s.template Tick<kFewOperations>(raw * _mm256_set1_pd(0.125), q);
    // Chosen, then narrowed: one conversion rather than two.
    heard[i] = _mm256_cvtpd_ps(_mm256_blendv_pd(s.y3, s.y1, twoPoles));
  }

  // Lane after lane, as the filters alone add them into a bus the voices
  // share (a bus's left and right are apart).
  // Shared, the first filters' buses are apart from the second's (Alike's
  // pairs all write where the first does), so each bus still takes its
  // lanes in voice order.
  QUAD_INLINE void Put8(int32_t start) {
    __m256 l[4], r[4];
    PanStep8(heard, gain, increment, leftPan, pan, l, r);
    PutStep8<Out>(outLeft, start, l);
    PutStep8<Out>(outRight, start, r);
    if constexpr (kShared) {
      PanStep8(heard, second.gain, second.increment, second.leftPan, second.pan, l, r);
      PutStep8<Out>(second.outLeft, start, l);
      PutStep8<Out>(second.outRight, start, r);
    }
  }
  QUAD_INLINE void PutFew(int32_t start, int32_t n) {
    PanFew(heard, n, gain, increment, leftPan, pan, left, right);
    if constexpr (kShared)
      PanFew(heard, n, second.gain, second.increment, second.leftPan, second.pan, second.left, second.right);
    for (int32_t j = 0; j < 4; ++j) {
      float* l = outLeft[j] + start;
      float* rr = outRight[j] + start;
      for (int32_t i = 0; i < n; ++i) {
        Out::Put(l, left[i][j]);
        Out::Put(rr, right[i][j]);
      }
    }
    if constexpr (kShared) {
      for (int32_t j = 0; j < 4; ++j) {
        float* l = second.outLeft[j] + start;
        float* rr = second.outRight[j] + start;
        for (int32_t i = 0; i < n; ++i) {
          Out::Put(l, second.left[i][j]);
          Out::Put(rr, second.right[i][j]);
        }
      }
    }
  }

  // SettleLadder of the four lanes at once, and their state back into the
  // filters.
  QUAD_INLINE void End() {
    if (moved.lanes != 0)
      KeepLanes(moved.lanes, loadedCutoff, loadedResonance, Coefficients4{{q.k, q.p, q.r, moved.scale}, moved.fc});
    // Denormals flushed, a lane that turned non-finite cleared (a ladder
    // has no delay lines to clear). Member by member: a list of pointers to
    // the lanes' memory would keep all of it on the stack through the loop.
    const __m256d finiteY = _mm256_and_pd(_mm256_and_pd(SettleLanes(s.y0), SettleLanes(s.y1)),
                                          _mm256_and_pd(SettleLanes(s.y2), SettleLanes(s.y3)));
    const int finite = _mm256_movemask_pd(_mm256_and_pd(finiteY, _mm256_and_pd(SettleLanes(s.e), SettleLanes(s.dc))));
    // Gain 0, pan 0, gain 1, pan 1, then lanes 2 and 3 so.
    const __m128 gainPanBackLow = _mm_unpacklo_ps(gain, pan);
    const __m128 gainPanBackHigh = _mm_unpackhi_ps(gain, pan);
    _mm_storel_pi(reinterpret_cast<__m64*>(&f[0]->gain_), gainPanBackLow);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&f[1]->gain_), gainPanBackLow);
    _mm_storel_pi(reinterpret_cast<__m64*>(&f[2]->gain_), gainPanBackHigh);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&f[3]->gain_), gainPanBackHigh);
    // The lanes' memory back into their records, turned as it was read.
    {
      __m256d y[4] = {s.y0, s.y1, s.y2, s.y3};
      Transpose4(y[0], y[1], y[2], y[3]);
      const __m256d low = _mm256_unpacklo_pd(s.e, s.dc);
      const __m256d high = _mm256_unpackhi_pd(s.e, s.dc);
      const __m128d ed[4] = {_mm256_castpd256_pd128(low), _mm256_castpd256_pd128(high), _mm256_extractf128_pd(low, 1),
                             _mm256_extractf128_pd(high, 1)};
      for (int32_t j = 0; j < 4; ++j) {
        _mm256_storeu_pd(f[j]->left_.y, y[j]);
        _mm_storeu_pd(&f[j]->left_.e, ed[j]);
      }
    }
    if (finite != 15) {
      for (int32_t j = 0; j < 4; ++j) {
        if (!(finite & (1 << j))) {
          f[j]->ClearFilter();
          if constexpr (kShared) second.filter[j]->ClearFilter();
        }
      }
    }
    if constexpr (kShared) {
      alignas(16) float secondGains[4], secondPans[4];
      _mm_store_ps(secondGains, second.gain);
      _mm_store_ps(secondPans, second.pan);
      for (int32_t j = 0; j < 4; ++j) {
        second.filter[j]->gain_ = secondGains[j];
        second.filter[j]->panState_ = secondPans[j];
        ShareLadder(*f[j], *second.filter[j]);
      }
    }
  }
};

template <class Out, int32_t kGroups, bool kFused>
QUAD_INLINE void LadderLanes_c::RenderLadderLanes(const Pairs& lanes, int32_t frames) {
  // kGroups 0: one group of four shared lanes (QuadGroup's kShared).
  static_assert(kGroups == 0 || kGroups == 1 || kGroups == 2);
  constexpr bool kShared = kGroups == 0;
  // One group waits on its loop; two are bound by their operations.
  constexpr bool kFewOperations = kGroups == 2;
  // Named groups rather than an array of them, so that each one's state
  // stays in registers (or its own slots) through the loop.
  QuadGroup<Out, kShared, kFused> g0;
  QuadGroup<Out, kShared, kFused> g1;
  g0.Begin(lanes, 0);
  if constexpr (kGroups == 2) g1.Begin(lanes, 1);
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    g0.Step(step);
    if constexpr (kGroups == 2) g1.Step(step);
    const int32_t n = std::min(frames - start, kStepFrames);
    if (n == kStepFrames) {
      g0.Load8(start);
      if constexpr (kGroups == 2) g1.Load8(start);
        // A whole step in straight code: no count to keep per frame. The two
        // groups' frames alternate, so that their chains overlap.
#pragma GCC unroll 8
      for (int32_t i = 0; i < kStepFrames; ++i) {
        g0.template Tick<kFewOperations>(i);
        if constexpr (kGroups == 2) g1.template Tick<kFewOperations>(i);
      }
      // The groups' lanes in lane order, as the voices add into buses
      // they share.
      g0.Put8(start);
      if constexpr (kGroups == 2) g1.Put8(start);
    } else {
      g0.LoadFew(start, n);
      if constexpr (kGroups == 2) g1.LoadFew(start, n);
      for (int32_t i = 0; i < n; ++i) {
        g0.template Tick<kFewOperations>(i);
        if constexpr (kGroups == 2) g1.template Tick<kFewOperations>(i);
      }
      g0.PutFew(start, n);
      if constexpr (kGroups == 2) g1.PutFew(start, n);
    }
  }
  g0.End();
  if constexpr (kGroups == 2) g1.End();
  EndWrites(lanes, kShared ? 8 : 4 * kGroups);
}

template <class Out, int32_t kGroups>
__attribute__((target("avx"))) void LadderLanes_c::RenderLadderLanesAvx(const Pairs& lanes, int32_t frames) {
  RenderLadderLanes<Out, kGroups, false>(lanes, frames);
}

template <class Out, int32_t kGroups>
__attribute__((target("avx2,fma"))) void LadderLanes_c::RenderLadderLanesFma(const Pairs& lanes, int32_t frames) {
  RenderLadderLanes<Out, kGroups, true>(lanes, frames);
}

template <class Out, int32_t kGroups>
void LadderLanes_c::RenderLadderLanesOn(const Pairs& lanes, int32_t frames) {
  if (FusedLanes())
    RenderLadderLanesFma<Out, kGroups>(lanes, frames);
  else
    RenderLadderLanesAvx<Out, kGroups>(lanes, frames);
}

std::atomic<bool> LadderLanes_c::fusedLanes_{variator::ProcessorHasAvx2Fma()};

void LadderLanes_c::UseFusedLanes(bool fused) {
  fusedLanes_.store(fused && variator::ProcessorHasAvx2Fma(), std::memory_order_relaxed);
}

#undef QUAD_INLINE

void LadderLanes_c::EndWrites(const Pairs& lanes, int32_t count) {
  // A write into a bus that a later lane writes too (the buses all voices
  // add into) ends with the later one's: all were begun in place, and a
  // second end of the same state changes nothing. The usual end, every
  // pair writing where the last one does, in line with no call: those
  // writes were begun in place (BeginDirectStereoWrite: a usable bus, so a
  // valid one, no scratch) and nothing wrote these buses since, so both
  // take the in-line end.
  InBuffer2_c* const outA = lanes.filter[count - 2]->patchLinkA_;
  InBuffer2_c* const outB = lanes.filter[count - 1]->patchLinkA_;
  bool shared = true;
  for (int32_t j = 0; j < count - 2; j += 2)
    shared = shared && lanes.filter[j]->patchLinkA_ == outA && lanes.filter[j + 1]->patchLinkA_ == outB;
  if (shared) [[likely]] {
    outA->EndWriteBegunInPlace();
    outB->EndWriteBegunInPlace();
    return;
  }
  EndWritesApart(lanes, count);
}

__attribute__((noinline)) void LadderLanes_c::EndWritesApart(const Pairs& lanes, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    InBuffer2_c* const out = lanes.filter[j]->patchLinkA_;
    bool later = false;
    for (int32_t k = j + 1; k < count; ++k) later = later || lanes.filter[k]->patchLinkA_ == out;
    if (!later) out->EndStereoWrite();
  }
}

template void LadderLanes_c::RenderLadderLanesOn<variator::MixOut, 0>(const Pairs&, int32_t);
template void LadderLanes_c::RenderLadderLanesOn<variator::StoreOut, 0>(const Pairs&, int32_t);
template void LadderLanes_c::RenderLadderLanesOn<variator::MixOut, 1>(const Pairs&, int32_t);
template void LadderLanes_c::RenderLadderLanesOn<variator::StoreOut, 1>(const Pairs&, int32_t);
template void LadderLanes_c::RenderLadderLanesOn<variator::MixOut, 2>(const Pairs&, int32_t);
template void LadderLanes_c::RenderLadderLanesOn<variator::StoreOut, 2>(const Pairs&, int32_t);
