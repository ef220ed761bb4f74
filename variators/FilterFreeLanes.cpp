// The alltype filters' four-lane loop's side: what a walker reads and does
// of the filters it hands over, the steps' coefficients four lanes wide,
// and the lanes joined and parted around the loop.

#include "variators/FilterFreeLanes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/os/Assert.h"
#include "variators/AvxVectors.h"
#include "variators/FilterFreeStep.h"
#include "variators/SampleVectors.h"

namespace {

// The steps' vectors of kLanes lanes: floats and the doubles the cutoff's
// polynomial and smoothing take. Eight lanes are two fours, each operation
// done on both in turn (the steps' chains then interleave).
template <int32_t kLanes>
struct StepVectors {
  typedef float F __attribute__((vector_size(4 * kLanes)));
  typedef int32_t I __attribute__((vector_size(4 * kLanes)));
  typedef double D __attribute__((vector_size(8 * kLanes)));
};

// The steps' streams and the state they carry from block to block, lane by
// lane.
template <int32_t kLanes>
struct StepLanes {
  const float* cutoff[kLanes];
  const float* resonance[kLanes];
  const float* gain[kLanes];
  const float* pan[kLanes];
  const float* type[kLanes];
  float d[kLanes];
  float panState[kLanes];
  float scale[kLanes];
  float morph[kLanes];
  float q[kLanes];
};

template <class F>
__attribute__((target("avx"), always_inline)) inline F Splat(float x) {
  F v;
  for (int32_t n = 0; n < static_cast<int32_t>(sizeof(F) / sizeof(float)); ++n) v[n] = x;
  return v;
}

// The steps' streams side by side, table[stream][step][lane]: read four
// steps of four lanes at once and turned about, where lane by lane each
// step's value of each lane would cost a load and an insert, and its
// stream's pointer a reload (the steps' stores could alias it).
template <int32_t kLanes>
struct StreamTable {
  enum Stream : int32_t { kCutoff, kResonance, kGain, kPan, kType };
  alignas(32) float value[FilterFreeLanes_c::kStreams][FilterFreeLanes_c::kSteps][kLanes];
};

template <int32_t kLanes>
void StreamsSideBySide(const StepLanes<kLanes>& lanes, int32_t steps, StreamTable<kLanes>& table) {
  // In the order of StreamTable::Stream.
  const float* const* const streams[FilterFreeLanes_c::kStreams] = {lanes.cutoff, lanes.resonance, lanes.gain,
                                                                    lanes.pan, lanes.type};
  for (int32_t s = 0; s < FilterFreeLanes_c::kStreams; ++s) {
    const float* const* const stream = streams[s];
    float(*const to)[kLanes] = table.value[s];
    int32_t step = 0;
    for (; step + 4 <= steps; step += 4) {
      for (int32_t k = 0; k < kLanes; k += 4) {
        __m128 a = _mm_loadu_ps(stream[k] + step);
        __m128 b = _mm_loadu_ps(stream[k + 1] + step);
        __m128 c = _mm_loadu_ps(stream[k + 2] + step);
        __m128 d = _mm_loadu_ps(stream[k + 3] + step);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(to[step] + k, a);
        _mm_store_ps(to[step + 1] + k, b);
        _mm_store_ps(to[step + 2] + k, c);
        _mm_store_ps(to[step + 3] + k, d);
      }
    }
    for (; step < steps; ++step)
      for (int32_t n = 0; n < kLanes; ++n) to[step][n] = stream[n][step];
  }
}

template <class F>
__attribute__((target("avx"), always_inline)) inline F FromLanes(const float* lanes) {
  F v;
  __builtin_memcpy(&v, lanes, sizeof(F));
  return v;
}

template <class F, int32_t kLanes>
__attribute__((target("avx"), always_inline)) inline F StepOf(const StreamTable<kLanes>& table,
                                                              typename StreamTable<kLanes>::Stream s, int32_t step) {
  return FromLanes<F>(table.value[s][step]);
}

// Lanes 4 k .. 4 k + 3 of v into to (four floats).
template <class V>
__attribute__((target("avx"), always_inline)) inline void StoreFour(const V& v, int32_t k, void* to) {
  constexpr size_t kFour = 4 * sizeof(v[0]);
  __builtin_memcpy(to, reinterpret_cast<const char*>(&v) + k * kFour, kFour);
}

// a > b ? a : b and a < b ? a : b lane by lane, in the one instruction
// that is defined so (the compiler writes the choice as a comparison and a
// blend).
template <class F>
__attribute__((target("avx"), always_inline)) inline F MaxLanes(F a, F b) {
  if constexpr (sizeof(F) == sizeof(__m256))
    return reinterpret_cast<F>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
  else
    return reinterpret_cast<F>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
template <class F>
__attribute__((target("avx"), always_inline)) inline F MinLanes(F a, F b) {
  if constexpr (sizeof(F) == sizeof(__m256))
    return reinterpret_cast<F>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
  else
    return reinterpret_cast<F>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}

// dsp::ClampFinite lane by lane in few operations: max (lo, x) is x unless
// lo > x and min (hi, v) is v unless hi < v (each keeps a signed zero and
// passes a lane that is not a number on), which then takes ifNan.
template <class F>
__attribute__((target("avx"), always_inline)) inline F ClampLanes(F x, float lo, float hi, float ifNan) {
  const F held = MinLanes(Splat<F>(hi), MaxLanes(Splat<F>(lo), x));
  return x != x ? Splat<F>(ifNan) : held;
}

// FilterFree_c::UpdateMorph lane by lane: the morph positions after one
// step toward type.
template <class F, class I>
__attribute__((target("avx"), always_inline)) inline F MorphLanes(F p, F type) {
  const F one = Splat<F>(1.0f);
  const F three = Splat<F>(3.0f);
  const F four = Splat<F>(4.0f);
  const F t = ClampLanes(type, -5.0f, 5.0f, 5.0f);
  const F x = t * Splat<F>(2.0f) + Splat<F>(10.0f);
  const F whole = __builtin_convertvector(__builtin_convertvector(x * Splat<F>(0.25f), I), F);
  const F b = x - four * whole;
  // The short way across the join: b or p a turn further on.
  const I bTurned = (b < one) & (p > three);
  const I pTurned = (b > three) & (p < one);
  const F to = bTurned ? b + four : b;
  const F from = pTurned ? p + four : p;
  F q = to * Splat<F>(0.01f) + from * Splat<F>(0.99f);
  q = q >= four ? q - four : q;
  const I onCircle = (q >= Splat<F>(0.0f)) & (q < four);
  return onCircle ? q : b;
}

// FilterFree_c::UpdateWeights lane by lane (p is on the circle): the
// weights of the quarter p is in, the others zero.
template <class F>
struct WeightVectors {
  F low, band, high, reject;
};
template <class F>
__attribute__((target("avx"), always_inline)) inline WeightVectors<F> WeightLanes(F p) {
  const F zero = Splat<F>(0.0f);
  const auto below1 = p < Splat<F>(1.0f);
  const auto below2 = p < Splat<F>(2.0f);
  const auto below3 = p < Splat<F>(3.0f);
  // Each weight rises from a corner (p - corner) or falls to one
  // (corner - p).
  WeightVectors<F> w;
  w.low = below1 ? Splat<F>(1.0f) - p : below3 ? zero : p - Splat<F>(3.0f);
  w.band = below1 ? p : below2 ? Splat<F>(2.0f) - p : zero;
  w.high = below1 ? zero : below2 ? p - Splat<F>(1.0f) : below3 ? Splat<F>(3.0f) - p : zero;
  w.reject = below2 ? zero : below3 ? p - Splat<F>(2.0f) : Splat<F>(4.0f) - p;
  return w;
}

// The steps of kLanes filters from their streams and state: FilterFree_c's
// UpdateStep lane by lane, operation for operation; lanes 4 k .. go to
// steps[k].
template <int32_t kLanes>
__attribute__((target("avx"))) void QuadSteps(StepLanes<kLanes>& lanes, int32_t frames,
                                              FilterFreeLanes_c::QuadStep* const* steps) {
  using F = typename StepVectors<kLanes>::F;
  using I = typename StepVectors<kLanes>::I;
  using D = typename StepVectors<kLanes>::D;
  constexpr int32_t kQuads = kLanes / 4;
  using Table = StreamTable<kLanes>;
  Table table;
  StreamsSideBySide(lanes, (frames + FilterFree_c::kStepFrames - 1) / FilterFree_c::kStepFrames, table);
  const F two = Splat<F>(2.0f);
  F d = FromLanes<F>(lanes.d);
  F pan = FromLanes<F>(lanes.panState);
  const F scale = FromLanes<F>(lanes.scale);
  F morph = FromLanes<F>(lanes.morph);
  F q = Splat<F>(0.0f);
  for (int32_t start = 0, step = 0; start < frames; start += FilterFree_c::kStepFrames, ++step) {
    // CutoffTarget: the cubic in double, its fourth power, the scale.
    const F c = ClampLanes(StepOf<F>(table, Table::kCutoff, step), 0.0f, 1.0f, 1.0f);
    const D e = __builtin_convertvector(c * Splat<F>(10.0f) - Splat<F>(5.0f), D);
    D g = 0.00082312050791077 * e + 0.0157739370387826;
    g = g * e + 0.174502948013078;
    g = g * e + 1.0;
    const D power = g * g * g * g * 0.03125;
    const F target = __builtin_convertvector(power, F) * scale;
    // d = target 0.1 + d 0.9 in double; f = (2 - d) d.
    d = __builtin_convertvector(__builtin_convertvector(target, D) * 0.1 + __builtin_convertvector(d, D) * 0.9, F);
    const D f = __builtin_convertvector((two - d) * d, D);
    const F h = ClampLanes(StepOf<F>(table, Table::kResonance, step) * Splat<F>(0.9f), 0.0f, 0.9f, 0.9f);
    q = (two - h) * h;
    // variator::SmoothPan.
    const F moved = (StepOf<F>(table, Table::kPan, step) + Splat<F>(1.0f)) * Splat<F>(0.25f) + pan * Splat<F>(0.75f);
    pan = ClampLanes(moved, 0.00001f, 1.99999f, 0.00001f);
    // variator::StreamGain.
    const F gain =
        ClampLanes(StepOf<F>(table, Table::kGain, step), -variator::kStreamGainLimit, variator::kStreamGainLimit, 0.0f);
    morph = MorphLanes<F, I>(morph, StepOf<F>(table, Table::kType, step));
    const WeightVectors<F> w = WeightLanes(morph);
    for (int32_t k = 0; k < kQuads; ++k) {
      FilterFreeLanes_c::QuadStep& s = steps[k][step];
      StoreFour(f, k, s.f);
      StoreFour(q, k, s.q);
      StoreFour(pan, k, s.pan);
      StoreFour(gain, k, s.gain);
      StoreFour(w.low, k, s.wLow);
      StoreFour(w.high, k, s.wHigh);
      StoreFour(w.band, k, s.wBand);
      StoreFour(w.reject, k, s.wReject);
    }
  }
  __builtin_memcpy(lanes.d, &d, sizeof(F));
  __builtin_memcpy(lanes.panState, &pan, sizeof(F));
  __builtin_memcpy(lanes.morph, &morph, sizeof(F));
  __builtin_memcpy(lanes.q, &q, sizeof(F));
}

// The steps of kQuads fours of filters f into steps[k] and the state the
// last step leaves, as UpdateStep leaves it.
template <int32_t kQuads, class Filter, class Fill, class Leave>
void StepsOfFours(Filter* const* f, int32_t frames, FilterFreeLanes_c::QuadStep* const* steps, Fill fill, Leave leave) {
  StepLanes<4 * kQuads> lanes;
  for (int32_t n = 0; n < 4 * kQuads; ++n) fill(*f[n], lanes, n);
  QuadSteps<4 * kQuads>(lanes, frames, steps);
  const int32_t last = (frames - 1) / FilterFree_c::kStepFrames;
  for (int32_t n = 0; n < 4 * kQuads; ++n) leave(*f[n], lanes, n, steps[n / 4][last]);
}

}  // namespace

std::atomic<bool> FilterFreeLanes_c::quadLoop_{variator::ProcessorHasAvx()};
std::atomic<bool> FilterFreeLanes_c::fusedLoop_{variator::ProcessorHasAvx2Fma()};

void FilterFreeLanes_c::UseTwoLanesOnly(bool only) {
  quadLoop_.store(variator::ProcessorHasAvx() && !only, std::memory_order_relaxed);
}

void FilterFreeLanes_c::UseFusedProducts(bool use) {
  fusedLoop_.store(variator::ProcessorHasAvx2Fma() && use, std::memory_order_relaxed);
}

FilterFreeLanes_c::PairStart FilterFreeLanes_c::BeginPair(Filter& a, Filter& b, int32_t& frames, PairIo& io) {
  const PairStart start = Filter::BeginPair(a, b, frames, io);
  if (start == PairStart::kBegun) {
    a.StartFromStreams();
    b.StartFromStreams();
  }
  return start;
}

bool FilterFreeLanes_c::JoinsPair(const Filter& a, const Filter& b, const Filter& c, const Filter& d) {
  // The four lanes read a's and b's inputs frame by frame while c and d add
  // into their outputs: an input that is one of those outputs would be
  // read before c's or d's frame reached it. The same filter twice (a
  // second piece before a flush) waits for the flush too.
  const bool apart = a.busA_ != c.patchLinkA_ && a.busA_ != d.patchLinkA_ && b.busA_ != c.patchLinkA_ &&
                     b.busA_ != d.patchLinkA_ && &a != &c && &a != &d && &b != &c && &b != &d;
  return apart && a.slope24_ == c.slope24_;
}

void FilterFreeLanes_c::CopyStreams(const Filter& f, int32_t steps, float (*copy)[kSteps]) {
  const float* const streams[kStreams] = {f.cutoffStream_, f.resonanceStream_, f.gainStream_, f.panStream_,
                                          f.typeStream_};
  for (int32_t s = 0; s < kStreams; ++s) std::copy_n(streams[s], steps, copy[s]);
}

void FilterFreeLanes_c::ExchangeStreams(Filter& f, const float* (&streams)[kStreams]) {
  const float** const own[kStreams] = {&f.cutoffStream_, &f.resonanceStream_, &f.gainStream_, &f.panStream_,
                                       &f.typeStream_};
  for (int32_t s = 0; s < kStreams; ++s) std::swap(*own[s], streams[s]);
}

void FilterFreeLanes_c::StepsOf(Filter* const* f, int32_t quads, int32_t frames, QuadStep* const* steps) {
  // The streams are read through copies of their pointers: the steps'
  // stores could otherwise alias them, and each step would reload them.
  const auto fill = [](const Filter& filter, auto& lanes, int32_t n) {
    lanes.cutoff[n] = filter.cutoffStream_;
    lanes.resonance[n] = filter.resonanceStream_;
    lanes.gain[n] = filter.gainStream_;
    lanes.pan[n] = filter.panStream_;
    lanes.type[n] = filter.typeStream_;
    lanes.d[n] = filter.d_;
    lanes.panState[n] = filter.panState_;
    lanes.scale[n] = filter.cutoffScale_;
    lanes.morph[n] = filter.morph_;
  };
  const auto leave = [](Filter& filter, const auto& lanes, int32_t n, const QuadStep& last) {
    const int32_t lane = n % 4;
    filter.d_ = lanes.d[n];
    filter.panState_ = lanes.panState[n];
    filter.q_ = lanes.q[n];
    filter.f_ = last.f[lane];
    filter.morph_ = lanes.morph[n];
    filter.wLow_ = last.wLow[lane];
    filter.wHigh_ = last.wHigh[lane];
    filter.wBand_ = last.wBand[lane];
    filter.wReject_ = last.wReject[lane];
  };
  DRAVO_ASSERT(quads == 1 || quads == 2);
  if (quads == 2)
    StepsOfFours<2>(f, frames, steps, fill, leave);
  else
    StepsOfFours<1>(f, frames, steps, fill, leave);
}

template <int32_t kQuads>
void FilterFreeLanes_c::RenderFours(Filter* const* f, int32_t frames, const float* const* in, float* const (*out)[2],
                                    const QuadStep* const* steps, QuadFrames* lanes) {
  for (int32_t k = 0; k < kQuads; ++k) variator::JoinClampedLanes(in + 4 * k, frames, lanes[k].in);
  const bool fused = FusedProducts();
  if (f[0]->slope24_) {
    if (fused)
      QuadKernelFused<true, kQuads>(f, frames, lanes, steps, out);
    else
      QuadKernel<true, kQuads>(f, frames, lanes, steps, out);
  } else if (fused) {
    QuadKernelFused<false, kQuads>(f, frames, lanes, steps, out);
  } else {
    QuadKernel<false, kQuads>(f, frames, lanes, steps, out);
  }
  // In the order the voices began them.
  for (int32_t n = 0; n < 4 * kQuads; ++n) {
    f[n]->patchLinkA_->EndStereoWrite();
    f[n]->SettleState();
  }
}

void FilterFreeLanes_c::RenderQuad(Filter* const (&f)[4], int32_t frames, const float* const (&in)[4],
                                   float* const (&out)[4][2], const QuadStep* steps, QuadFrames& lanes) {
  const QuadStep* const quadSteps[1] = {steps};
  RenderFours<1>(f, frames, in, out, quadSteps, &lanes);
}

void FilterFreeLanes_c::RenderOctet(Filter* const (&f)[8], int32_t frames, const float* const (&in)[8],
                                    float* const (&out)[8][2], const QuadStep* const (&steps)[2],
                                    QuadFrames (&lanes)[2]) {
  RenderFours<2>(f, frames, in, out, steps, lanes);
}
