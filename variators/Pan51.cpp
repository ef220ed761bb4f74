#include "variators/Pan51.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "variators/AvxVectors.h"
#include "variators/VariatorTypeIds.h"

namespace {

enum Variant : int32_t { kPlain = 0, kLfeFiltered = 1, kFoldDown = 2 };
enum Channel : int32_t { kL = 0, kR = 1, kC = 2, kLfe = 3, kLS = 4, kRS = 5 };

// One side's factor of the equal-power law: 1.4 sqrt (share), in double, then
// single precision before the overall gain.
float SideGain(float share, float overall) {
  const double s = std::sqrt(static_cast<double>(std::max(share, 0.0f)));
  return static_cast<float>(1.4 * s) * overall;
}

float Floor(float gain) {
  return gain < Pan51_c::kGainFloor ? 0.0f : gain;
}

// dsp::ClampSample of four samples: NaN reads as 0, the rest is held to the
// signal limit.
inline __m128 ClampSamples(__m128 x) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-dsp::kSignalLimit)), _mm_set1_ps(dsp::kSignalLimit));
  return _mm_and_ps(held, _mm_cmpord_ps(x, x));
}

// Four frames: to += row x gain.
inline void AddScaled(float* to, __m128 row, float gain) {
  _mm_storeu_ps(to, _mm_add_ps(_mm_loadu_ps(to), _mm_mul_ps(row, _mm_set1_ps(gain))));
}

// A piece's frames past its last four (host blocks nearly always are
// multiples of four), out of line: unrolled and vectorised in place they
// made the panner's common path span several times the code lines it runs.
// The scaled inputs staged, then the additions, in the vector loop's order.
template <bool kStereo>
__attribute__((noinline, cold)) void StageTail(float in, const float* inLeft, const float* inRight, float* xl,
                                               float* xr, float* sum, int32_t whole, int32_t n) {
  for (int32_t i = whole; i < n; ++i) {
    xl[i] = in * dsp::ClampSample(inLeft[i]);
    if constexpr (kStereo) {
      xr[i] = in * dsp::ClampSample(inRight[i]);
      sum[i] = xl[i] + xr[i];
    }
  }
}

template <bool kStereo>
__attribute__((noinline, cold)) void AddTail(const Pan51_c::Gains& g, const float* xl, const float* right,
                                             const float* sum, float* l, float* r, float* c, float* lfe, float* ls,
                                             float* rs, int32_t whole, int32_t n) {
  const float halfLfe = g.lfe * 0.5f;
  for (int32_t i = whole; i < n; ++i) l[i] += xl[i] * g.l;
  for (int32_t i = whole; i < n; ++i) r[i] += right[i] * g.r;
  for (int32_t i = whole; i < n; ++i) ls[i] += xl[i] * g.ls;
  for (int32_t i = whole; i < n; ++i) rs[i] += right[i] * g.rs;
  if constexpr (kStereo) {
    for (int32_t i = whole; i < n; ++i) c[i] += sum[i] * g.c * 0.5f;
    for (int32_t i = whole; i < n; ++i) lfe[i] += sum[i] * halfLfe;
  } else {
    for (int32_t i = whole; i < n; ++i) c[i] += xl[i] * g.c;
    for (int32_t i = whole; i < n; ++i) lfe[i] += xl[i] * g.lfe;
  }
}

const bool kWideFrames = variator::ProcessorHasAvx();
std::atomic<bool> wideFrames{kWideFrames};

