// The alltype filters' four-lane loop's side: what a walker reads and does
// of the filters it hands over, the steps' coefficients four lanes wide,
// and the lanes joined and parted around the loop.

#include "variators/FilterFreeLanes.h"

#include <emmintrin.h>

#include <algorithm>
#include <utility>

#include "variators/AvxVectors.h"
#include "variators/FilterFreeStep.h"
#include "variators/SampleVectors.h"

namespace {

// Frames of four lanes added into lane n's output out[n][channel], lane
// after lane: two voices' filters may add into the same bus, and each
// sample then takes their outputs in the voices' order.
void AddLanes(const float (*lanes)[4], int32_t frames, float* const (&out)[4][2], int32_t channel) {
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    __m128 v[4] = {_mm_load_ps(lanes[i]), _mm_load_ps(lanes[i + 1]), _mm_load_ps(lanes[i + 2]),
                   _mm_load_ps(lanes[i + 3])};
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    for (int32_t n = 0; n < 4; ++n) {
      float* const o = out[n][channel] + i;
      _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), v[n]));
    }
  }
  for (; i < frames; ++i)
    for (int32_t n = 0; n < 4; ++n) out[n][channel][i] += lanes[i][n];
}

// What the steps leave for the next block, lane by lane.
struct QuadLoopState {
  __m128 d, pan, morph, q;
};

using Streams = const float* const (&)[4];

__attribute__((target("avx"), always_inline)) inline __m128 StreamLanes(Streams stream, int32_t step) {
  return _mm_setr_ps(stream[0][step], stream[1][step], stream[2][step], stream[3][step]);
}

// dsp::ClampFinite four lanes wide in few operations: max (lo, x) is x
// unless lo > x and min (hi, v) is v unless hi < v (each keeps a signed zero
// and passes a lane that is not a number on), which then takes ifNan.
__attribute__((target("avx"), always_inline)) inline __m128 ClampLanes(__m128 x, float lo, float hi, float ifNan) {
  const __m128 held = _mm_min_ps(_mm_set1_ps(hi), _mm_max_ps(_mm_set1_ps(lo), x));
  return _mm_blendv_ps(held, _mm_set1_ps(ifNan), _mm_cmpunord_ps(x, x));
}

// FilterFree_c::UpdateMorph four lanes wide: the morph positions after one
// step toward type.
__attribute__((target("avx"), always_inline)) inline __m128 MorphLanes(__m128 p, __m128 type) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 three = _mm_set1_ps(3.0f);
  const __m128 four = _mm_set1_ps(4.0f);
  const __m128 t = ClampLanes(type, -5.0f, 5.0f, 5.0f);
  const __m128 x = _mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(2.0f)), _mm_set1_ps(10.0f));
  const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(0.25f))));
  const __m128 b = _mm_sub_ps(x, _mm_mul_ps(four, whole));
  // The short way across the join: b or p a turn further on.
  const __m128 bTurned = _mm_and_ps(_mm_cmplt_ps(b, one), _mm_cmpgt_ps(p, three));
  const __m128 pTurned = _mm_and_ps(_mm_cmpgt_ps(b, three), _mm_cmplt_ps(p, one));
  const __m128 to = _mm_blendv_ps(b, _mm_add_ps(b, four), bTurned);
  const __m128 from = _mm_blendv_ps(p, _mm_add_ps(p, four), pTurned);
  __m128 q = _mm_add_ps(_mm_mul_ps(to, _mm_set1_ps(0.01f)), _mm_mul_ps(from, _mm_set1_ps(0.99f)));
  q = _mm_blendv_ps(q, _mm_sub_ps(q, four), _mm_cmpge_ps(q, four));
  const __m128 onCircle = _mm_and_ps(_mm_cmpge_ps(q, _mm_setzero_ps()), _mm_cmplt_ps(q, four));
  return _mm_blendv_ps(b, q, onCircle);
}

