#include "variators/Chorus1.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/AvxVectors.h"
#include "variators/RingTaps.h"
#include "variators/SampleVectors.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kTick = VariatorBase_c::kStepFrames;
// Tap speeds stay within about four semitones of normal.
constexpr double kSlowest = 0.7937;
constexpr double kFastest = 1.26;
// Sweep of tap A and B (LFO 0) and of taps C and E (LFOs 1 and 2).
constexpr float kMainSweep = 0.66666f;
constexpr float kSpreadSweep = 0.75f;
// The write index is pulled back above this count.
constexpr int32_t kPullAt = 1000000;
// Farthest reach of a tap in seconds: tap C at 6 ms with spread 0.9
// (x 2.107) and the full sweep (x 1.75).
constexpr double kReachSeconds = 0.0222;
// Frames behind that reach: one tick of lag, the interpolation neighbour,
// and the entry after it.
constexpr int32_t kReachFrames = kTick + 3;

double TapSpeed(double target, double position) {
  return std::clamp((target - position) * 0.125, kSlowest, kFastest);
}

const bool kWideTaps = variator::ProcessorHasAvx2();

// The four taps' positions and speeds (A, B, C, E) one vector each, for
// the kernel compiled for AVX2: its steps inlined there by flattening, so
// the vectors pass between them only within that one function. Each lane
// moves as the two-to-a-vector pairs do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
struct WideTaps {
  __m256d position;
  __m256d speed;
  __attribute__((target("avx"))) void Load(const double* p, const double* v) {
    position = _mm256_loadu_pd(p);
    speed = _mm256_loadu_pd(v);
  }
  __attribute__((target("avx"))) void SetSpeeds(const double* v) { speed = _mm256_loadu_pd(v); }
  __attribute__((target("avx"))) void Positions(double* p) const { _mm256_storeu_pd(p, position); }
  __attribute__((target("avx"))) void Speeds(double* v) const { _mm256_storeu_pd(v, speed); }
  __attribute__((target("avx"))) void Move() { position = _mm256_add_pd(position, speed); }
  __attribute__((target("avx2"))) __m128 Read(const float* line, int32_t mask) const {
    return variator::RingTaps::ReadGuarded(line, mask, position);
  }
};
#pragma GCC diagnostic pop

}  // namespace

Chorus1_c::Chorus1_c() {
  for (int32_t i = 0; i < kLfoCount; ++i) {
    lfo_[i].InitSegmentTables();
    lfo_[i].BindOutputs(&lfoOut_[i].value, &lfoOut_[i].increment, &lfoOut_[i].ticks);
  }
}

Chorus1_c::~Chorus1_c() {
  Part_c::Deactivate();
  ready_ = false;
}

int32_t Chorus1_c::GetTypeId() {
  return variator_ids::kChorus1;
}

void Chorus1_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kTime].DefineNumeric("Chorus Time", "ms", 4.0f, 1, 600, 2, 200, 0);
  p[kTimeSpread].DefineNumeric("Chorus TimeSpread", "%", 0.0f, 0, 90, 2, 30, 0);
  p[kSpeed].DefineNumeric("Chorus Speed", "Hz", 4.0f, 20, 4000, 3, 500, 0);
  p[kSpeedSpread].DefineNumeric("Chorus SpeedSpread", "%", 0.0f, 0, 90, 2, 30, 0);
  p[kWet].DefineNumeric("Chorus Wet", "%", 0.0f, 0, 100, 2, 60, 0);
  p[kMode].DefineNumeric("Chorus Mode", "", 0.0f, 0, 1, 0, 0, 0);
  p[kInvert].DefineOffOn("Invert Signal", 0);
  p[kDry].DefineNumeric("Chorus Dry", "%", 0.0f, 0, 100, 2, 100, 0);
  p[kStereo].DefineNumeric("Chorus Stereo", "%", 0.0f, 0, 100, 2, 100, 0);
  paraSet_->CopyFirstSetToAll();
}

void Chorus1_c::SetSampleRate(float rate) {
  AudioPause pause(*this);
  line_.Free();
  mask_ = 0;
  const int32_t sweep = 1 + static_cast<int32_t>(0.012 * static_cast<double>(rate));
  const int32_t reach = static_cast<int32_t>(kReachSeconds * static_cast<double>(rate)) + kReachFrames;
  if (!variator::RateInRange(rate, 0.0f) || !line_.Resize(dsp::PowerOfTwoAtLeast(std::max(sweep, reach)))) {
    ready_ = false;
    return;
  }
  mask_ = line_.Length() - 1;
  ClearState();
  // The LFOs run only inside this part's blocks: their rate changes in the pause too.
  for (LFOSimp_c& lfo : lfo_) lfo.SetSampleRate(rate);
  VariatorInst_c::SetSampleRate(rate);
}

