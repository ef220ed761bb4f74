// Four filters' high-pass chains in the lanes of one register, and the
// pair's way in and out of them.

#include "variators/HighPassLanes.h"

#include <emmintrin.h>

#include "platform/os/Assert.h"
#include "variators/FilterMoogEngines.h"
#include "variators/SampleVectors.h"

// Named: the library is built as unity sources, where another file's
// helpers share an anonymous namespace.
namespace high_pass_lanes {

constexpr int32_t kLanes = HighPassLanes_c::kLanes;
constexpr int32_t kDelayLength = FilterMoogSI_c::kDelayLength;
constexpr int32_t kDelayMask = FilterMoogSI_c::kDelayMask;

// Lane l of each frame of y, through Out, into out[l]: four frames at a
// time, lanes in order, so that lanes writing one bus add to each sample in
// lane order, as the filters alone would in turn.
template <class Out>
void PutLanes(const float (*y)[kLanes], int32_t frames, float* const* out) {
  float* cursor[kLanes] = {out[0], out[1], out[2], out[3]};
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    __m128 v0 = _mm_load_ps(y[i]);
    __m128 v1 = _mm_load_ps(y[i + 1]);
    __m128 v2 = _mm_load_ps(y[i + 2]);
    __m128 v3 = _mm_load_ps(y[i + 3]);
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    Out::Put4(cursor[0], v0);
    Out::Put4(cursor[1], v1);
    Out::Put4(cursor[2], v2);
    Out::Put4(cursor[3], v3);
  }
  for (; i < frames; ++i) {
    for (int32_t l = 0; l < kLanes; ++l) Out::Put(cursor[l], y[i][l]);
  }
}

__attribute__((always_inline)) inline __m128 Lanes(float a, float b, float c, float d) {
  return _mm_setr_ps(a, b, c, d);
}

// A step's frames of the four chains (HighEngine::Tick lane by lane, the
// gain/pan stage's products kept per frame for PutLanes). The delay
// lines are read and written at base + j, wrapped where kWrap (a step
// whose indices all stay inside the lines needs no wrap).
struct Chains {
  __m128 s0, s1, gain;
  // The step's coefficients.
  __m128 fc, res, fraction, rest, increment, leftPan, pan;
  float* line[kLanes];
  int32_t read1[kLanes], read2[kLanes], write[kLanes];

  template <bool kWrap>
  __attribute__((always_inline)) static int32_t At(int32_t base, int32_t j) {
    return kWrap ? (base + j) & kDelayMask : base + j;
  }

  template <bool kWrap>
  __attribute__((always_inline)) void Run(int32_t start, int32_t n, const float (*x)[kLanes], float (*yl)[kLanes],
                                          float (*yr)[kLanes]) {
    float* const l0 = line[0];
    float* const l1 = line[1];
    float* const l2 = line[2];
    float* const l3 = line[3];
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 one = _mm_set1_ps(1.0f);
    for (int32_t j = 0; j < n; ++j) {
      const __m128 first = Lanes(l0[At<kWrap>(read1[0], j)], l1[At<kWrap>(read1[1], j)], l2[At<kWrap>(read1[2], j)],
                                 l3[At<kWrap>(read1[3], j)]);
      const __m128 second = Lanes(l0[At<kWrap>(read2[0], j)], l1[At<kWrap>(read2[1], j)],
                                  l2[At<kWrap>(read2[2], j)], l3[At<kWrap>(read2[3], j)]);
      const __m128 d = _mm_add_ps(_mm_mul_ps(rest, first), _mm_mul_ps(fraction, second));
      const __m128 a = _mm_sub_ps(_mm_add_ps(_mm_load_ps(x[start + j]), _mm_mul_ps(res, d)), s0);
      s0 = _mm_add_ps(s0, _mm_mul_ps(fc, a));
      const __m128 y = _mm_sub_ps(a, s1);
      s1 = _mm_add_ps(s1, _mm_mul_ps(fc, y));
      const __m128 w = _mm_div_ps(y, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(y, y), quarter), one));
      l0[At<kWrap>(write[0], j)] = _mm_cvtss_f32(w);
      l1[At<kWrap>(write[1], j)] = _mm_cvtss_f32(_mm_shuffle_ps(w, w, 1));
      l2[At<kWrap>(write[2], j)] = _mm_cvtss_f32(_mm_movehl_ps(w, w));
      l3[At<kWrap>(write[3], j)] = _mm_cvtss_f32(_mm_shuffle_ps(w, w, 3));
      gain = _mm_add_ps(gain, increment);
      _mm_store_ps(yl[start + j], _mm_mul_ps(_mm_mul_ps(leftPan, gain), y));
      _mm_store_ps(yr[start + j], _mm_mul_ps(_mm_mul_ps(pan, gain), y));
    }
  }
};

