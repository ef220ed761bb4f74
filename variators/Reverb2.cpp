#include "variators/Reverb2.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/DelayLines.h"
#include "variators/ReverbNetwork.h"
#include "variators/SampleVectors.h"
#include "variators/VariatorTypeIds.h"

namespace {

// Line lengths at 44100 Hz, [side][pair]: spread so that no two combs share
// a common period, and the right side a little apart from the left so the
// two tails decorrelate.
constexpr int32_t kCombLengths[2][Reverb2_c::kCombPairs] = {{1116, 1211, 1277, 1379, 1422, 1514, 1557, 1641},
                                                            {1139, 1188, 1300, 1356, 1445, 1491, 1580, 1617}};
constexpr int32_t kAllpassLengths[2][Reverb2_c::kAllpassPairs] = {{556, 467, 341, 246, 193, 316},
                                                                  {579, 441, 364, 225, 216, 293}};
// 125 ms and a little more at 44100 Hz: every predelay fits.
constexpr int32_t kPredelayLength = 5515;
// Sweep rates of the comb read offsets (Hz), [side][pair].
constexpr float kCombRates[2][Reverb2_c::kCombPairs] = {
    {1.87592f, 1.82580f, 1.78284f, 1.69692f, 1.63964f, 1.51792f, 1.48212f, 1.41768f},
    {1.86876f, 1.80432f, 1.76136f, 1.70408f, 1.61100f, 1.53224f, 1.43916f, 1.42484f}};
constexpr float kAllpassGain = 0.5f;
// Each comb's feedback loses 60 dB over "RevTime" in passes of this length.
constexpr double kCombPass = 0.029;
// "Diffusors" 2 .. 6 give an input gain of 0.05 .. 0.01: more all-passes, less level.
constexpr float kInputGainBase = 0.07f;
constexpr float kInputGainPerDiffusor = 0.01f;

constexpr char kPredelayNoteEntries[] =
    " Off  1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";
static_assert(sizeof(kPredelayNoteEntries) - 1 ==
              5 * (Reverb2_c::kLastPredelayNote - Reverb2_c::kFirstPredelayNote + 1));

}  // namespace

Reverb2_c::Reverb2_c() : LineEffect_c(kAllocateRate) {
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t k = 0; k < kCombPairs; ++k) {
      ReverbCombLine& c = comb_[side][k];
      c.baseLength = c.length = kCombLengths[side][k];
    }
    for (int32_t j = 0; j < kAllpassPairs; ++j) {
      ReverbAllpassLine& a = allpass_[side][j];
      a.baseLength = a.length = kAllpassLengths[side][j];
      a.feedback = kAllpassGain;
    }
  }
  predelay_.baseLength = predelay_.length = kPredelayLength;
  InitModulationRates();
  Part_c::Deactivate();
  Part_c::SetSampleRate(44100.0f);
}

Reverb2_c::~Reverb2_c() {
  // No block may still read the lines the members' destructors free.
  Part_c::Deactivate();
}

void Reverb2_c::InitModulationRates() {
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t k = 0; k < kCombPairs; ++k) {
      ReverbCombLine& c = comb_[side][k];
      c.modRate = kCombRates[side][k];
      c.SetModulation(c.modMaximum);
    }
  }
}

void Reverb2_c::SetModulationDepth(int32_t m) {
  // Pair 0 sweeps farthest: m + 7 samples down to m for pair 7.
  for (int32_t k = 0; k < kCombPairs; ++k)
    for (auto& side : comb_) side[k].SetModulation(m + 7 - k);
}

bool Reverb2_c::HasAllLines() const {
  bool all = predelay_.buffer != nullptr;
  for (const auto& side : comb_)
    for (const ReverbCombLine& c : side) all = all && c.buffer;
  for (const auto& side : allpass_)
    for (const ReverbAllpassLine& a : side) all = all && a.buffer;
  return all;
}

void Reverb2_c::AllocateLines(float rate) {
  if (!(rate > kAllocateRate)) return;
  // An absurd host rate gets no lines (and no reverb) rather than gigabytes.
  if (!variator::RateInRange(rate, kAllocateRate)) {
    FreeLines();
    return;
  }
  for (auto& side : comb_) {
    for (ReverbCombLine& c : side) {
      c.Allocate(rate);
      c.SetModulation(c.modMaximum);
    }
  }
  for (auto& side : allpass_)
    for (ReverbAllpassLine& a : side) a.Allocate(rate);
  predelay_.Allocate(rate);
  Update();
  ClearLines();
}

