/*
 * Runs two peaking biquad bands in series over mono or stereo blocks. DeriveFromParameters
 * recomputes coefficients only for bands whose gain magnitude exceeds kBypassDb. Process picks
 * mono or stereo content, and Dispatch picks a kernel with only the active sections compiled in;
 * stereo runs both channels in the two lanes of a double vector. Memories live in memory_ between
 * blocks: they are copied to locals per block, written back, then SettleMemories resets non-finite
 * ones and flushes denormals. SetSampleRate changes the rate while processing is held paused.
 */
#include "variators/EQ2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Keeps the recursions off denormal numbers; alternates every frame.
constexpr float kOffset = 1e-7f;

// One peaking section, direct form I.
inline double Section(const EQ2_c::Band& b, EQ2_c::Memory& m, double x) {
  // Direct form I: the new output from this input, the last two inputs and the last two outputs,
  // scaled by 1 / a0.
  const double y = (b.b0 * x + b.b1 * m.x1 + b.b2 * m.x2 - b.a1 * m.y1 - b.a2 * m.y2) * b.invA0;
  m.x2 = m.x1;
  m.x1 = x;
  m.y2 = m.y1;
  m.y1 = y;
  return y;
}

// The two channels of a stereo block side by side, left in the low lane:
// the same operations in the same order per lane, so the same bits.
struct PairBand {
  // The same coefficients broadcast to both lanes.
  __m128d b0, b1, b2, a1, a2, invA0;
  explicit PairBand(const EQ2_c::Band& b)
      : b0(_mm_set1_pd(b.b0)),
        b1(_mm_set1_pd(b.b1)),
        b2(_mm_set1_pd(b.b2)),
        a1(_mm_set1_pd(b.a1)),
        a2(_mm_set1_pd(b.a2)),
        invA0(_mm_set1_pd(b.invA0)) {}
};
struct PairMemory {
  __m128d x1, x2, y1, y2;
  // Left memory goes in the low lane and right in the high lane; Store splits them the same way.
  PairMemory(const EQ2_c::Memory& l, const EQ2_c::Memory& r)
      : x1(_mm_setr_pd(l.x1, r.x1)),
        x2(_mm_setr_pd(l.x2, r.x2)),
        y1(_mm_setr_pd(l.y1, r.y1)),
        y2(_mm_setr_pd(l.y2, r.y2)) {}
  void Store(EQ2_c::Memory& l, EQ2_c::Memory& r) const {
    _mm_storel_pd(&l.x1, x1);
    _mm_storeh_pd(&r.x1, x1);
    _mm_storel_pd(&l.x2, x2);
    _mm_storeh_pd(&r.x2, x2);
    _mm_storel_pd(&l.y1, y1);
    _mm_storeh_pd(&r.y1, y1);
    _mm_storel_pd(&l.y2, y2);
    _mm_storeh_pd(&r.y2, y2);
  }
};

inline __m128d PairSection(const PairBand& b, PairMemory& m, __m128d x) {
  // Adds and subtracts in the same order as Section, so each lane gives the scalar section's bits.
  const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(b.b0, x), _mm_mul_pd(b.b1, m.x1)), _mm_mul_pd(b.b2, m.x2));
  const __m128d y = _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(sum, _mm_mul_pd(b.a1, m.y1)), _mm_mul_pd(b.a2, m.y2)), b.invA0);
  m.x2 = m.x1;
  m.x1 = x;
  m.y2 = m.y1;
  m.y1 = y;
  return y;
}

// dsp::ClampSample on four samples: NaN to 0, then held to the limits.
inline __m128 ClampFour(__m128 x) {
  // The ordered compare is all zeros for NaN, so the and turns NaN into 0 before the limits apply.
  const __m128 number = _mm_and_ps(x, _mm_cmpord_ps(x, x));
  return _mm_min_ps(_mm_max_ps(number, _mm_set1_ps(-dsp::kSignalLimit)), _mm_set1_ps(dsp::kSignalLimit));
}

}  // namespace

// At 0 dB a = 1, so b0 = a0, b1 = a1 and b2 = a2, and each section is the identity.
EQ2_c::EQ2_c() {
  // 0 dB everywhere: the sections pass the signal unchanged until set.
  for (Band& band : band_) SetBand(band, 440.0, 0.0, 1.0, 1.0 / 44100.0);
}