void Chorus1_c::CheckReady() {
  ready_ = line_.Present() && sampleRate_ > kMinRate;
}

void Chorus1_c::Resume() {
  VariatorInst_c::Resume();
  if (!ready_) return;
  const int32_t set = currentSet_ < 0 ? 0 : currentSet_;
  for (LFOSimp_c& lfo : lfo_) {
    lfo.SetText(set, LFOSimp_c::kWaveform, "Triang");
    lfo.NoteOn(set, Note_c(60, 100), false, false);
  }
}

void Chorus1_c::ClearState() {
  writeIndex_ = 100;
  for (double& p : position_) p = 0.0;
  // The ring and its guard entry.
  if (line_.Present()) std::memset(line_.Line(0), 0, sizeof(float) * static_cast<size_t>(line_.Length() + 1));
}

void Chorus1_c::SetLfoRate(int32_t i, int32_t s, int32_t centiHz) {
  lfo_[i].SetInt(s, LFOSimp_c::kFrequency, centiHz);
  lfo_[i].SetInt(s, LFOSimp_c::kNoteValue, kNoteValueOff);
}

void Chorus1_c::Recalculate(int32_t reason, int32_t set, int32_t index) {
  const Parameter_c* p = currentParameters_;
  if (p && ready_) {
    if (index == -1 || index == kSpeed || index == kSpeedSpread) {
      // trunc(speed x 100) in 1/100 Hz, from the stored thousandths of a hertz
      // and hundredths of spread, so no rounding of the real values moves it.
      // Parameters only: each LFO reads them at its own next segment.
      const int32_t speed = p[kSpeed].GetInt();
      const int32_t spread = p[kSpeedSpread].GetInt();
      SetLfoRate(0, currentSet_, speed / 10);
      SetLfoRate(1, currentSet_, (100 - spread) * speed / 1000);
      SetLfoRate(2, currentSet_, (100 + spread) * speed / 1000);
    }
    // The taps are the block's: they move at its start.
    if (index == kMode || reason == kRecalcProgramLoad) alignTaps_.store(true);
  }
  VariatorInst_c::Recalculate(reason, set, index);
}

void Chorus1_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  const float rate = sampleRate_;
  const float spread = p[kTimeSpread].GetReal();
  delay_ = p[kTime].GetReal() * rate * 0.001f;
  delay1_ = (spread * 1.23f + 1.0f) * delay_;
  delay2_ = (1.0f - spread * 1.44f) * delay_;

  float w = p[kWet].GetReal();
  if (p[kInvert].IsOn()) w = -w;
  const float st = p[kStereo].GetReal();
  const float level = std::fabs(w);
  // Louder wet lowers everything, so the sum stays near unity.
  const float k = 1.0f - level * 0.43f - level * st * 0.19f;
  same_ = (0.5f + st * 0.5f) * w * k;
  cross_ = (0.5f - st * 0.5f) * w * k;
  dry_ = p[kDry].GetReal() * k;
}

float Chorus1_c::TailSeconds() {
  return kTailSeconds;
}

float Chorus1_c::AdvanceLfo(int32_t i) {
  LfoOutput& o = lfoOut_[i];
  o.value += o.increment;
  if (--o.ticks <= 0) lfo_[i].LFOSimp_c::NextSegment();
  return o.value;
}

void Chorus1_c::Process(int32_t frames) {
  if (!currentParameters_) return;
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [this](int32_t n, const variator::EffectBlock& io) {
                             if (alignTaps_.exchange(false)) position_[kC] = position_[kE] = position_[kA];
                             ForOutputPolicy([&](auto out) { Dispatch<decltype(out)>(n, io); });
                             PullBack();
                           });
}

void Chorus1_c::PullBack() {
  if (writeIndex_ <= kPullAt) return;
  const int32_t length = line_.Length();
  const int32_t pulled = writeIndex_ % length + length;
  const double shift = writeIndex_ - pulled;
  writeIndex_ = pulled;
  position_[kA] -= shift;
  position_[kB] -= shift;
  // Taps C and E move along once they have run; a whole number of lines
  // keeps each on its place in the ring.
  if (position_[kC] > 0.0001) {
    for (int32_t t : {kC, kE}) {
      position_[t] -= shift;
      if (position_[t] < 0.0) position_[t] += length * std::ceil(-position_[t] / length);
    }
  }
}

