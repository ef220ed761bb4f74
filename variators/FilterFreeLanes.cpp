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

// Lane n's frames from in[n], clamped as the single filter clamps its
// input, into frames of four lanes.
void JoinLanes(const float* const (&in)[4], int32_t frames, float (*lanes)[4]) {
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    __m128 a = variator::ClampSample4(_mm_loadu_ps(in[0] + i));
    __m128 b = variator::ClampSample4(_mm_loadu_ps(in[1] + i));
    __m128 c = variator::ClampSample4(_mm_loadu_ps(in[2] + i));
    __m128 d = variator::ClampSample4(_mm_loadu_ps(in[3] + i));
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_store_ps(lanes[i], a);
    _mm_store_ps(lanes[i + 1], b);
    _mm_store_ps(lanes[i + 2], c);
    _mm_store_ps(lanes[i + 3], d);
  }
  for (; i < frames; ++i)
    for (int32_t n = 0; n < 4; ++n) lanes[i][n] = dsp::ClampSample(in[n][i]);
}

// Lane n of the four filters' stream at step.
template <class Stream>
__m128 StreamLanes(FilterFree_c* const (&f)[4], Stream stream, int32_t step) {
  return _mm_setr_ps(stream(*f[0])[step], stream(*f[1])[step], stream(*f[2])[step], stream(*f[3])[step]);
}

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
  // Filter::UpdateStep four lanes wide, operation for operation, save the
  // morph and its weights, which each filter takes on its own.
  alignas(16) float d[4];
  alignas(16) float pan[4];
  alignas(16) float scale[4];
  for (int32_t n = 0; n < 4; ++n) {
    d[n] = f[n]->d_;
    pan[n] = f[n]->panState_;
    scale[n] = f[n]->cutoffScale_;
  }
  __m128 dLanes = _mm_load_ps(d);
  __m128 panLanes = _mm_load_ps(pan);
  const __m128 scaleLanes = _mm_load_ps(scale);
  const __m128 two = _mm_set1_ps(2.0f);
  __m128 q = _mm_setzero_ps();
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    QuadStep& s = steps[step];
    // CutoffTarget: the cubic in double, its fourth power, the scale.
    const __m128 c = variator::ClampFinite4(StreamLanes(f, [](const Filter& x) { return x.cutoffStream_; }, step), 0.0f, 1.0f, 1.0f);
    const __m128 e = _mm_sub_ps(_mm_mul_ps(c, _mm_set1_ps(10.0f)), _mm_set1_ps(5.0f));
    __m128 target[2];
    for (int32_t half = 0; half < 2; ++half) {
      const __m128d x = _mm_cvtps_pd(half == 0 ? e : _mm_movehl_ps(e, e));
      __m128d g = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.00082312050791077), x), _mm_set1_pd(0.0157739370387826));
      g = _mm_add_pd(_mm_mul_pd(g, x), _mm_set1_pd(0.174502948013078));
      g = _mm_add_pd(_mm_mul_pd(g, x), _mm_set1_pd(1.0));
      const __m128d power = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(g, g), g), g), _mm_set1_pd(0.03125));
      target[half] = _mm_cvtpd_ps(power);
    }
    const __m128 t = _mm_mul_ps(_mm_movelh_ps(target[0], target[1]), scaleLanes);
    // d = target 0.1 + d 0.9 in double; f = (2 - d) d.
    __m128 smoothed[2];
    for (int32_t half = 0; half < 2; ++half) {
      const __m128d tw = _mm_cvtps_pd(half == 0 ? t : _mm_movehl_ps(t, t));
      const __m128d dw = _mm_cvtps_pd(half == 0 ? dLanes : _mm_movehl_ps(dLanes, dLanes));
      smoothed[half] = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(tw, _mm_set1_pd(0.1)), _mm_mul_pd(dw, _mm_set1_pd(0.9))));
    }
    dLanes = _mm_movelh_ps(smoothed[0], smoothed[1]);
    const __m128 fLanes = _mm_mul_ps(_mm_sub_ps(two, dLanes), dLanes);
    _mm_store_pd(s.f, _mm_cvtps_pd(fLanes));
    _mm_store_pd(s.f + 2, _mm_cvtps_pd(_mm_movehl_ps(fLanes, fLanes)));
    const __m128 resonance = StreamLanes(f, [](const Filter& x) { return x.resonanceStream_; }, step);
    const __m128 h = variator::ClampFinite4(_mm_mul_ps(resonance, _mm_set1_ps(0.9f)), 0.0f, 0.9f, 0.9f);
    q = _mm_mul_ps(_mm_sub_ps(two, h), h);
    _mm_store_ps(s.q, q);
    // variator::SmoothPan.
    const __m128 panStream = StreamLanes(f, [](const Filter& x) { return x.panStream_; }, step);
    const __m128 moved = _mm_add_ps(_mm_mul_ps(_mm_add_ps(panStream, _mm_set1_ps(1.0f)), _mm_set1_ps(0.25f)),
                                    _mm_mul_ps(panLanes, _mm_set1_ps(0.75f)));
    panLanes = variator::ClampFinite4(moved, 0.00001f, 1.99999f, 0.00001f);
    _mm_store_ps(s.pan, panLanes);
    // variator::StreamGain.
    const __m128 gain = StreamLanes(f, [](const Filter& x) { return x.gainStream_; }, step);
    _mm_store_ps(s.gain, variator::ClampFinite4(gain, -variator::kStreamGainLimit, variator::kStreamGainLimit, 0.0f));
    for (int32_t n = 0; n < 4; ++n) {
      Filter& filter = *f[n];
      filter.UpdateMorph(filter.typeStream_[step]);
      filter.UpdateWeights();
      s.wLow[n] = filter.wLow_;
      s.wHigh[n] = filter.wHigh_;
      s.wBand[n] = filter.wBand_;
      s.wReject[n] = filter.wReject_;
    }
  }
  // The state the last step leaves, as UpdateStep leaves it.
  _mm_store_ps(d, dLanes);
  _mm_store_ps(pan, panLanes);
  alignas(16) float qs[4];
  _mm_store_ps(qs, q);
  const QuadStep& last = steps[(frames - 1) / kStepFrames];
  for (int32_t n = 0; n < 4; ++n) {
    f[n]->d_ = d[n];
    f[n]->panState_ = pan[n];
    f[n]->q_ = qs[n];
    f[n]->f_ = last.f[n];
  }
}

void FilterFreeLanes_c::RenderQuad(Filter* const (&f)[4], int32_t frames, const float* const (&in)[4],
                                   float* const (&out)[4][2], const QuadStep* steps, QuadFrames& lanes) {
  JoinLanes(in, frames, lanes.in);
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