// HighEngine::Step of four lanes: the same operations lane by lane (the
// curve in double, two lanes to a register), so the same coefficients.
struct Step {
  __m128 fc, res, fraction;
  __m128i whole;
};

// variator::SmoothPan lane by lane.
inline __m128 SmoothPan4(__m128 state, __m128 pan) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_add_ps(pan, _mm_set1_ps(1.0f)), _mm_set1_ps(0.25f)),
                              _mm_mul_ps(state, _mm_set1_ps(0.75f)));
  return variator::ClampFinite4(s, 0.00001f, 1.99999f, 0.00001f);
}

inline __m128d Curve(__m128d c) {
  const __m128d e = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(10.0), c), _mm_set1_pd(5.0));
  __m128d poly = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.00082312050791077), e), _mm_set1_pd(0.0157739370387826));
  poly = _mm_add_pd(_mm_mul_pd(poly, e), _mm_set1_pd(0.174502948013078));
  poly = _mm_add_pd(_mm_mul_pd(poly, e), _mm_set1_pd(1.0));
  return _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(poly, poly), poly), poly), _mm_set1_pd(0.03125));
}

inline Step StepOf(__m128 cutoff, __m128 resonance, __m128 rateScale, __m128 delayFactor) {
  const __m128 c = variator::ClampFinite4(cutoff, 0.000001f, 1.0f, 1.0f);
  const __m128 low = _mm_cvtpd_ps(Curve(_mm_cvtps_pd(c)));
  const __m128 high = _mm_cvtpd_ps(Curve(_mm_cvtps_pd(_mm_movehl_ps(c, c))));
  const __m128 scaled = _mm_mul_ps(_mm_movelh_ps(low, high), rateScale);
  // std::clamp to 0.002 .. 1 (the curve is a number).
  const __m128 lo = _mm_set1_ps(0.002f);
  const __m128 hi = _mm_set1_ps(1.0f);
  const auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
  __m128 fc = select(_mm_cmplt_ps(hi, scaled), hi, scaled);
  fc = select(_mm_cmplt_ps(scaled, lo), lo, fc);
  Step s;
  s.fc = fc;
  s.res = variator::ClampFinite4(resonance, 0.000001f, 1.0f, 1.0f);
  __m128 length = _mm_add_ps(_mm_div_ps(delayFactor, fc), _mm_set1_ps(1.55f));
  constexpr float kMask = static_cast<float>(kDelayMask);
  // A length past the lines (or not a number) is halved as the engine
  // halves it, lane by lane; a usable rate never gets there.
  if (_mm_movemask_ps(_mm_cmple_ps(length, _mm_set1_ps(kMask))) != 0xF) [[unlikely]] {
    alignas(16) float l[kLanes];
    _mm_store_ps(l, length);
    for (float& v : l) {
      if (!(v < 1e30f)) v = kMask;
      while (v > kMask) v *= 0.5f;
    }
    length = _mm_load_ps(l);
  }
  s.whole = _mm_cvttps_epi32(length);
  s.fraction = _mm_sub_ps(length, _mm_cvtepi32_ps(s.whole));
  return s;
}

}  // namespace high_pass_lanes

HighPassLanes_c::PairStart HighPassLanes_c::BeginPair(Filter& a, Filter& b, int32_t& frames, PairIo& io) {
  frames = Filter::PieceFrames(frames);
  // What ProcessMonoPair asks of a high-pass pair.
  const auto onMono = [](const Filter& f) {
    return f.currentParameters_ && f.ready_ && f.response_ == Filter::kHp12 && f.busA_ && f.patchLinkA_ &&
           f.busA_ != f.patchLinkA_ && !f.busA_->HasStereoContent();
  };
  if (frames == 0 || !onMono(a) || !onMono(b) || a.patchLinkA_ == b.patchLinkA_ || a.busA_ == b.patchLinkA_ ||
      b.busA_ == a.patchLinkA_ || a.StoresOutput() != b.StoresOutput())
    return PairStart::kRefused;
  // The reads ProcessMonoPair's give, where the buses hand them out as they are.
  io.in[0] = a.busA_->DirectMonoRead();
  io.in[1] = b.busA_->DirectMonoRead();
  if (io.in[0] == nullptr || io.in[1] == nullptr) return PairStart::kRefused;
  if (!a.patchLinkA_->BeginDirectStereoWrite(&io.out[0][0], &io.out[0][1])) return PairStart::kRefused;
  a.ApplyRecalculateRequest();
  if (!b.patchLinkA_->BeginDirectStereoWrite(&io.out[1][0], &io.out[1][1])) return PairStart::kFirstOnly;
  b.ApplyRecalculateRequest();
  return PairStart::kBegun;
}