// FilterFree_c::UpdateWeights four lanes wide, into the step's weights.
__attribute__((target("avx"), always_inline)) inline void WeightLanes(__m128 p, FilterFreeLanes_c::QuadStep& s) {
  const __m128 below1 = _mm_cmplt_ps(p, _mm_set1_ps(1.0f));
  const __m128 below2 = _mm_cmplt_ps(p, _mm_set1_ps(2.0f));
  const __m128 below3 = _mm_cmplt_ps(p, _mm_set1_ps(3.0f));
  // The quarter of the circle p is in (p is on the circle).
  const __m128 q0 = below1;
  const __m128 q1 = _mm_andnot_ps(below1, below2);
  const __m128 q2 = _mm_andnot_ps(below2, below3);
  const auto rise = [&](float from) { return _mm_sub_ps(p, _mm_set1_ps(from)); };
  const auto fall = [&](float to) { return _mm_sub_ps(_mm_set1_ps(to), p); };
  _mm_store_ps(s.wLow, _mm_or_ps(_mm_and_ps(q0, fall(1.0f)), _mm_andnot_ps(below3, rise(3.0f))));
  _mm_store_ps(s.wBand, _mm_or_ps(_mm_and_ps(q0, p), _mm_and_ps(q1, fall(2.0f))));
  _mm_store_ps(s.wHigh, _mm_or_ps(_mm_and_ps(q1, rise(1.0f)), _mm_and_ps(q2, fall(3.0f))));
  _mm_store_ps(s.wReject, _mm_or_ps(_mm_and_ps(q2, rise(2.0f)), _mm_andnot_ps(below3, fall(4.0f))));
}

// The steps of four filters from their streams and state: FilterFree_c's
// UpdateStep four lanes wide, operation for operation.
__attribute__((target("avx"))) QuadLoopState QuadSteps(Streams cutoff, Streams resonance, Streams gain,
                                                        Streams panStream, Streams type, __m128 d, __m128 pan,
                                                        __m128 scale, __m128 morph, int32_t frames,
                                                        FilterFreeLanes_c::QuadStep* steps) {
  const __m128 two = _mm_set1_ps(2.0f);
  __m128 q = _mm_setzero_ps();
  for (int32_t start = 0, step = 0; start < frames; start += FilterFree_c::kStepFrames, ++step) {
    FilterFreeLanes_c::QuadStep& s = steps[step];
    // CutoffTarget: the cubic in double, its fourth power, the scale.
    const __m128 c = ClampLanes(StreamLanes(cutoff, step), 0.0f, 1.0f, 1.0f);
    const __m256d e = _mm256_cvtps_pd(_mm_sub_ps(_mm_mul_ps(c, _mm_set1_ps(10.0f)), _mm_set1_ps(5.0f)));
    __m256d g = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.00082312050791077), e),
                              _mm256_set1_pd(0.0157739370387826));
    g = _mm256_add_pd(_mm256_mul_pd(g, e), _mm256_set1_pd(0.174502948013078));
    g = _mm256_add_pd(_mm256_mul_pd(g, e), _mm256_set1_pd(1.0));
    const __m256d power =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(g, g), g), g), _mm256_set1_pd(0.03125));
    const __m128 target = _mm_mul_ps(_mm256_cvtpd_ps(power), scale);
    // d = target 0.1 + d 0.9 in double; f = (2 - d) d.
    d = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(target), _mm256_set1_pd(0.1)),
                                      _mm256_mul_pd(_mm256_cvtps_pd(d), _mm256_set1_pd(0.9))));
    _mm256_store_pd(s.f, _mm256_cvtps_pd(_mm_mul_ps(_mm_sub_ps(two, d), d)));
    const __m128 h = ClampLanes(_mm_mul_ps(StreamLanes(resonance, step), _mm_set1_ps(0.9f)), 0.0f,
                                            0.9f, 0.9f);
    q = _mm_mul_ps(_mm_sub_ps(two, h), h);
    _mm_store_ps(s.q, q);
    // variator::SmoothPan.
    const __m128 moved = _mm_add_ps(_mm_mul_ps(_mm_add_ps(StreamLanes(panStream, step), _mm_set1_ps(1.0f)),
                                               _mm_set1_ps(0.25f)),
                                    _mm_mul_ps(pan, _mm_set1_ps(0.75f)));
    pan = ClampLanes(moved, 0.00001f, 1.99999f, 0.00001f);
    _mm_store_ps(s.pan, pan);
    // variator::StreamGain.
    _mm_store_ps(s.gain, ClampLanes(StreamLanes(gain, step), -variator::kStreamGainLimit,
                                                variator::kStreamGainLimit, 0.0f));
    morph = MorphLanes(morph, StreamLanes(type, step));
    WeightLanes(morph, s);
  }
  return {d, pan, morph, q};
}

}  // namespace

