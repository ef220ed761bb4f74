// A voice's two alltype filters in one loop of two lanes: a filter's
// feedback chain alone leaves the processor waiting on it, two chains side
// by side cost little more than one. Each lane runs the single mono
// kernel's operations in its order (SSE2, no contraction), so each filter
// gives its own bits. Measured by bench_variators BM_FilterFreePair.

#include <emmintrin.h>

#include "variators/FilterFree.h"
#include "variators/FilterFreeStep.h"

namespace {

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

// std::clamp (v, -1, 1) per lane: a lane that is not a number stays as it
// is. Out of range is rare, so the test is a branch off the feedback chain.
inline __m128d ClampUnit(__m128d v) {
  const __m128d lo = _mm_set1_pd(-1.0);
  const __m128d hi = _mm_set1_pd(1.0);
  if (_mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(v, lo), _mm_cmpgt_pd(v, hi))) == 0) [[likely]]
    return v;
  // max (lo, v) and min (hi, v) return v where v is not a number.
  return _mm_min_pd(hi, _mm_max_pd(lo, v));
}

// One filter stage's state, lane 0 from a, lane 1 from b.
struct StagePair {
  __m128d low;
  __m128d high;
  __m128d band;
};

template <class Stage>
StagePair Join(const Stage& a, const Stage& b) {
  return {_mm_set_pd(b.low, a.low), _mm_set_pd(b.high, a.high), _mm_set_pd(b.band, a.band)};
}

template <class Stage>
void Split(const StagePair& s, Stage& a, Stage& b) {
  a.low = _mm_cvtsd_f64(s.low);
  a.high = _mm_cvtsd_f64(s.high);
  a.band = _mm_cvtsd_f64(s.band);
  b.low = Lane1(s.low);
  b.high = Lane1(s.high);
  b.band = Lane1(s.band);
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
  if (a.slope24_)
    PairKernel<true>(a, b, frames, io.in[0], io.in[1], io.out[0], io.out[1]);
  else
    PairKernel<false>(a, b, frames, io.in[0], io.in[1], io.out[0], io.out[1]);
  a.patchLinkA_->EndStereoWrite();
  b.patchLinkA_->EndStereoWrite();
  a.SettleState();
  b.SettleState();
}

template <bool kSlope24>
void FilterFree_c::PairKernel(FilterFree_c& a, FilterFree_c& b, int32_t frames, const float* inA, const float* inB,
                              float* const* outA, float* const* outB) {
  StagePair first = Join(a.left_.first, b.left_.first);
  StagePair second = Join(a.left_.second, b.left_.second);
  __m128 dc = Lanes(a.left_.dc, b.left_.dc);
  __m128 gain = Lanes(a.gain_, b.gain_);
  __m128 y = Lanes(a.left_.last, b.left_.last);
  const __m128d tracking = _mm_set1_pd(0.0003);
  const __m128 two = _mm_set1_ps(2.0f);
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    a.UpdateStep(step);
    b.UpdateStep(step);
    const __m128d f = _mm_set_pd(b.f_, a.f_);
    const __m128d damping =
        _mm_cvtps_pd(_mm_sub_ps(_mm_set1_ps(1.0f), Lanes(a.q_, b.q_)));
    const __m128d wLow = _mm_cvtps_pd(Lanes(a.wLow_, b.wLow_));
    const __m128d wHigh = _mm_cvtps_pd(Lanes(a.wHigh_, b.wHigh_));
    const __m128d wBand = _mm_cvtps_pd(Lanes(a.wBand_, b.wBand_));
    const __m128d wReject = _mm_cvtps_pd(Lanes(a.wReject_, b.wReject_));
    const __m128 target = Lanes(variator::StreamGain(a.gainStream_[step]), variator::StreamGain(b.gainStream_[step]));
    const __m128 increment = _mm_mul_ps(_mm_sub_ps(target, gain), _mm_set1_ps(0.125f));
    const __m128 pan = Lanes(a.panState_, b.panState_);
    const __m128 leftPan = _mm_sub_ps(two, pan);
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      gain = _mm_add_ps(gain, increment);
      const __m128 x = Lanes(dsp::ClampSample(inA[i]), dsp::ClampSample(inB[i]));
      const __m128 d = _mm_sub_ps(x, dc);
      const __m128d dd = _mm_cvtps_pd(d);
      dc = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(dc), _mm_mul_pd(dd, tracking)));
      StagePair& s = first;
      s.high = _mm_sub_pd(_mm_sub_pd(dd, s.low), _mm_mul_pd(damping, s.band));
      s.band = _mm_add_pd(_mm_mul_pd(f, s.high), s.band);
      s.low = _mm_add_pd(_mm_mul_pd(f, s.band), s.low);
      __m128d mix = _mm_mul_pd(_mm_add_pd(s.high, s.low), wReject);
      mix = _mm_add_pd(mix, _mm_mul_pd(wLow, s.low));
      mix = _mm_add_pd(mix, _mm_mul_pd(wHigh, s.high));
      mix = _mm_add_pd(mix, _mm_mul_pd(wBand, s.band));
      y = _mm_cvtpd_ps(mix);
      if constexpr (kSlope24) {
        StagePair& t = second;
        t.high = _mm_sub_pd(_mm_sub_pd(_mm_cvtps_pd(y), t.low), t.band);
        t.band = _mm_add_pd(_mm_mul_pd(f, t.high), t.band);
        t.low = ClampUnit(_mm_add_pd(_mm_mul_pd(f, t.band), t.low));
        mix = _mm_mul_pd(_mm_add_pd(t.high, t.low), wReject);
        mix = _mm_add_pd(mix, _mm_mul_pd(wBand, t.band));
        mix = _mm_add_pd(mix, _mm_mul_pd(wHigh, t.high));
        mix = _mm_add_pd(mix, _mm_mul_pd(wLow, t.low));
        y = _mm_cvtpd_ps(mix);
      }
      const __m128 left = _mm_mul_ps(_mm_mul_ps(leftPan, y), gain);
      const __m128 right = _mm_mul_ps(_mm_mul_ps(y, pan), gain);
      outA[0][i] += _mm_cvtss_f32(left);
      outB[0][i] += Lane1(left);
      outA[1][i] += _mm_cvtss_f32(right);
      outB[1][i] += Lane1(right);
    }
    a.gainIncrement_ = _mm_cvtss_f32(increment);
    b.gainIncrement_ = Lane1(increment);
  }
  Split(first, a.left_.first, b.left_.first);
  Split(second, a.left_.second, b.left_.second);
  a.left_.dc = _mm_cvtss_f32(dc);
  b.left_.dc = Lane1(dc);
  a.gain_ = _mm_cvtss_f32(gain);
  b.gain_ = Lane1(gain);
  a.left_.last = _mm_cvtss_f32(y);
  b.left_.last = Lane1(y);
}
