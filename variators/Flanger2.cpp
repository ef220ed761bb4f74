#include "variators/Flanger2.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/EffectNoteLists.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kFlangerTick = VariatorBase_c::kStepFrames;
constexpr float kFlangerFillLevel = 1e-7f;
constexpr int32_t kFlangerPullAt = 16;
constexpr int32_t kFlangerPullBack = 14;

// -1 at phase 0, +1 at one half, -1 at one.
float Triangle(float phase) {
  return phase < 0.5f ? 4.0f * phase - 1.0f : 4.0f * (1.0f - phase) - 1.0f;
}

}  // namespace

Flanger2_c::Flanger2_c() : LineEffect_c(kMinRate) {}

Flanger2_c::~Flanger2_c() {
  Part_c::Deactivate();
  ready_ = false;
}

int32_t Flanger2_c::GetTypeId() {
  return variator_ids::kFlanger2;
}

void Flanger2_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOffOn].DefineOffOn("OffOn", 1);
  p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 0, 0);
  p[kInvertWet].DefineOffOn("InvertFeedback", 0);
  p[kTime].DefineNumeric("Time", "msec", 4.0f, 1, 8500, 2, 200, 0);
  p[kFeed].DefineNumeric("Feed", "%", 0.0f, 0, 999, 3, 100, 0);
  p[kInvertFeedback].DefineOffOn("InvertFeedback", 0);
  p[kPhase].DefineNumeric("Phase", "deg", 4.0f, 0, 180, 0, 5, 0);
  p[kModRate].DefineNumeric("ModRate", "Hz", 4.0f, 1, 5000, 3, 400, 0);
  p[kRateNote].DefineList("Frequency", "Notes", kNoteValueOff, kNoteValueLast, variator::kNoteEntryWidth, 7,
                          variator::kRateNoteEntries, nullptr);
  p[kTimeDepth].DefineNumeric("Time Depth", "", 4.0f, 0, 999, 3, 250, 0);
  p[kPanDepth].DefineNumeric("Pan Depth", "", 4.0f, 0, 999, 3, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

void Flanger2_c::AllocateLines(float rate) {
  // Lines exist only above 11000 Hz and up to the highest rate they are
  // sized for; otherwise there are none and the flanger is not ready.
  if (!variator::RateInRange(rate, kMinRate)) {
    FreeLines();
    return;
  }
  // Twice the longest time, and room for the tick a tap lags behind its
  // target and the neighbour it interpolates with, so no sweep reads wrapped
  // data at any rate.
  const auto sweep = static_cast<int32_t>(0.085f * rate);
  const int64_t frames = 2 + 2 * static_cast<int64_t>(sweep) + kFlangerTick + 1;
  if (!lines_.Resize(dsp::PowerOfTwoAtLeast(frames))) return;
  mask_ = lines_.Length() - 1;
  ClearState();
}

void Flanger2_c::FreeLines() {
  lines_.Free();
  mask_ = 0;
}

void Flanger2_c::CheckReady() {
  ready_ = lines_.Present();
}

void Flanger2_c::Resume() {
  LineEffect_c::Resume();
  taps_.left = taps_.right = 0.0;
  taps_.write = lines_.Length() / 2;
}

void Flanger2_c::ClearState() {
  if (!lines_.Present()) return;
  dsp::FillAlternating(lines_.Line(0), lines_.Length(), kFlangerFillLevel);
  dsp::FillAlternating(lines_.Line(1), lines_.Length(), -kFlangerFillLevel);
}

void Flanger2_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  wet_ = p[kInvertWet].IsOn() ? -p[kWet].GetReal() : p[kWet].GetReal();
  time_ = p[kTime].GetReal() * 0.001f;
  delay_ = sampleRate_ * time_;
  // Uninverted feedback stops at 0.974: the flanger's peak would ring on.
  feedback_ = p[kInvertFeedback].IsOn() ? -p[kFeed].GetReal() : p[kFeed].GetReal() * 0.975f;
  phaseOffset_ = p[kPhase].GetReal();
  timeDepth_ = p[kTimeDepth].GetReal();
  panDepth_ = p[kPanDepth].GetReal();
  const SyncNoteValue note = p[kRateNote].GetInt();
  const float hz = note > kNoteValueOff ? NoteValueToHz(note) : p[kModRate].GetReal();
  // Cycles per tick; whole cycles are dropped so one wrap per tick suffices.
  const double increment = std::fmod(static_cast<double>(hz) / static_cast<double>(sampleRate_) * kFlangerTick, 1.0);
  phaseIncrement_ = std::isfinite(increment) && increment > 0.0 ? static_cast<float>(increment) : 0.0f;
}

float Flanger2_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  const double echoes = variator::EchoesToFall(static_cast<double>(p[kFeed].GetReal()), 5.0);
  // From the parameters, not the block's coefficients: any side may ask.
  const double time = static_cast<double>(p[kTime].GetReal() * 0.001f);
  return static_cast<float>(time * echoes + 0.1);
}

void Flanger2_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [this](int32_t n, const variator::EffectBlock& io) {
                             ForOutputPolicy([&](auto out) { Kernel<decltype(out)>(n, io); });
                             const int32_t length = lines_.Length();
                             taps_.StepBack(kFlangerPullAt * length, kFlangerPullBack * length);
                           });
}

template <class Out>
void Flanger2_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  float* const left = lines_.Line(0);
  float* const right = lines_.Line(1);
  const int32_t mask = mask_;
  const float wet = wet_;
  const float feedback = feedback_;
  const double d = static_cast<double>(delay_);
  const float timeDepth = timeDepth_;
  const float panDepth = panDepth_;
  const float offset = phaseOffset_ * (1.0f / 360.0f);
  const float increment = phaseIncrement_;
  const float* inL = io.inLeft;
  const float* inR = io.inRight;
  float* outL = io.outLeft;
  float* outR = io.outRight;

  auto [w, posL, posR, speedL, speedR] = taps_;
  float phase = phase_;
  float triL = leftTriangle_;

  for (int32_t start = 0; start < frames; start += kFlangerTick) {
    float shifted = phase + offset;
    if (shifted > 1.0f) shifted -= 1.0f;
    triL = Triangle(phase);
    const float triR = Triangle(shifted);
    phase += increment;
    if (phase > 1.0f) phase -= 1.0f;
    const double at = w;
    speedL = (at - (static_cast<double>(timeDepth * triL) + 1.0) * d - posL) * 0.125;
    speedR = (at - (static_cast<double>(timeDepth * triR) + 1.0) * d - posR) * 0.125;
    const float leftPan = (panDepth * triL + 1.0f) * wet;
    const float rightPan = (1.0f - panDepth * triL) * wet;

    const int32_t end = std::min(start + kFlangerTick, frames);
    for (int32_t k = start; k < end; ++k) {
      const float xL = dsp::ClampSample(inL[k]);
      const float xR = dsp::ClampSample(inR[k]);
      const float yL = dsp::ReadRing(left, mask, posL);
      const float yR = dsp::ReadRing(right, mask, posR);
      Out::Put(outL, xL + leftPan * yL);
      Out::Put(outR, xR + rightPan * yR);
      left[w & mask] = dsp::FlushDenormal(std::clamp(yL * feedback + xL, -1.0f, 1.0f));
      right[w & mask] = dsp::FlushDenormal(std::clamp(yR * feedback + xR, -1.0f, 1.0f));
      ++w;
      posL += speedL;
      posR += speedR;
    }
  }

  taps_ = {w, posL, posR, speedL, speedR};
  phase_ = phase;
  leftTriangle_ = triL;
}