std::atomic<bool> FilterFreeLanes_c::quadLoop_{variator::ProcessorHasAvx()};

void FilterFreeLanes_c::UseTwoLanesOnly(bool only) {
  quadLoop_.store(variator::ProcessorHasAvx() && !only, std::memory_order_relaxed);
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

void FilterFreeLanes_c::StepsOf(Filter* const (&f)[4], int32_t frames, QuadStep* steps) {
  // Filter::UpdateStep four lanes wide, operation for operation. The
  // streams are read through local copies of their pointers: the steps'
  // stores could otherwise alias them, and each step would reload them.
  const float* cutoff[4];
  const float* resonance[4];
  const float* gain[4];
  const float* panStream[4];
  const float* type[4];
  alignas(16) float d[4];
  alignas(16) float pan[4];
  alignas(16) float scale[4];
  alignas(16) float morph[4];
  for (int32_t n = 0; n < 4; ++n) {
    cutoff[n] = f[n]->cutoffStream_;
    resonance[n] = f[n]->resonanceStream_;
    gain[n] = f[n]->gainStream_;
    panStream[n] = f[n]->panStream_;
    type[n] = f[n]->typeStream_;
    d[n] = f[n]->d_;
    pan[n] = f[n]->panState_;
    scale[n] = f[n]->cutoffScale_;
    morph[n] = f[n]->morph_;
  }
  const QuadLoopState end = QuadSteps(cutoff, resonance, gain, panStream, type, _mm_load_ps(d), _mm_load_ps(pan),
                                      _mm_load_ps(scale), _mm_load_ps(morph), frames, steps);
  // The state the last step leaves, as UpdateStep leaves it.
  alignas(16) float qs[4];
  _mm_store_ps(d, end.d);
  _mm_store_ps(pan, end.pan);
  _mm_store_ps(morph, end.morph);
  _mm_store_ps(qs, end.q);
  const QuadStep& last = steps[(frames - 1) / kStepFrames];
  for (int32_t n = 0; n < 4; ++n) {
    Filter& filter = *f[n];
    filter.d_ = d[n];
    filter.panState_ = pan[n];
    filter.q_ = qs[n];
    filter.f_ = last.f[n];
    filter.morph_ = morph[n];
    filter.wLow_ = last.wLow[n];
    filter.wHigh_ = last.wHigh[n];
    filter.wBand_ = last.wBand[n];
    filter.wReject_ = last.wReject[n];
  }
}

void FilterFreeLanes_c::RenderQuad(Filter* const (&f)[4], int32_t frames, const float* const (&in)[4],
                                   float* const (&out)[4][2], const QuadStep* steps, QuadFrames& lanes) {
  variator::JoinClampedLanes(in, frames, lanes.in);
  if (f[2]->slope24_)
    QuadKernel<true>(f, frames, lanes.in, lanes.out[0], lanes.out[1], steps);
  else
    QuadKernel<false>(f, frames, lanes.in, lanes.out[0], lanes.out[1], steps);
  AddLanes(lanes.out[0], frames, out, 0);
  AddLanes(lanes.out[1], frames, out, 1);
  // In the order the voices began them.
  for (Filter* filter : f) {
    filter->patchLinkA_->EndStereoWrite();
    filter->SettleState();
  }
}