template <class Out>
void Chorus1_c::Dispatch(int32_t frames, const variator::EffectBlock& io) {
  const bool four = currentParameters_[kMode].GetInt() != 0;
  // Two taps move only one pair: a vector of two does that as well.
  if (kWideTaps && four) {
    io.stereoInput ? KernelWide<Out, true>(frames, io) : KernelWide<Out, false>(frames, io);
    return;
  }
  if (io.stereoInput) {
    if (four)
      Kernel<Out, true, true>(frames, io);
    else
      Kernel<Out, true, false>(frames, io);
  } else {
    if (four)
      Kernel<Out, false, true>(frames, io);
    else
      Kernel<Out, false, false>(frames, io);
  }
}

template <class Out, bool kStereo>
__attribute__((target("avx2"), flatten)) void Chorus1_c::KernelWide(int32_t frames, const variator::EffectBlock& io) {
  Kernel<Out, kStereo, true, true>(frames, io);
}

template <class Out, bool kStereo, bool kFourTaps, bool kWide>
void Chorus1_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  float* const line = line_.Line(0);
  const int32_t mask = mask_;
  const double d = static_cast<double>(delay_);
  const double d1 = static_cast<double>(delay1_);
  const double d2 = static_cast<double>(delay2_);
  // The inputs clamped, and the line's entries formed, four at a time ahead
  // of the frame loop; the output mixed four at a time after it. The frame
  // loop only writes the line and reads the taps.
  alignas(16) float inL[VariatorBase_c::kMaxFrames];
  alignas(16) float inR[VariatorBase_c::kMaxFrames];
  alignas(16) float entries[VariatorBase_c::kMaxFrames];
  // Per frame the two sums heard (four taps: A + C, B + E; two: A, B).
  alignas(16) float heard[2 * VariatorBase_c::kMaxFrames];
  variator::ClampSamples(io.inLeft, inL, frames);
  if constexpr (kStereo) {
    variator::ClampSamples(io.inRight, inR, frames);
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4)
      _mm_store_ps(entries + i, _mm_mul_ps(_mm_add_ps(_mm_load_ps(inL + i), _mm_load_ps(inR + i)), _mm_set1_ps(0.5f)));
    for (; i < frames; ++i) entries[i] = (inL[i] + inR[i]) * 0.5f;
  }
  const float* const entry = kStereo ? entries : inL;

  int32_t w = writeIndex_;
  if constexpr (kWide) {
    static_assert(kFourTaps);
    WideTaps taps;
    taps.Load(position_, speed_);
    for (int32_t start = 0; start < frames; start += kTick) {
      const double at = w;
      double p[4];
      double v[4];
      taps.Positions(p);
      const double s0 = static_cast<double>(AdvanceLfo(0) * kMainSweep);
      v[kA] = TapSpeed(at - (1.0 + s0) * d, p[kA]);
      v[kB] = TapSpeed(at - (1.0 - s0) * d, p[kB]);
      const double s1 = static_cast<double>(AdvanceLfo(1) * kSpreadSweep);
      const double s2 = static_cast<double>(AdvanceLfo(2) * kSpreadSweep);
      v[kC] = TapSpeed(at - (1.0 - s1) * d1, p[kC]);
      v[kE] = TapSpeed(at - (1.0 + s2) * d2, p[kE]);
      taps.SetSpeeds(v);
      const int32_t end = std::min(start + kTick, frames);
      for (int32_t k = start; k < end; ++k) {
        line[w & mask] = entry[k];
        if ((w & mask) == 0) line[mask + 1] = entry[k];
        ++w;
        const __m128 y = taps.Read(line, mask);
        _mm_storel_pi(reinterpret_cast<__m64*>(heard + 2 * k), _mm_add_ps(y, _mm_movehl_ps(y, y)));
        taps.Move();
      }
    }
    Mix<Out, kStereo, kFourTaps>(frames, io, inL, inR, heard);
    writeIndex_ = w;
    taps.Positions(position_);
    taps.Speeds(speed_);
    return;
  }
  // The taps two to a vector: (A, B) and (C, E), read four at once.
  __m128d posAB = _mm_setr_pd(position_[kA], position_[kB]);
  __m128d posCE = _mm_setr_pd(position_[kC], position_[kE]);
  __m128d speedAB = _mm_setr_pd(speed_[kA], speed_[kB]);
  __m128d speedCE = _mm_setr_pd(speed_[kC], speed_[kE]);

  for (int32_t start = 0; start < frames; start += kTick) {
    const double at = w;
    const double s0 = static_cast<double>(AdvanceLfo(0) * kMainSweep);
    speedAB = _mm_setr_pd(TapSpeed(at - (1.0 + s0) * d, _mm_cvtsd_f64(posAB)),
                          TapSpeed(at - (1.0 - s0) * d, _mm_cvtsd_f64(_mm_unpackhi_pd(posAB, posAB))));
    if constexpr (kFourTaps) {
      const double s1 = static_cast<double>(AdvanceLfo(1) * kSpreadSweep);
      const double s2 = static_cast<double>(AdvanceLfo(2) * kSpreadSweep);
      speedCE = _mm_setr_pd(TapSpeed(at - (1.0 - s1) * d1, _mm_cvtsd_f64(posCE)),
                            TapSpeed(at - (1.0 + s2) * d2, _mm_cvtsd_f64(_mm_unpackhi_pd(posCE, posCE))));
    }

    const int32_t end = std::min(start + kTick, frames);
    for (int32_t k = start; k < end; ++k) {
      line[w & mask] = entry[k];
      // The guard behind the ring repeats its first entry.
      if ((w & mask) == 0) line[mask + 1] = entry[k];
      ++w;
      // Lanes A, B, C, E; C and E are read but not heard with two taps.
      const __m128 y = variator::RingTaps::ReadGuarded(line, mask, posAB, posCE);
      // Four taps: A + C and B + E in the low lanes.
      const __m128 sums = kFourTaps ? _mm_add_ps(y, _mm_movehl_ps(y, y)) : y;
      _mm_storel_pi(reinterpret_cast<__m64*>(heard + 2 * k), sums);
      if constexpr (kFourTaps) posCE = _mm_add_pd(posCE, speedCE);
      posAB = _mm_add_pd(posAB, speedAB);
    }
  }
  Mix<Out, kStereo, kFourTaps>(frames, io, inL, inR, heard);

  writeIndex_ = w;
  _mm_storel_pd(&position_[kA], posAB);
  _mm_storeh_pd(&position_[kB], posAB);
  _mm_storel_pd(&position_[kC], posCE);
  _mm_storeh_pd(&position_[kE], posCE);
  _mm_storel_pd(&speed_[kA], speedAB);
  _mm_storeh_pd(&speed_[kB], speedAB);
  _mm_storel_pd(&speed_[kC], speedCE);
  _mm_storeh_pd(&speed_[kE], speedCE);
}