// Eight frames of the plain panner for the kernel compiled for AVX: inlined
// there by flattening, so the wide vectors stay within that one function.
// Each lane gets the four-frame loop's operations in its order.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
struct EightFrames {
  __attribute__((target("avx"))) static __m256 Scaled(const float* x, float in) {
    const __m256 v = _mm256_loadu_ps(x);
    const __m256 held =
        _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-dsp::kSignalLimit)), _mm256_set1_ps(dsp::kSignalLimit));
    return _mm256_mul_ps(_mm256_set1_ps(in), _mm256_and_ps(held, _mm256_cmp_ps(v, v, _CMP_ORD_Q)));
  }

  // to += row x gain.
  __attribute__((target("avx"))) static void AddScaled(float* to, const __m256& row, float gain) {
    _mm256_storeu_ps(to, _mm256_add_ps(_mm256_loadu_ps(to), _mm256_mul_ps(row, _mm256_set1_ps(gain))));
  }

  template <bool kStereo>
  __attribute__((target("avx"))) static void Add(const Pan51_c::Gains& g, float in, const float* inLeft,
                                                 const float* inRight, float* const (&ch)[6], int32_t i) {
    const __m256 a = Scaled(inLeft + i, in);
    const __m256 b = kStereo ? Scaled(inRight + i, in) : a;
    AddScaled(ch[kL] + i, a, g.l);
    AddScaled(ch[kR] + i, b, g.r);
    AddScaled(ch[kLS] + i, a, g.ls);
    AddScaled(ch[kRS] + i, b, g.rs);
    if constexpr (kStereo) {
      const __m256 sum = _mm256_add_ps(a, b);
      AddScaled(ch[kC] + i, _mm256_mul_ps(sum, _mm256_set1_ps(g.c)), 0.5f);
      AddScaled(ch[kLfe] + i, sum, g.lfe * 0.5f);
    } else {
      AddScaled(ch[kC] + i, a, g.c);
      AddScaled(ch[kLfe] + i, a, g.lfe);
    }
  }
};
#pragma GCC diagnostic pop

}  // namespace

void Pan51_c::UseBaselineFrames(bool baseline) {
  wideFrames.store(kWideFrames && !baseline, std::memory_order_relaxed);
}

void Pan51_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kParameterCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kLeftRight].DefineNumeric("LeftRight", "", 0.0f, -100, 100, 2, 0, 0);
  p[kFrontRear].DefineNumeric("FrontRear", "", 0.0f, -100, 100, 2, 0, 0);
  // Decibel values are stored in fifths of a dB.
  p[kCenterVol].DefineDecibel("Center Vol.", -60, 0, -60 * 5, true);
  p[kLfeVol].DefineDecibel("LFE Vol.", -60, 0, -60 * 5, true);
  p[kOverallVol].DefineDecibel("Overall Vol.", -30, 0, -6 * 5, true);
  paraSet_->CopyFirstSetToAll();
}

void Pan51_c::ClearState() {
  filter1_ = 0.0f;
  filter2_ = 0.0f;
}

int32_t Pan51_c::GetTypeId() {
  return variator_ids::kPan51;
}

void Pan51_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  derivedFrom_ = p;
  if (!p) return;
  const float x = (p[kLeftRight].GetReal() + 1.0f) * 0.5f;
  const float y = (p[kFrontRear].GetReal() + 1.0f) * 0.5f;
  const float overall = p[kOverallVol].GetGain();
  const float left = SideGain(1.0f - x, overall);
  const float right = SideGain(x, overall);
  const float front = SideGain(1.0f - y, overall);
  const float rear = SideGain(y, overall);
  gains_.l = Floor(front * left);
  gains_.r = Floor(front * right);
  gains_.ls = Floor(rear * left);
  gains_.rs = Floor(rear * right);
  gains_.c = p[kCenterVol].GetGain();
  gains_.lfe = p[kLfeVol].GetGain();
  // Held to 0..1: an unset or very low rate must not make the low-pass
  // unstable (at 440 Hz and above the rule gives 440 / rate itself).
  const float coefficient = kLfeFactor * sampleRateRecip_;
  lfeCoefficient_ = coefficient > 0.0f ? std::min(coefficient, 1.0f) : 0.0f;
}

void Pan51_c::ParameterChanged(int32_t set, int32_t index) {
  Part_c::ParameterChanged(set, index);
  if (currentParameters_ && set == currentSet_) Recalculate(kRecalcParameter, set, index);
}

void Pan51_c::StartNote(int32_t set, Note_c note, bool flag) {
  Part_c::StartNote(set, note, flag);
  // The gains follow the note's parameters and the rate alone. Every change
  // of them asks this copy to derive again while it plays their set (a
  // write, a program load, a rate change: Recalculate); a request still
  // pending is taken here, one raised after this look by the next block,
  // as for a held note. Other parameters than those derived from, or none
  // before, derive at once. Most notes find the gains as they were, and the
  // derivation took a hundred instructions at each of a voice's panners.
  // Measured by bench_product NoteOn.
  if (currentParameters_ != derivedFrom_ || recalculateRequest_.load(std::memory_order_relaxed)) RecalculateNow();
  if (!flag && currentParameters_) ClearState();
}

