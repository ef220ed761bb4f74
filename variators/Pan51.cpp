#include "variators/Pan51.h"

#include <immintrin.h>

#include <algorithm>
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

// The plain kernel's vector steps: four floats, or eight where the
// processor has AVX, the same operations lane by lane. ClampSample: NaN
// reads as 0, the rest is held to the signal limit.
struct Four {
  static constexpr int32_t kWidth = 4;
  using V = __m128;
  static V Load(const float* p) { return _mm_loadu_ps(p); }
  static V LoadRow(const float* p) { return _mm_load_ps(p); }
  static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static void StoreRow(float* p, V v) { _mm_store_ps(p, v); }
  static V Set(float x) { return _mm_set1_ps(x); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static V ClampSample(V x) {
    const V held = _mm_min_ps(_mm_max_ps(x, Set(-dsp::kSignalLimit)), Set(dsp::kSignalLimit));
    return _mm_and_ps(held, _mm_cmpord_ps(x, x));
  }
};

// Inlined by PlainKernelEight's flattening, which carries the target; the
// templates between pass its vectors only within that one function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define DRAVO_AVX_STEP __attribute__((target("avx")))
struct Eight {
  static constexpr int32_t kWidth = 8;
  using V = __m256;
  DRAVO_AVX_STEP static V Load(const float* p) { return _mm256_loadu_ps(p); }
  DRAVO_AVX_STEP static V LoadRow(const float* p) { return _mm256_load_ps(p); }
  DRAVO_AVX_STEP static void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  DRAVO_AVX_STEP static void StoreRow(float* p, V v) { _mm256_store_ps(p, v); }
  DRAVO_AVX_STEP static V Set(float x) { return _mm256_set1_ps(x); }
  DRAVO_AVX_STEP static V Add(V a, V b) { return _mm256_add_ps(a, b); }
  DRAVO_AVX_STEP static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  DRAVO_AVX_STEP static V ClampSample(V x) {
    const V held = _mm256_min_ps(_mm256_max_ps(x, Set(-dsp::kSignalLimit)), Set(dsp::kSignalLimit));
    return _mm256_and_ps(held, _mm256_cmp_ps(x, x, _CMP_ORD_Q));
  }
};
#undef DRAVO_AVX_STEP

const bool kEightWide = variator::ProcessorHasAvx();

// The inputs scaled into the rows (16- or 32-byte aligned) for frames
// [from, to), a multiple of the width apart.
template <class L, bool kStereo>
__attribute__((always_inline)) inline void StageRows(float in, const float* inLeft, const float* inRight, float* xl,
                                                     float* xr, float* sum, int32_t from, int32_t to) {
  const typename L::V gain = L::Set(in);
#pragma GCC unroll 1
  for (int32_t i = from; i < to; i += L::kWidth) {
    const typename L::V a = L::Mul(gain, L::ClampSample(L::Load(inLeft + i)));
    L::StoreRow(xl + i, a);
    if constexpr (kStereo) {
      const typename L::V b = L::Mul(gain, L::ClampSample(L::Load(inRight + i)));
      L::StoreRow(xr + i, b);
      L::StoreRow(sum + i, L::Add(a, b));
    }
  }
}

// to[i] += row[i] x gain (x second, the products in that order) for frames
// [from, to).
template <class L, bool kTwice = false>
__attribute__((always_inline)) inline void AddScaled(float* to, const float* row, float gain, int32_t from,
                                                     int32_t end, float second = 1.0f) {
  const typename L::V g = L::Set(gain);
  [[maybe_unused]] const typename L::V h = L::Set(second);
#pragma GCC unroll 1
  for (int32_t i = from; i < end; i += L::kWidth) {
    typename L::V y = L::Mul(L::LoadRow(row + i), g);
    if constexpr (kTwice) y = L::Mul(y, h);
    L::Store(to + i, L::Add(L::Load(to + i), y));
  }
}

// Every channel's additions for frames [from, to).
template <class L, bool kStereo>
__attribute__((always_inline)) inline void AddRows(const Pan51_c::Gains& g, const float* xl, const float* right,
                                                   const float* sum, float* const* ch, int32_t from, int32_t to) {
  AddScaled<L>(ch[0], xl, g.l, from, to);
  AddScaled<L>(ch[1], right, g.r, from, to);
  AddScaled<L>(ch[4], xl, g.ls, from, to);
  AddScaled<L>(ch[5], right, g.rs, from, to);
  if constexpr (kStereo) {
    AddScaled<L, true>(ch[2], sum, g.c, from, to, 0.5f);
    AddScaled<L>(ch[3], sum, g.lfe * 0.5f, from, to);
  } else {
    AddScaled<L>(ch[2], xl, g.c, from, to);
    AddScaled<L>(ch[3], xl, g.lfe, from, to);
  }
}

// A stage's frames past its last four (host blocks nearly always are
// multiples of four), out of line: unrolled and vectorised in place they
// made the panner's common path span several times the code lines it runs.
// The staging of the inputs and the additions, in the vector loops' order.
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

}  // namespace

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
  VariatorTone_c::StartNote(set, note, flag);
  if (!flag && currentParameters_) ClearState();
}

