// Four filters' high-pass chains in the lanes of one register, and the
// pair's way in and out of them.

#include "variators/HighPassLanes.h"

#include <emmintrin.h>

#include "platform/os/Assert.h"
#include "variators/FilterMoogEngines.h"
#include "variators/SampleVectors.h"

namespace {

constexpr int32_t kLanes = HighPassLanes_c::kLanes;
constexpr int32_t kDelayLength = FilterMoogSI_c::kDelayLength;
constexpr int32_t kDelayMask = FilterMoogSI_c::kDelayMask;

// The lanes' inputs, each clamped as the filter clamps it, frame by frame:
// x[i] holds frame i of lanes 0..3.
void Interleave(const float* const* in, int32_t frames, float (*x)[kLanes]) {
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    __m128 v0 = variator::ClampSample4(_mm_loadu_ps(in[0] + i));
    __m128 v1 = variator::ClampSample4(_mm_loadu_ps(in[1] + i));
    __m128 v2 = variator::ClampSample4(_mm_loadu_ps(in[2] + i));
    __m128 v3 = variator::ClampSample4(_mm_loadu_ps(in[3] + i));
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    _mm_store_ps(x[i], v0);
    _mm_store_ps(x[i + 1], v1);
    _mm_store_ps(x[i + 2], v2);
    _mm_store_ps(x[i + 3], v3);
  }
  for (; i < frames; ++i) {
    for (int32_t l = 0; l < kLanes; ++l) x[i][l] = dsp::ClampSample(in[l][i]);
  }
}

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

}  // namespace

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
  using Lane = Filter::Lane<Out, false, Filter::HighEngine>;
  Filter* const* f = quad.filter;
  // The lanes' own one-filter state: their steps run there, as alone.
  Lane lane[kLanes] = {Lane(*f[0], quad.in[0], quad.in[0], quad.out[0][0], quad.out[0][1]),
                       Lane(*f[1], quad.in[1], quad.in[1], quad.out[1][0], quad.out[1][1]),
                       Lane(*f[2], quad.in[2], quad.in[2], quad.out[2][0], quad.out[2][1]),
                       Lane(*f[3], quad.in[3], quad.in[3], quad.out[3][0], quad.out[3][1])};
  alignas(16) float x[kMaxFrames][kLanes];
  alignas(16) float yl[kMaxFrames][kLanes];
  alignas(16) float yr[kMaxFrames][kLanes];
  Interleave(quad.in, frames, x);
  Chains c;
  c.s0 = Lanes(lane[0].left.s[0], lane[1].left.s[0], lane[2].left.s[0], lane[3].left.s[0]);
  c.s1 = Lanes(lane[0].left.s[1], lane[1].left.s[1], lane[2].left.s[1], lane[3].left.s[1]);
  c.gain = Lanes(lane[0].gain, lane[1].gain, lane[2].gain, lane[3].gain);
  for (int32_t l = 0; l < kLanes; ++l) c.line[l] = f[l]->lines_[0];
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    const int32_t n = variator::StepEnd(start, frames) - start;
    // The gains as the steps read them.
    alignas(16) float gains[kLanes];
    _mm_store_ps(gains, c.gain);
    bool inside = true;
    for (int32_t l = 0; l < kLanes; ++l) {
      lane[l].gain = gains[l];
      lane[l].Step(step);
      const Filter::HighEngine& e = lane[l].engine;
      c.read1[l] = e.read1;
      c.read2[l] = e.read2;
      c.write[l] = e.write;
      inside = inside && e.read1 + n <= kDelayLength && e.read2 + n <= kDelayLength && e.write + n <= kDelayLength;
    }
    const auto engine = [&](int32_t l) -> const Filter::HighEngine& { return lane[l].engine; };
    c.fc = Lanes(engine(0).fc, engine(1).fc, engine(2).fc, engine(3).fc);
    c.res = Lanes(engine(0).res, engine(1).res, engine(2).res, engine(3).res);
    c.fraction = Lanes(engine(0).fraction, engine(1).fraction, engine(2).fraction, engine(3).fraction);
    c.rest = _mm_sub_ps(_mm_set1_ps(1.0f), c.fraction);
    c.increment = Lanes(lane[0].increment, lane[1].increment, lane[2].increment, lane[3].increment);
    c.leftPan = Lanes(lane[0].leftPan, lane[1].leftPan, lane[2].leftPan, lane[3].leftPan);
    c.pan = Lanes(lane[0].pan, lane[1].pan, lane[2].pan, lane[3].pan);
    if (inside) [[likely]]
      c.Run<false>(start, n, x, yl, yr);
    else
      c.Run<true>(start, n, x, yl, yr);
    // As Advance n times.
    for (int32_t l = 0; l < kLanes; ++l) {
      Filter::HighEngine& e = lane[l].engine;
      e.write = (e.write + n) & kDelayMask;
      e.read1 = (e.read1 + n) & kDelayMask;
      e.read2 = (e.read2 + n) & kDelayMask;
    }
  }
  alignas(16) float s0[kLanes], s1[kLanes], gains[kLanes];
  _mm_store_ps(s0, c.s0);
  _mm_store_ps(s1, c.s1);
  _mm_store_ps(gains, c.gain);
  for (int32_t l = 0; l < kLanes; ++l) {
    lane[l].left.s[0] = s0[l];
    lane[l].left.s[1] = s1[l];
    lane[l].gain = gains[l];
    lane[l].Finish();
  }
  float* const left[kLanes] = {quad.out[0][0], quad.out[1][0], quad.out[2][0], quad.out[3][0]};
  float* const right[kLanes] = {quad.out[0][1], quad.out[1][1], quad.out[2][1], quad.out[3][1]};
  PutLanes<Out>(yl, frames, left);
  PutLanes<Out>(yr, frames, right);
}