template <class Out, bool kStereo, bool kFourTaps>
void Chorus1_c::Mix(int32_t frames, const variator::EffectBlock& io, const float* inL, const float* inR,
                    const float* heard) const {
  const float* const right = kStereo ? inR : inL;
  float* outL = io.outLeft;
  float* outR = io.outRight;
  // first: A + C (four taps) or A; second: B + E or B. The sums in the order
  // a frame at a time adds them.
  const auto left = [&](auto dry, auto x, auto same, auto cross, auto first, auto second) {
    return dry * x + same * first + cross * second;
  };
  const auto rightOf = [&](auto dry, auto x, auto same, auto cross, auto first, auto second) {
    if constexpr (kFourTaps)
      return dry * x + same * second + cross * first;
    else
      return dry * x + cross * first + same * second;
  };
  int32_t i = 0;
  if (frames >= 4) {
    const variator::Float4 dry{_mm_set1_ps(dry_)};
    const variator::Float4 same{_mm_set1_ps(same_)};
    const variator::Float4 cross{_mm_set1_ps(cross_)};
    for (; i + 4 <= frames; i += 4) {
      const __m128 lo = _mm_load_ps(heard + 2 * i);
      const __m128 hi = _mm_load_ps(heard + 2 * i + 4);
      const variator::Float4 first{_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))};
      const variator::Float4 second{_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
      Out::Put4(outL, left(dry, variator::Float4{_mm_load_ps(inL + i)}, same, cross, first, second).v);
      Out::Put4(outR, rightOf(dry, variator::Float4{_mm_load_ps(right + i)}, same, cross, first, second).v);
    }
  }
  for (; i < frames; ++i) {
    Out::Put(outL, left(dry_, inL[i], same_, cross_, heard[2 * i], heard[2 * i + 1]));
    Out::Put(outR, rightOf(dry_, right[i], same_, cross_, heard[2 * i], heard[2 * i + 1]));
  }
}