void EQ2_c::SetBand(Band& band, double f, double g, double q, double t) {
  // a = 10^(g / 40): 6 dB gives about 1.413, and −6 dB about 0.708.
  band.a = std::pow(10.0, g * 0.025);
  // Frequencies beyond the sample rate fold back onto it, never past.
  band.w0 = std::min(f * t, 1.0) * kTwoPi;
  band.cosW0 = std::cos(band.w0);
  band.sinW0 = std::sin(band.w0);
  band.alpha = band.sinW0 / (2.0 * q);
  band.b0 = 1.0 + band.alpha * band.a;
  band.b1 = -2.0 * band.cosW0;
  band.b2 = 1.0 - band.alpha * band.a;
  band.a0 = 1.0 + band.alpha / band.a;
  band.a1 = -2.0 * band.cosW0;
  band.a2 = 1.0 - band.alpha / band.a;
  band.invA0 = 1.0 / band.a0;
}

void EQ2_c::SetSampleRate(float rate) {
  // The pause is held while the base changes the rate, so no block runs during the change.
  AudioPause pause(*this);
  VariatorInst_c::SetSampleRate(rate);
}

void EQ2_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (AdoptParameterSet(shared, sets, kCount)) {
    Parameter_c* p = paraSet_->GetSet(0);
    if (!p) return;
    // With gainRange_ 18 the gain bounds are ±180.
    const int32_t range = gainRange_ * 10;
    p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    for (int32_t band = 0; band < kBands; ++band) {
      // Band 0 takes parameters 1–3 and band 1 takes 4–6, matching kFreq1 to kQ2.
      Parameter_c* b = p + 1 + band * 3;
      b[0].DefineNumeric("Freq", "Hz", 4.0f, 20, 11000, 0, 440, 0);
      b[1].DefineNumeric("Gain", "dB", 0.0f, -range, range, 1, 0, 0);
      b[2].DefineNumeric("Q", "Q", 4.0f, 33, 1200, 2, 100, 0);
    }
    paraSet_->CopyFirstSetToAll();
  }
  Update();
}

void EQ2_c::ClearState() {
  // Every band and channel memory returns to zeros; coefficients are kept.
  for (auto& band : memory_)
    for (Memory& m : band) m = Memory{};
}

int32_t EQ2_c::GetTypeId() {
  return variator_ids::kEQ2;
}

void EQ2_c::CheckReady() {
  Part_c::CheckReady();
  // Keeps the base's verdict and adds the parameter set and the rate above kMinRate.
  ready_ = ready_ && paraSet_ && sampleRate_ > kMinRate;
}

void EQ2_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  const double period = 1.0 / static_cast<double>(sampleRate_);
  for (int32_t band = 0; band < kBands; ++band) {
    const Parameter_c* b = p + 1 + band * 3;
    // Example: gain 0.05 dB turns the band off, and its old coefficients stay for when it comes
    // back.
    active_[band] = std::fabs(b[1].GetReal()) > kBypassDb;
    if (active_[band])
      SetBand(band_[band], static_cast<double>(b[0].GetReal()), static_cast<double>(b[1].GetReal()),
              static_cast<double>(b[2].GetReal()), period);
  }
}

float EQ2_c::TailSeconds() {
  return kTailSeconds;
}

template <class Out, int32_t kChannels, bool kFirst, bool kSecond>
void EQ2_c::Kernel(int32_t frames, const float* const* in, float* const* out) {
  // Stereo goes to StereoKernel; the scalar loop below serves only the mono instantiation.
  if constexpr (kChannels == 2) {
    StereoKernel<Out, kFirst, kSecond>(frames, in, out);
    return;
  }
  const Band first = band_[0];
  const Band second = band_[1];
  Memory m1[2] = {memory_[0][0], memory_[0][1]};
  Memory m2[2] = {memory_[1][0], memory_[1][1]};
  float* cursor[2] = {out[0], kChannels == 2 ? out[1] : nullptr};
  float offset = kOffset;
  for (int32_t i = 0; i < frames; ++i) {
    // Flipped before first use, so frame 0 gets −kOffset, as in StereoKernel.
    offset = -offset;
    for (int32_t c = 0; c < kChannels; ++c) {
      // Clamped and offset in float, then widened to double for the sections.
      double x = static_cast<double>(dsp::ClampSample(in[c][i]) + offset);
      if constexpr (kFirst) x = Section(first, m1[c], x);
      if constexpr (kSecond) x = Section(second, m2[c], x);
      Out::Put(cursor[c], static_cast<float>(x));
    }
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    memory_[0][c] = m1[c];
    memory_[1][c] = m2[c];
  }
}

