/*
 * A two-channel resonant filter whose cutoff an LFO sweeps, mixed wet and dry and scaled by
 * "Level". DeriveFromParameters turns the current set into saturation, resonance, cutoff, depth
 * and the two gains, and ParameterChanged passes the rate parameters to sweep_. Each piece of a
 * block goes through Dispatch, which picks a kernel for the "Type" at compile time; the kernel
 * updates each channel's low, band and high states per frame and takes the sweep once per 8-frame
 * tick. SettleState then resets any channel that went non-finite and flushes denormals before the
 * next piece.
 */
#include "variators/GloFil.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/EffectNoteLists.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kFilterTick = VariatorBase_c::kStepFrames;
// The band limit b - 0.02 b^3 and where it turns (1 / sqrt (0.06)).
constexpr double kBandCurve = 0.02;
constexpr double kBandTurn = 4.08248290463863;
// The sweep spans +-3 octaves at full depth.
constexpr double kSweepOctaves = 3.0;
// Bounds of the per-frame coefficient f; p^4 x scale is clamped into them, so a deep sweep above a
// high cutoff holds at 1.
constexpr double kMinFrequency = 0.001;
constexpr double kMaxFrequency = 1.0;
constexpr float kMinSaturation = 0.000001f;
constexpr float kMaxSaturation = 0.999999f;

// About 2^(x / 4): its fourth power follows 2^x over +-3 octaves.
inline double QuarterOctave(double x) {
  // x = depth x LFO; x = 0 gives 1, so f equals the plain cutoff scale. At x = 3 this gives about
  // 1.688, whose fourth power is about 8.11, close to 2^3.
  return ((0.00082312050791077 * x + 0.0157739370387826) * x + 0.174502948013078) * x + 1.0;
}

}  // namespace

void GloFil_c::SetSampleRate(float rate) {
  // The LFO and the base take the new rate while no block runs, so a kernel never mixes old and
  // new rates.
  AudioPause pause(*this);
  sweep_.Lfo().SetSampleRate(rate);
  VariatorInst_c::SetSampleRate(rate);
}

void GloFil_c::Resume() {
  VariatorInst_c::Resume();
  sweep_.Restart(currentSet_);
}

void GloFil_c::ClearState() {
  frequency_ = 0.0;
  resonanceTerm_ = 0.0;
  // Both channels' filter states back to zero.
  for (Channel& c : channel_) c = Channel{};
}

void GloFil_c::CheckReady() {
  Part_c::CheckReady();
  // No block runs without a current set, which Dispatch reads unchecked.
  ready_ = ready_ && currentParameters_ && sampleRate_ > kMinRate;
}

void GloFil_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOnOff].DefineOffOn("S0 On/Off", 1);
  p[kWet].DefineNumeric("Filter Wet", "%", 0.0f, 0, 100, 2, 100, 0);
  p[kType].DefineList("Type ", "", kLp12, kBr12, 4, kLp12, "LP12HP12BP12BR12", nullptr);
  p[kSaturation].DefineNumeric("Filter Sat", "%", 0.0f, 0, 100, 2, 20, 0);
  p[kCutoff].DefineNumeric("Cutoff", "Hz", 4.0f, 40, 20000, 0, 10000, 0);
  p[kResonance].DefineNumeric("Resonance", "%", 0.0f, 0, 100, 2, 0, 0);
  p[kModSpeed].DefineNumeric("Filter Mod Speed", "Hz", 2.0f, 4, 400, 2, 100, 0);
  p[kModDepth].DefineNumeric("Filter Mod Depth", "%", 0.0f, 0, 100, 2, 50, 0);
  p[kLevel].DefineDecibel("Level (D+W)", -18, 0, 0, true);
  p[kRateNote].DefineList("Frequency", "Notes", kNoteValueOff, kNoteValueLast, variator::kNoteEntryWidth, kNoteValueOff,
                          variator::kRateNoteEntries, nullptr);
  paraSet_->CopyFirstSetToAll();
}

int32_t GloFil_c::GetTypeId() {
  return variator_ids::kGloFil;
}

void GloFil_c::ParameterChanged(int32_t set, int32_t index) {
  VariatorInst_c::ParameterChanged(set, index);
  // Only the speed, the note value or a whole-set change (-1) can alter the sweep rate.
  if (index != kModSpeed && index != kRateNote && index != -1) return;
  const Parameter_c* p = GetSetParameters(set);
  // Stored in 1/100 Hz already, the LFO's unit.
  if (p) sweep_.SetRate(set, p[kModSpeed].GetInt(), p[kRateNote].GetInt());
}