void HighPassLanes_c::RenderFirstAlone(Filter& a, Filter& b, int32_t frames, const PairIo& io) {
  a.RenderAlone(frames, io.in[0], io.out[0]);
  a.patchLinkA_->EndStereoWrite();
  b.Process(frames);
}

void HighPassLanes_c::CopyStreams(const Filter& f, int32_t steps, Rows& rows) {
  DRAVO_ASSERT(steps >= 1 && steps <= kSteps);
  const float* const bound[kStreams] = {f.cutoffStream_, f.resonanceStream_, f.gainStream_, f.panStream_};
  for (int32_t s = 0; s < kStreams; ++s) {
    for (int32_t i = 0; i < steps; ++i) rows[s][i] = bound[s][i];
  }
}

void HighPassLanes_c::ExchangeStreams(Filter& f, const Rows* rows, const float** kept) {
  if (rows == nullptr) return;
  kept[0] = f.cutoffStream_;
  kept[1] = f.resonanceStream_;
  kept[2] = f.gainStream_;
  kept[3] = f.panStream_;
  f.cutoffStream_ = (*rows)[0];
  f.resonanceStream_ = (*rows)[1];
  f.gainStream_ = (*rows)[2];
  f.panStream_ = (*rows)[3];
}

void HighPassLanes_c::RestoreStreams(Filter& f, const Rows* rows, const float* const* kept) {
  if (rows == nullptr) return;
  f.cutoffStream_ = kept[0];
  f.resonanceStream_ = kept[1];
  f.gainStream_ = kept[2];
  f.panStream_ = kept[3];
}

void HighPassLanes_c::RenderPair(Filter& a, Filter& b, int32_t frames, const PairIo& io, const Rows* rows) {
  const float* kept[2][kStreams] = {};
  ExchangeStreams(a, rows, kept[0]);
  ExchangeStreams(b, rows != nullptr ? rows + 1 : nullptr, kept[1]);
  a.ForOutputPolicy([&](auto policy) {
    Filter::RenderMonoPair<decltype(policy), Filter::HighEngine>(a, b, frames, io.in[0], io.out[0], io.in[1],
                                                                 io.out[1]);
  });
  RestoreStreams(a, rows, kept[0]);
  RestoreStreams(b, rows != nullptr ? rows + 1 : nullptr, kept[1]);
  a.SettleState();
  b.SettleState();
  a.patchLinkA_->EndStereoWrite();
  b.patchLinkA_->EndStereoWrite();
}

void HighPassLanes_c::RenderQuad(const Quad& quad, int32_t frames) {
  DRAVO_ASSERT(frames >= 1 && frames <= kMaxFrames);
  const float* kept[kLanes][kStreams] = {};
  for (int32_t l = 0; l < kLanes; ++l) ExchangeStreams(*quad.filter[l], quad.rows[l], kept[l]);
  if (quad.filter[0]->StoresOutput())
    RenderQuadOf<variator::StoreOut>(quad, frames);
  else
    RenderQuadOf<variator::MixOut>(quad, frames);
  for (int32_t l = 0; l < kLanes; ++l) {
    Filter& f = *quad.filter[l];
    RestoreStreams(f, quad.rows[l], kept[l]);
    f.SettleState();
    f.patchLinkA_->EndStereoWrite();
  }
}