void Reverb2_c::FreeLines() {
  for (auto& side : comb_)
    for (ReverbCombLine& c : side) c.Free();
  for (auto& side : allpass_)
    for (ReverbAllpassLine& a : side) a.Free();
  predelay_.Free();
}

void Reverb2_c::ClearLines() {
  if (!HasAllLines()) return;
  for (auto& side : comb_)
    for (ReverbCombLine& c : side) c.Clear();
  for (auto& side : allpass_)
    for (ReverbAllpassLine& a : side) a.Clear();
  predelay_.Clear();
}

void Reverb2_c::Resume() {
  VariatorInst_c::Resume();
  ClearLines();
}

void Reverb2_c::ClearState() {
  ClearLines();
}

void Reverb2_c::CheckReady() {
  Part_c::CheckReady();
  ready_ = ready_ && sampleRate_ > kMinRate && currentParameters_ && HasAllLines();
}

void Reverb2_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kWetOld].DefineNumeric("WetOld", "%", 0.0f, -1, 100, 2, -1, 0);
  p[kRevTime].DefineNumeric("RevTime", "s", 2.0f, 1, 100, 1, 20, 0);
  p[kDamping].DefineNumeric("Damping ", "%", 0.0f, 0, 90, 2, 20, 0);
  p[kPredelay].DefineNumeric("Predelay", "ms", 0.0f, 0, 125, 0, 25, 0);
  p[kWet].DefineNumeric("Wet", "%", 4.0f, 0, 1000, 3, 80, 0);
  p[kPredelayNote].DefineList("Frequency", "Notes", kFirstPredelayNote, kLastPredelayNote, 5, kFirstPredelayNote,
                              kPredelayNoteEntries, nullptr);
  p[kModulation].DefineOffOn("Modulation On/Off", 0);
  p[kDiffusors].DefineNumeric("Diffusors", "", 0.0f, 2, kAllpassPairs, 0, 4, 0);
  p[kModFreq].DefineNumeric("Mod Freq", "Hz", 0.0f, 3, 20, 0, 10, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t Reverb2_c::GetTypeId() {
  return variator_ids::kReverb2;
}

void Reverb2_c::ParameterChanged(int32_t set, int32_t index) {
  // Folded before the change is reported, so the recalculation the report
  // starts already hears the folded level.
  if (index == -1 || index == kWetOld) {
    Parameter_c* p = GetSetParameters(set);
    if (p && p[kWetOld].GetInt() != -1) {
      p[kWet].SetInt(p[kWetOld].GetInt() * 10);
      p[kWetOld].SetInt(-1);
    }
  }
  VariatorInst_c::ParameterChanged(set, index);
}

double Reverb2_c::PredelaySeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0;
  double t = static_cast<double>(p[kPredelay].GetReal()) * 0.001;
  const SyncNoteValue note = p[kPredelayNote].GetInt();
  if (note > kFirstPredelayNote) t = static_cast<double>(NoteValueToSeconds(note));
  if (!(t >= 0.0) || !std::isfinite(t)) return 0.0;
  while (t > kMaxPredelay) t *= 0.5;
  return t;
}

void Reverb2_c::Recalculate(int32_t reason, int32_t set, int32_t index) {
  const Parameter_c* p = currentParameters_;
  if (p && ready_ && (index == -1 || index == kPredelay || index == kPredelayNote)) {
    // Only a change of the predelay moves it: a new length splices the line.
    // The audio thread takes the new length at its next block: rewriting
    // the line here could race a block that reads it.
    const double frames = PredelaySeconds() * static_cast<double>(sampleRate_) + 0.5;
    pendingPredelay_.store(dsp::TruncateClamp(frames, 0, predelay_.length), std::memory_order_release);
  }
  VariatorInst_c::Recalculate(reason, set, index);
}

void Reverb2_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  wetGain_ = p[kWet].GetReal() * 2.0f;
  const auto g = static_cast<float>(std::pow(0.001, kCombPass / static_cast<double>(p[kRevTime].GetReal())));
  const float damping = p[kDamping].GetReal();
  for (auto& side : comb_) {
    for (ReverbCombLine& c : side) {
      c.feedback = g;
      c.damping = damping;
    }
  }
  modulated_ = p[kModulation].IsOn();
  diffusors_ = std::clamp(p[kDiffusors].GetInt(), 2, kAllpassPairs);
  inputGain_ = kInputGainBase - static_cast<float>(diffusors_) * kInputGainPerDiffusor;
  SetModulationDepth(p[kModFreq].GetInt());
}