template <bool kStereo>
__attribute__((target("avx"), flatten)) void Pan51_c::PlainKernelWide(int32_t frames, const float* inLeft,
                                                                      const float* inRight, float* const* out) {
  PlainKernel<kStereo, true>(frames, inLeft, inRight, out);
}

template <bool kStereo, bool kWide>
__attribute__((always_inline)) inline void Pan51_c::PlainKernel(int32_t frames, const float* inLeft,
                                                                const float* inRight, float* const* out) {
  // Four frames at a time: the scaled input is read once into registers and
  // added to each of the six channels, each sample with the frame loop's
  // operations in its order. The four frames' inputs are read before any
  // channel's four frames are written, so a bus that is both input and
  // output sums as frame by frame. Written in four-float steps: the
  // compiler's own vector loops over eight host pointers could not prove
  // them apart and stayed scalar.
  const Gains g = gains_;
  const float in = inputGain_;
  const float halfLfe = g.lfe * 0.5f;
  float* const l = out[kL];
  float* const r = out[kR];
  float* const c = out[kC];
  float* const lfe = out[kLfe];
  float* const ls = out[kLS];
  float* const rs = out[kRS];
  const __m128 scale = _mm_set1_ps(in);
  const int32_t whole = frames & ~3;
  int32_t i = 0;
  if constexpr (kWide) {
    float* const channels[6] = {l, r, c, lfe, ls, rs};
#pragma GCC unroll 1
    for (; i + 8 <= whole; i += 8) EightFrames::Add<kStereo>(g, in, inLeft, inRight, channels, i);
  }
#pragma GCC unroll 1
  for (; i < whole; i += 4) {
    const __m128 a = _mm_mul_ps(scale, ClampSamples(_mm_loadu_ps(inLeft + i)));
    const __m128 b = kStereo ? _mm_mul_ps(scale, ClampSamples(_mm_loadu_ps(inRight + i))) : a;
    AddScaled(l + i, a, g.l);
    AddScaled(r + i, b, g.r);
    AddScaled(ls + i, a, g.ls);
    AddScaled(rs + i, b, g.rs);
    if constexpr (kStereo) {
      const __m128 sum = _mm_add_ps(a, b);
      AddScaled(c + i, _mm_mul_ps(sum, _mm_set1_ps(g.c)), 0.5f);
      AddScaled(lfe + i, sum, halfLfe);
    } else {
      AddScaled(c + i, a, g.c);
      AddScaled(lfe + i, a, g.lfe);
    }
  }
  if (whole == frames) return;
  alignas(16) float xl[4];
  alignas(16) float xr[4];
  alignas(16) float sum[4];
  const int32_t n = frames - whole;
  StageTail<kStereo>(in, inLeft + whole, inRight + whole, xl, xr, sum, 0, n);
  AddTail<kStereo>(g, xl, kStereo ? xr : xl, sum, l + whole, r + whole, c + whole, lfe + whole, ls + whole,
                   rs + whole, 0, n);
}