template <class Lanes, bool kStereo>
__attribute__((always_inline)) inline void Pan51_c::PlainKernel(int32_t frames, const float* inLeft,
                                                                const float* inRight, float* const* out) {
  // The inputs are scaled into local rows first and each channel is then
  // added in a loop of its own: with eight host pointers in one loop the
  // compiler cannot prove them apart and stays scalar. Each sample sees the
  // same operations in the same order, and a read of a row always precedes
  // the writes of its frames, so even overlapping buses sum as before. The
  // loops are written in vector steps: the compiler's own vector loops set
  // up their alias checks and remainders for each of the eight, which costs
  // more than a short piece's samples. Eight-wide steps leave at most one
  // four-wide one.
  const Gains g = gains_;
  const float in = inputGain_;
  // Stereo: the centre and the LFE take the sum, the left row stands for
  // both sides of a mono input.
  alignas(32) float xl[kStageFrames];
  alignas(32) float xr[kStageFrames];
  alignas(32) float sum[kStageFrames];
  for (int32_t done = 0; done < frames; done += kStageFrames) {
    const int32_t n = std::min(frames - done, kStageFrames);
    const int32_t wide = n & ~(Lanes::kWidth - 1);
    const int32_t whole = n & ~3;
    StageRows<Lanes, kStereo>(in, inLeft + done, inRight + done, xl, xr, sum, 0, wide);
    if (wide != whole) StageRows<Four, kStereo>(in, inLeft + done, inRight + done, xl, xr, sum, wide, whole);
    if (whole != n) StageTail<kStereo>(in, inLeft + done, inRight + done, xl, xr, sum, whole, n);
    const float* right = kStereo ? xr : xl;
    float* const ch[6] = {out[kL] + done, out[kR] + done, out[kC] + done, out[kLfe] + done, out[kLS] + done,
                          out[kRS] + done};
    AddRows<Lanes, kStereo>(g, xl, right, sum, ch, 0, wide);
    if (wide != whole) AddRows<Four, kStereo>(g, xl, right, sum, ch, wide, whole);
    if (whole != n)
      AddTail<kStereo>(g, xl, right, sum, ch[kL], ch[kR], ch[kC], ch[kLfe], ch[kLS], ch[kRS], whole, n);
  }
}

template <bool kStereo>
__attribute__((target("avx"), flatten)) void Pan51_c::PlainKernelEight(int32_t frames, const float* inLeft,
                                                              const float* inRight, float* const* out) {
  PlainKernel<Eight, kStereo>(frames, inLeft, inRight, out);
}
#pragma GCC diagnostic pop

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
    if (stereo) {
      kEightWide ? PlainKernelEight<true>(frames, inLeft, inRight, out)
                 : PlainKernel<Four, true>(frames, inLeft, inRight, out);
    } else {
      kEightWide ? PlainKernelEight<false>(frames, inLeft, inLeft, out)
                 : PlainKernel<Four, false>(frames, inLeft, inLeft, out);
    }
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