float Reverb2_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  return static_cast<float>((PredelaySeconds() + static_cast<double>(p[kRevTime].GetReal())) * 1.4);
}

template <class Out, bool kStereoInput, bool kModulated>
void Reverb2_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  // Each input clamped once, for the predelay and for the dry path.
  float dryL[VariatorBase_c::kMaxFrames];
  float dryR[VariatorBase_c::kMaxFrames];
  variator::ClampSamples(io.inLeft, dryL, frames);
  if constexpr (kStereoInput) variator::ClampSamples(io.inRight, dryR, frames);
  const float* const right = kStereoInput ? dryR : dryL;
  // Zeroed only so the compiler sees every read filled: the combs read the
  // frames the predelay wrote.
  float x[VariatorBase_c::kMaxFrames] = {};
  float sum[2][VariatorBase_c::kMaxFrames] = {};
  {
    float* const buffer = predelay_.buffer;
    // Never past the capacity, whatever the used length says; a line of one
    // or no samples delays by one.
    const int32_t wrap = std::min(predelay_.used, predelay_.length);
    const float gain = inputGain_;
    int32_t position = predelay_.position;
    // In stretches up to the wrap: the reads of a stretch come before its
    // writes, as frame by frame, since no position repeats within one.
    for (int32_t done = 0; done < frames;) {
      const int32_t n = std::min(frames - done, std::max(wrap - position, 1));
      float* const line = buffer + position;
      for (int32_t i = 0; i < n; ++i) x[done + i] = line[i] * gain;
      for (int32_t i = 0; i < n; ++i)
        line[i] = kStereoInput ? (dryL[done + i] + dryR[done + i]) * 0.5f : dryL[done + i];
      position += n;
      if (position >= wrap) position = 0;
      done += n;
    }
    predelay_.position = position;
  }
  reverb::RunCombs<kModulated>(comb_, x, sum, frames);
  reverb::RunAllpasses(allpass_, diffusors_, sum, frames);
  const float wet = wetGain_;
  float* outL = io.outLeft;
  float* outR = io.outRight;
  for (int32_t i = 0; i < frames; ++i) Out::Put(outL, dryL[i] + sum[0][i] * wet);
  for (int32_t i = 0; i < frames; ++i) Out::Put(outR, right[i] + sum[1][i] * wet);
}

template <class Out, bool kStereoInput, bool kModulated>
__attribute__((target("avx"), flatten)) void Reverb2_c::KernelWide(int32_t frames, const variator::EffectBlock& io) {
  Kernel<Out, kStereoInput, kModulated>(frames, io);
}

template <class Out, bool kStereoInput, bool kModulated>
void Reverb2_c::KernelFor(int32_t frames, const variator::EffectBlock& io) {
  if (reverb::WideWalks())
    KernelWide<Out, kStereoInput, kModulated>(frames, io);
  else
    Kernel<Out, kStereoInput, kModulated>(frames, io);
}

template <class Out>
void Reverb2_c::Dispatch(int32_t frames, const variator::EffectBlock& io, bool stereoInput) {
  if (stereoInput) {
    modulated_ ? KernelFor<Out, true, true>(frames, io) : KernelFor<Out, true, false>(frames, io);
  } else {
    modulated_ ? KernelFor<Out, false, true>(frames, io) : KernelFor<Out, false, false>(frames, io);
  }
}

void Reverb2_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [&](int32_t n, const variator::EffectBlock& io) {
                             const int32_t length = pendingPredelay_.exchange(-1, std::memory_order_acquire);
                             if (length >= 0) predelay_.SetLength(length);
                             // A mono input (or one read as mono) feeds the network and both dry
                             // sides alike; the stereo kernel averages the two sides into the predelay.
                             ForOutputPolicy([&](auto policy) { Dispatch<decltype(policy)>(n, io, io.stereoInput); });
                             SettleLines();
                           });
}

void Reverb2_c::SettleLines() {
  bool finite = true;
  for (const auto& side : comb_)
    for (const ReverbCombLine& c : side) finite = finite && std::isfinite(c.store);
  if (finite) return;
  // Only a damaged coefficient gets here; the lines start again from silence.
  ClearLines();
  for (auto& side : comb_)
    for (ReverbCombLine& c : side) c.store = 0.0f;
}