template <int32_t kVariant, bool kStereo>
void Pan51_c::Kernel(int32_t frames, const float* inLeft, const float* inRight, float* const* out) {
  const Gains g = gains_;
  const float a = lfeCoefficient_;
  const float in = inputGain_;
  float s1 = filter1_;
  float s2 = filter2_;
  float* l = out[kL];
  float* r = out[kR];
  float* c = out[kC];
  float* lfe = out[kLfe];
  float* ls = out[kLS];
  float* rs = out[kRS];
  // Fold-down sums, fixed for the block.
  const float foldLeft = kStereo ? g.l + g.ls : g.l + g.ls + g.c * 0.5f;
  const float foldRight = kStereo ? g.r + g.rs : g.r + g.rs + g.c * 0.5f;
  const float halfC = g.c * 0.5f;
  const float halfLfe = g.lfe * 0.5f;
  for (int32_t i = 0; i < frames; ++i) {
    const float xl = in * dsp::ClampSample(inLeft[i]);
    const float xr = kStereo ? in * dsp::ClampSample(inRight[i]) : xl;
    if constexpr (kVariant != kPlain) {
      // The LFE feed: the mono input, the stereo sum, or (folding) the mean.
      const float feed = !kStereo ? xl : (kVariant == kFoldDown ? (xl + xr) * 0.5f : xl + xr);
      s1 += (feed - s1) * a;
      s2 += (s1 - s2) * a;
    }
    if constexpr (kVariant == kFoldDown) {
      if constexpr (kStereo) {
        const float shared = s2 * halfLfe + (xl + xr) * 0.5f * halfC;
        l[i] += xl * foldLeft + shared;
        r[i] += xr * foldRight + shared;
      } else {
        l[i] += xl * foldLeft + s2 * halfLfe;
        r[i] += xl * foldRight + s2 * halfLfe;
      }
    } else {
      l[i] += xl * g.l;
      r[i] += xr * g.r;
      ls[i] += xl * g.ls;
      rs[i] += xr * g.rs;
      if constexpr (kStereo) {
        const float sum = xl + xr;
        c[i] += sum * g.c * 0.5f;
        lfe[i] += (kVariant == kLfeFiltered ? s2 : sum) * halfLfe;
      } else {
        c[i] += xl * g.c;
        lfe[i] += (kVariant == kLfeFiltered ? s2 : xl) * g.lfe;
      }
    }
  }
  // Filter memory that turned non-finite starts again from silence.
  filter1_ = std::isfinite(s1) ? dsp::FlushDenormal(s1) : 0.0f;
  filter2_ = std::isfinite(s2) ? dsp::FlushDenormal(s2) : 0.0f;
}

template <int32_t kVariant>
__attribute__((always_inline)) inline void Pan51_c::KernelFor(bool stereo, int32_t frames, const float* inLeft,
                                                              const float* inRight, float* const* out) {
  if constexpr (kVariant == kPlain) {
    const bool wide = wideFrames.load(std::memory_order_relaxed);
    if (stereo)
      wide ? PlainKernelWide<true>(frames, inLeft, inRight, out) : PlainKernel<true>(frames, inLeft, inRight, out);
    else
      wide ? PlainKernelWide<false>(frames, inLeft, inLeft, out) : PlainKernel<false>(frames, inLeft, inLeft, out);
  } else if (stereo) {
    Kernel<kVariant, true>(frames, inLeft, inRight, out);
  } else {
    Kernel<kVariant, false>(frames, inLeft, inLeft, out);
  }
}

void Pan51_c::Process(int32_t frames) {
  frames = PieceFrames(frames);
  InBuffer2_c* in = busA_;
  InBuffer2_c* out = patchLinkA_;
  if (!currentParameters_ || frames == 0 || !in || !out) return;
  ApplyRecalculateRequest();
  const bool stereo = in->HasStereoContent();
  float* inLeft = nullptr;
  float* inRight = nullptr;
  const bool read = stereo ? in->StereoContentRead(&inLeft, &inRight) : in->GetMonoRead(&inLeft, false);
  if (!read || !inLeft) return;
  float* channels[6] = {};
  if (out->DirectSurroundWrite(channels) || out->BeginSurroundWrite(channels)) {
    if (stereoFoldDown_)
      KernelFor<kFoldDown>(stereo, frames, inLeft, inRight, channels);
    else if (lfeLowPass_)
      KernelFor<kLfeFiltered>(stereo, frames, inLeft, inRight, channels);
    else
      KernelFor<kPlain>(stereo, frames, inLeft, inRight, channels);
    out->EndSurroundWrite();
    return;
  }
  // A folded-down panner writes left and right only, so an output bus
  // without 5.1 channels behind it (two host outputs) takes it as a pair.
  if (!stereoFoldDown_ || !out->BeginStereoWrite(&channels[kL], &channels[kR])) return;
  KernelFor<kFoldDown>(stereo, frames, inLeft, inRight, channels);
  out->EndStereoWrite();
}
