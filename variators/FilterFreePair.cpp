// A voice's two alltype filters in one loop of two lanes: a filter's
// feedback chain alone leaves the processor waiting on it, two chains side
// by side cost little more than one. Each lane runs the single mono
// kernel's operations in its order (SSE2, no contraction), so each filter
// gives its own bits. Measured by bench_variators BM_FilterFreePair.

#include <emmintrin.h>

#include "variators/FilterFree.h"
#include "variators/FilterFreeLanes.h"
#include "variators/FilterFreeStep.h"
#include "variators/SampleVectors.h"

namespace {

using PairLanes = alltype::Pair;

// Two floats as lanes 0 and 1 of a vector (lanes 2 and 3 zero).
inline __m128 Lanes(float a, float b) {
  return _mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b));
}

inline float Lane1(__m128 v) {
  return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
}

inline double Lane1(__m128d v) {
  return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}

inline PairLanes Doubles(float a, float b) {
  return _mm_cvtps_pd(Lanes(a, b));
}

// One filter stage's state, lane 0 from a, lane 1 from b.
template <class Stage>
alltype::Stage<PairLanes> Join(const Stage& a, const Stage& b) {
  return {_mm_set_pd(b.low, a.low), _mm_set_pd(b.high, a.high), _mm_set_pd(b.band, a.band)};
}

template <class Stage>
void Split(const alltype::Stage<PairLanes>& s, Stage& a, Stage& b) {
  a.low = _mm_cvtsd_f64(s.low);
  a.high = _mm_cvtsd_f64(s.high);
  a.band = _mm_cvtsd_f64(s.band);
  b.low = Lane1(s.low);
  b.high = Lane1(s.high);
  b.band = Lane1(s.band);
}

// A frame of two lanes, lanes 2 and 3 zero.
inline __m128 LoadFrame(const float (&frame)[2]) {
  return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(frame));
}

inline void StoreFrame(__m128 v, float (&frame)[2]) {
  _mm_storel_pi(reinterpret_cast<__m64*>(frame), v);
}

// a's and b's frames, clamped as the single filter clamps its input, into
// frames of two lanes.
void JoinPair(const float* a, const float* b, int32_t frames, float (*lanes)[2]) {
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128 x = variator::ClampSample4(_mm_loadu_ps(a + i));
    const __m128 y = variator::ClampSample4(_mm_loadu_ps(b + i));
    _mm_store_ps(lanes[i], _mm_unpacklo_ps(x, y));
    _mm_store_ps(lanes[i + 2], _mm_unpackhi_ps(x, y));
  }
  for (; i < frames; ++i) {
    lanes[i][0] = dsp::ClampSample(a[i]);
    lanes[i][1] = dsp::ClampSample(b[i]);
  }
}

// Frames of two lanes added into a (lane 0) and b (lane 1).
void AddPair(const float (*lanes)[2], int32_t frames, float* a, float* b) {
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128 low = _mm_load_ps(lanes[i]);
    const __m128 high = _mm_load_ps(lanes[i + 2]);
    _mm_storeu_ps(a + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))));
    _mm_storeu_ps(b + i, _mm_add_ps(_mm_loadu_ps(b + i), _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
  }
  for (; i < frames; ++i) {
    a[i] += lanes[i][0];
    b[i] += lanes[i][1];
  }
}

}  // namespace

bool FilterFree_c::ProcessPair(FilterFree_c& a, FilterFree_c& b, int32_t frames) {
  PairIo io;
  switch (BeginPair(a, b, frames, io)) {
    case PairStart::kRefused:
      return false;
    case PairStart::kRendered:
      return true;
    case PairStart::kBegun:
      break;
  }
  a.StartFromStreams();
  b.StartFromStreams();
  RenderPair(a, b, frames, io);
  return true;
}

FilterFree_c::PairStart FilterFree_c::BeginPair(FilterFree_c& a, FilterFree_c& b, int32_t& frames, PairIo& io) {
  frames = PieceFrames(frames);
  InBuffer2_c* const inA = a.busA_;
  InBuffer2_c* const inB = b.busA_;
  InBuffer2_c* const outA = a.patchLinkA_;
  InBuffer2_c* const outB = b.patchLinkA_;
  if (frames == 0 || !a.ready_ || !b.ready_ || !inA || !inB || !outA || !outB) return PairStart::kRefused;
  // Four buses: the loop reads both inputs and writes both outputs frame by
  // frame, where Process would finish one filter before the other starts.
  if (inA == inB || outA == outB || inA == outA || inA == outB || inB == outA || inB == outB)
    return PairStart::kRefused;
  // As Process takes them first; a later Process finds none left.
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  if (a.slope24_ != b.slope24_) return PairStart::kRefused;
  // Mono content (or none) as the buses hold it; stereo goes through Process.
  io.in[0] = inA->DirectMonoRead();
  io.in[1] = inB->DirectMonoRead();
  if (!io.in[0] || !io.in[1]) return PairStart::kRefused;
  if (!outA->BeginDirectStereoWrite(&io.out[0][0], &io.out[0][1])) return PairStart::kRefused;
  if (!outB->BeginDirectStereoWrite(&io.out[1][0], &io.out[1][1])) {
    // a's write is begun: a renders alone, b through Process.
    a.Render(frames, false, io.in[0], io.in[0], io.out[0][0], io.out[0][1]);
    b.Process(frames);
    return PairStart::kRendered;
  }
  return PairStart::kBegun;
}