void GloFil_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  const float open = 1.0f - p[kSaturation].GetReal();
  // "Filter Sat" 20% gives open 0.8 and a saturation of 0.36; the clamp keeps the kernel's knee
  // above zero and its clean share above zero.
  saturation_ = std::clamp(1.0f - open * open, kMinSaturation, kMaxSaturation);
  cutoff_ = p[kCutoff].GetReal();
  depth_ = p[kModDepth].GetReal();
  const double r = static_cast<double>(p[kResonance].GetReal());
  // r = 0.5 gives 0.75, so the kernel's damping is 0.25; r = 1 gives damping 0.
  resonanceTerm_ = (2.0 - r) * r;
  const float level = p[kLevel].GetGain();
  const float wet = p[kWet].GetReal();
  wetGain_ = wet * level;
  dryGain_ = (1.0f - wet) * level;
}

float GloFil_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  const double r = static_cast<double>(p[kResonance].GetReal());
  // Near full resonance the filter rings on, so the tail is reported as an hour; between 0.955 and
  // 0.995 it grows quadratically, e.g. r = 0.975 gives 0.035^2 x 10000 + 0.1 = 12.35 s.
  if (r > 0.995) return 3600.0f;
  if (r > 0.955) return static_cast<float>((r - 0.94) * (r - 0.94) * 10000.0 + 0.1);
  return 0.1f;
}

template <class Out, int32_t kResponse>
void GloFil_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  Channel state[2] = {channel_[0], channel_[1]};
  const double damping = 1.0 - resonanceTerm_;
  const double s = static_cast<double>(saturation_);
  const double drive = s * 0.35;
  const double clean = 1.0 - s;
  // The shaped input u = x / (|x| + knee) x drive + (1 - s) x; with s = 0 it is x unchanged.
  const double knee = 1.001 - s;
  const double wet = static_cast<double>(wetGain_);
  const double dry = static_cast<double>(dryGain_);
  const double scale = static_cast<double>(cutoff_) * 2.0 / static_cast<double>(sampleRate_);
  const double depth = static_cast<double>(depth_) * kSweepOctaves;
  double f = frequency_;
  const float* in[2] = {io.inLeft, io.inRight};
  float* out[2] = {io.outLeft, io.outRight};
  for (int32_t start = 0; start < frames; start += kFilterTick) {
    // The remaining frame count lets the sweep advance by the tick it covers; f holds for up to 8
    // frames.
    const double p = QuarterOctave(depth * static_cast<double>(sweep_.Tick(frames - start)));
    const double p2 = p * p;
    f = std::clamp(p2 * p2 * scale, kMinFrequency, kMaxFrequency);
    const int32_t end = std::min(start + kFilterTick, frames);
    for (int32_t i = start; i < end; ++i) {
      for (int32_t c = 0; c < 2; ++c) {
        Channel& m = state[c];
        const double x = static_cast<double>(dsp::ClampSample(in[c][i]));
        // The band state is limited by b - 0.02 b^3 before it feeds back, which bounds the
        // resonance.
        const double b = dsp::SoftClipCubic(m.band, kBandCurve, kBandTurn);
        const double u = x / (std::fabs(x) + knee) * drive + clean * x;
        // Order matters: high uses the previous low and the clipped band, band then uses the new
        // high, and low the new band.
        m.high = u - m.low - damping * b;
        m.band = m.high * f + b;
        m.low = m.band * f + m.low;
        double y = m.low;
        if constexpr (kResponse == kHp12) y = m.high;
        if constexpr (kResponse == kBp12) y = m.band;
        // Low plus high gives the band-reject response.
        if constexpr (kResponse == kBr12) y = m.low + m.high;
        Out::Put(out[c], static_cast<float>(y * wet + x * dry));
      }
    }
  }
  frequency_ = f;
  channel_[0] = state[0];
  channel_[1] = state[1];
}

template <class Out>
void GloFil_c::Dispatch(int32_t frames, const variator::EffectBlock& io) {
  switch (currentParameters_[kType].GetInt()) {
    case kLp12:
      Kernel<Out, kLp12>(frames, io);
      break;
    case kHp12:
      Kernel<Out, kHp12>(frames, io);
      break;
    case kBp12:
      Kernel<Out, kBp12>(frames, io);
      break;
    case kBr12:
      Kernel<Out, kBr12>(frames, io);
      break;
    default:
      break;
  }
}

void GloFil_c::Process(int32_t frames) {
  // Ready implies a current set, which the kernel choice reads.
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [&](int32_t n, const variator::EffectBlock& io) {
                             ForOutputPolicy([&](auto policy) { Dispatch<decltype(policy)>(n, io); });
                             // Run after every piece so a blown-up or decaying state never reaches
                             // the next piece.
                             SettleState();
                           });
}

void GloFil_c::SettleState() {
  for (Channel& c : channel_) {
    if (!std::isfinite(c.low + c.high + c.band)) c = Channel{};
    c.low = dsp::FlushDenormal(c.low);
    c.high = dsp::FlushDenormal(c.high);
    c.band = dsp::FlushDenormal(c.band);
  }
}