template <class Out>
void HighPassLanes_c::RenderQuadOf(const Quad& quad, int32_t frames) {
  using namespace high_pass_lanes;
  Filter* const* f = quad.filter;
  alignas(16) float x[kMaxFrames][kLanes];
  alignas(16) float yl[kMaxFrames][kLanes];
  alignas(16) float yr[kMaxFrames][kLanes];
  variator::JoinClampedLanes(quad.in, frames, x);
  const auto lanes = [f](auto member) { return Lanes(f[0]->*member, f[1]->*member, f[2]->*member, f[3]->*member); };
  Chains c{};
  c.s0 = Lanes(f[0]->left_.s[0], f[1]->left_.s[0], f[2]->left_.s[0], f[3]->left_.s[0]);
  c.s1 = Lanes(f[0]->left_.s[1], f[1]->left_.s[1], f[2]->left_.s[1], f[3]->left_.s[1]);
  c.gain = lanes(&Filter::gain_);
  __m128 pan = lanes(&Filter::panState_);
  const __m128 rateScale = lanes(&Filter::rateScale_);
  const __m128 delayFactor = lanes(&Filter::delayFactor_);
  int32_t write[kLanes];
  for (int32_t l = 0; l < kLanes; ++l) {
    c.line[l] = f[l]->lines_[0];
    write[l] = f[l]->writeIndex_ & kDelayMask;
  }
  // The steps' coefficients first: each step's depend on no frame, and
  // formed apart from the frames, one step's wait on its long chain
  // overlaps the next one's instead of holding the frames up.
  const int32_t steps = (frames + kStepFrames - 1) / kStepFrames;
  Step coefficients[kSteps];
  __m128 target[kSteps];
  __m128 pans[kSteps];
  for (int32_t step = 0; step < steps; ++step) {
    const auto stream = [f, step](const float* Filter::*member) {
      return Lanes((f[0]->*member)[step], (f[1]->*member)[step], (f[2]->*member)[step], (f[3]->*member)[step]);
    };
    coefficients[step] =
        StepOf(stream(&Filter::cutoffStream_), stream(&Filter::resonanceStream_), rateScale, delayFactor);
    // The gain/pan stage's step (Lane::GainPanStep) lane by lane; its
    // increment follows the running gain.
    pan = SmoothPan4(pan, stream(&Filter::panStream_));
    pans[step] = pan;
    target[step] = _mm_mul_ps(variator::ClampFinite4(stream(&Filter::gainStream_), -variator::kStreamGainLimit,
                                                     variator::kStreamGainLimit, 0.0f),
                              _mm_set1_ps(Filter::HighEngine::kGainFactor));
  }
  alignas(16) int32_t whole[kLanes];
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    const int32_t n = variator::StepEnd(start, frames) - start;
    const Step& s = coefficients[step];
    c.fc = s.fc;
    c.res = s.res;
    c.fraction = s.fraction;
    c.rest = _mm_sub_ps(_mm_set1_ps(1.0f), s.fraction);
    _mm_store_si128(reinterpret_cast<__m128i*>(whole), s.whole);
    c.increment = _mm_mul_ps(_mm_sub_ps(target[step], c.gain), _mm_set1_ps(0.125f));
    c.leftPan = _mm_sub_ps(_mm_set1_ps(2.0f), pans[step]);
    c.pan = pans[step];
    bool inside = true;
    for (int32_t l = 0; l < kLanes; ++l) {
      c.write[l] = write[l];
      c.read1[l] = (write[l] - whole[l]) & kDelayMask;
      c.read2[l] = (write[l] - whole[l] - 1) & kDelayMask;
      inside = inside && c.read1[l] + n <= kDelayLength && c.read2[l] + n <= kDelayLength && write[l] + n <= kDelayLength;
    }
    if (inside) [[likely]]
      c.Run<false>(start, n, x, yl, yr);
    else
      c.Run<true>(start, n, x, yl, yr);
    for (int32_t l = 0; l < kLanes; ++l) write[l] = (write[l] + n) & kDelayMask;
  }
  // What the engines and lanes leave in their filters; the readouts of the
  // last step.
  alignas(16) float s0[kLanes], s1[kLanes], gains[kLanes], panStates[kLanes], fc[kLanes], res[kLanes],
      fraction[kLanes];
  _mm_store_ps(s0, c.s0);
  _mm_store_ps(s1, c.s1);
  _mm_store_ps(gains, c.gain);
  _mm_store_ps(panStates, pan);
  _mm_store_ps(fc, c.fc);
  _mm_store_ps(res, c.res);
  _mm_store_ps(fraction, c.fraction);
  for (int32_t l = 0; l < kLanes; ++l) {
    Filter& g = *f[l];
    g.left_.s[0] = s0[l];
    g.left_.s[1] = s1[l];
    g.gain_ = gains[l];
    g.panState_ = panStates[l];
    g.writeIndex_ = write[l];
    // As HighEngine::Advance n times after the step that formed them.
    const int32_t advanced = frames - (frames - 1) / kStepFrames * kStepFrames;
    g.read1_ = (c.read1[l] + advanced) & kDelayMask;
    g.read2_ = (c.read2[l] + advanced) & kDelayMask;
    g.cutoffCoefficient_ = fc[l];
    g.resonance_ = res[l];
    g.delayFraction_ = fraction[l];
  }
  float* const left[kLanes] = {quad.out[0][0], quad.out[1][0], quad.out[2][0], quad.out[3][0]};
  float* const right[kLanes] = {quad.out[0][1], quad.out[1][1], quad.out[2][1], quad.out[3][1]};
  PutLanes<Out>(yl, frames, left);
  PutLanes<Out>(yr, frames, right);
}