void FilterFree_c::RenderPair(FilterFree_c& a, FilterFree_c& b, int32_t frames, const PairIo& io) {
  const bool vex = FilterFreeLanes_c::FourLanes();
  const auto kernel = a.slope24_ ? (vex ? PairKernelVex<true> : PairKernelBaseline<true>)
                                 : (vex ? PairKernelVex<false> : PairKernelBaseline<false>);
  kernel(a, b, frames, io.in[0], io.in[1], io.out[0], io.out[1]);
  a.patchLinkA_->EndStereoWrite();
  b.patchLinkA_->EndStereoWrite();
  a.SettleState();
  b.SettleState();
}

template <bool kSlope24>
__attribute__((always_inline)) inline void FilterFree_c::PairKernel(FilterFree_c& a, FilterFree_c& b, int32_t frames, const float* inA, const float* inB,
                              float* const* outA, float* const* outB) {
  // The loop reads its inputs two lanes to a frame and writes its outputs
  // so: a vector each way per frame, where single samples with their
  // shuffles cost it more than its filters' chains leave spare.
  alignas(16) float in[kMaxFrames][2];
  alignas(16) float out[2][kMaxFrames][2];
  JoinPair(inA, inB, frames, in);
  alltype::Lanes<PairLanes, kSlope24> lanes;
  lanes.first = Join(a.left_.first, b.left_.first);
  lanes.second = Join(a.left_.second, b.left_.second);
  lanes.dc = Lanes(a.left_.dc, b.left_.dc);
  lanes.y = Lanes(a.left_.last, b.left_.last);
  lanes.tracking = _mm_set1_pd(0.0003);
  __m128 gain = Lanes(a.gain_, b.gain_);
  const __m128 two = _mm_set1_ps(2.0f);
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    a.UpdateStep(step);
    b.UpdateStep(step);
    const alltype::Mix<PairLanes> m{_mm_set_pd(b.f_, a.f_),
                                    _mm_cvtps_pd(_mm_sub_ps(_mm_set1_ps(1.0f), Lanes(a.q_, b.q_))),
                                    Doubles(a.wLow_, b.wLow_),
                                    Doubles(a.wHigh_, b.wHigh_),
                                    Doubles(a.wBand_, b.wBand_),
                                    Doubles(a.wReject_, b.wReject_)};
    const __m128 target = Lanes(variator::StreamGain(a.gainStream_[step]), variator::StreamGain(b.gainStream_[step]));
    const __m128 increment = _mm_mul_ps(_mm_sub_ps(target, gain), _mm_set1_ps(0.125f));
    const __m128 pan = Lanes(a.panState_, b.panState_);
    const __m128 leftPan = _mm_sub_ps(two, pan);
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      gain = _mm_add_ps(gain, increment);
      lanes.Tick(LoadFrame(in[i]), m);
      StoreFrame(_mm_mul_ps(_mm_mul_ps(leftPan, lanes.y), gain), out[0][i]);
      StoreFrame(_mm_mul_ps(_mm_mul_ps(lanes.y, pan), gain), out[1][i]);
    }
    a.gainIncrement_ = _mm_cvtss_f32(increment);
    b.gainIncrement_ = Lane1(increment);
  }
  for (int32_t channel = 0; channel < 2; ++channel) AddPair(out[channel], frames, outA[channel], outB[channel]);
  Split(lanes.first, a.left_.first, b.left_.first);
  Split(lanes.second, a.left_.second, b.left_.second);
  a.left_.dc = _mm_cvtss_f32(lanes.dc);
  b.left_.dc = Lane1(lanes.dc);
  a.gain_ = _mm_cvtss_f32(gain);
  b.gain_ = Lane1(gain);
  a.left_.last = _mm_cvtss_f32(lanes.y);
  b.left_.last = Lane1(lanes.y);
}

// Neither copy fuses products, so both round alike; the VEX one spares the
// register copies two-operand SSE2 needs.
template <bool kSlope24>
void FilterFree_c::PairKernelBaseline(FilterFree_c& a, FilterFree_c& b, int32_t frames, const float* inA,
                                      const float* inB, float* const* outA, float* const* outB) {
  PairKernel<kSlope24>(a, b, frames, inA, inB, outA, outB);
}

template <bool kSlope24>
__attribute__((target("avx"))) void FilterFree_c::PairKernelVex(FilterFree_c& a, FilterFree_c& b, int32_t frames,
                                                                const float* inA, const float* inB,
                                                                float* const* outA, float* const* outB) {
  PairKernel<kSlope24>(a, b, frames, inA, inB, outA, outB);
}