template <class Out, bool kFirst, bool kSecond>
void EQ2_c::StereoKernel(int32_t frames, const float* const* in, float* const* out) {
  // The inputs, held and offset, as [left, right] pairs first: the
  // recursion then runs on registers alone.
  alignas(16) double x[2 * kMaxFrames];
  const __m128 offsets = _mm_setr_ps(-kOffset, kOffset, -kOffset, kOffset);
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    const __m128 l = _mm_add_ps(ClampFour(_mm_loadu_ps(in[0] + i)), offsets);
    const __m128 r = _mm_add_ps(ClampFour(_mm_loadu_ps(in[1] + i)), offsets);
    const __m128 low = _mm_unpacklo_ps(l, r);
    const __m128 high = _mm_unpackhi_ps(l, r);
    // cvtps_pd widens the low two floats, giving [L0, R0]; movehl brings L1 and R1 down for the
    // next store.
    _mm_store_pd(x + 2 * i, _mm_cvtps_pd(low));
    _mm_store_pd(x + 2 * i + 2, _mm_cvtps_pd(_mm_movehl_ps(low, low)));
    _mm_store_pd(x + 2 * i + 4, _mm_cvtps_pd(high));
    _mm_store_pd(x + 2 * i + 6, _mm_cvtps_pd(_mm_movehl_ps(high, high)));
  }
  for (; i < frames; ++i) {
    // The offset turns every frame from -kOffset at frame 0.
    const float offset = (i & 1) ? kOffset : -kOffset;
    x[2 * i] = static_cast<double>(dsp::ClampSample(in[0][i]) + offset);
    x[2 * i + 1] = static_cast<double>(dsp::ClampSample(in[1][i]) + offset);
  }
  const PairBand first(band_[0]);
  const PairBand second(band_[1]);
  PairMemory m1(memory_[0][0], memory_[0][1]);
  PairMemory m2(memory_[1][0], memory_[1][1]);
  float* left = out[0];
  float* right = out[1];
  for (i = 0; i < frames; ++i) {
    __m128d y = _mm_load_pd(x + 2 * i);
    if constexpr (kFirst) y = PairSection(first, m1, y);
    if constexpr (kSecond) y = PairSection(second, m2, y);
    const __m128 f = _mm_cvtpd_ps(y);
    Out::Put(left, _mm_cvtss_f32(f));
    // Lane 1 of the converted pair is the right channel.
    Out::Put(right, _mm_cvtss_f32(_mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1))));
  }
  m1.Store(memory_[0][0], memory_[0][1]);
  m2.Store(memory_[1][0], memory_[1][1]);
}

template <class Out, int32_t kChannels>
void EQ2_c::Dispatch(int32_t frames, const float* const* in, float* const* out) {
  // A band that is off is never compiled into the kernel, so its memory is left untouched.
  if (active_[0] && active_[1])
    Kernel<Out, kChannels, true, true>(frames, in, out);
  else if (active_[0])
    Kernel<Out, kChannels, true, false>(frames, in, out);
  else if (active_[1])
    Kernel<Out, kChannels, false, true>(frames, in, out);
  else
    Kernel<Out, kChannels, false, false>(frames, in, out);
}

void EQ2_c::Process(int32_t frames) {
  ProcessingScope scope(*this);
  // Returns without processing when the scope cannot be entered.
  if (!scope.Entered()) return;
  const int32_t n = PieceFrames(frames);
  InBuffer2_c* input = busA_;
  InBuffer2_c* output = patchLinkA_;
  if (ready_ && n > 0 && input && output) {
    // Applied before any kernel runs, so this block uses the current coefficients.
    ApplyRecalculateRequest();
    float* in[2] = {};
    float* out[2] = {};
    // Mono is checked first; content that is neither mono nor stereo passes through no kernel.
    if (input->HasMonoContent()) {
      if (input->GetMonoRead(&in[0], false) && output->BeginMonoWrite(&out[0], false)) {
        ForOutputPolicy([&](auto policy) { Dispatch<decltype(policy), 1>(n, in, out); });
        output->EndMonoWrite();
      }
    } else if (input->HasStereoContent()) {
      if (input->GetStereoRead(&in[0], &in[1]) && output->BeginStereoWrite(&out[0], &out[1])) {
        ForOutputPolicy([&](auto policy) { Dispatch<decltype(policy), 2>(n, in, out); });
        output->EndStereoWrite();
      }
    }
    // Runs after every ready block, whether or not a kernel ran.
    SettleMemories();
  }
}

void EQ2_c::SettleMemories() {
  for (auto& band : memory_) {
    for (Memory& m : band) {
      // A memory that turned non-finite would hold the band silent or
      // ringing for good: it starts again from silence.
      if (!std::isfinite(m.x1 + m.x2 + m.y1 + m.y2)) m = Memory{};
      // Only outputs are flushed; the inputs carry the alternating offset.
      m.y1 = dsp::FlushDenormal(m.y1);
      m.y2 = dsp::FlushDenormal(m.y2);
    }
  }
}
