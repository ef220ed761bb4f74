#include "variators/StereoEnh1.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/VariatorTypeIds.h"

namespace {

// Level of the alternating fill that keeps the lines off denormal numbers.
constexpr float kEnhancerFillLevel = 1e-7f;

}  // namespace

StereoEnh1_c::~StereoEnh1_c() {
  // No block may still read the lines their destructor frees.
  Part_c::Deactivate();
}

void StereoEnh1_c::SetSampleRate(float rate) {
  // The pause also covers the base's readiness check: a block reads it.
  AudioPause pause(*this);
  mask_ = 0;
  if (variator::RateInRange(rate, 0.0f)) {
    // One frame longer than the longest echo, so writes never land on the read.
    const auto longest = static_cast<int64_t>(static_cast<double>(rate) * kLongestEcho);
    if (!lines_.Resize(dsp::PowerOfTwoAtLeast(longest + 1))) lines_.Free();
  } else {
    lines_.Free();
  }
  if (lines_.Present()) {
    mask_ = lines_.Length() - 1;
    ClearState();
  }
  ready_ = false;
  VariatorInst_c::SetSampleRate(rate);
}

void StereoEnh1_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (AdoptParameterSet(shared, sets, kCount)) {
    Parameter_c* p = paraSet_->GetSet(0);
    if (!p) return;
    p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 50, 0);
    p[kRoomsize].DefineNumeric("Roomsize", "msec", 0.0f, 5, 100, 1, 50, 0);
    p[kFactor].DefineNumeric("Factor", "n", 0.0f, 10, 40, 1, 20, 0);
    paraSet_->CopyFirstSetToAll();
  }
  Update();
}

void StereoEnh1_c::ClearState() {
  if (!lines_.Present()) return;
  for (int32_t i = 0; i < 2; ++i) dsp::FillAlternating(lines_.Line(i), lines_.Length(), kEnhancerFillLevel);
  writeIndex_ = 0;
}

int32_t StereoEnh1_c::GetTypeId() {
  return variator_ids::kStereoEnh1;
}

void StereoEnh1_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  echo_ = p[kWet].GetReal() * 0.45f;
  direct_ = 1.0f - 0.8f * echo_;
  roomSize_ = p[kRoomsize].GetReal();
  // The lines are longer than any room size: the bound only guards the mask.
  delay_ = std::clamp(static_cast<int32_t>(roomSize_ * sampleRate_ * 0.001f), 0, mask_);
  factor_ = p[kFactor].GetReal();
  if (factor_ >= 1.0f) factorRecip_ = 1.0f / factor_;
}

void StereoEnh1_c::Deactivate() {
  const bool wasActive = IsActive();
  VariatorInst_c::Deactivate();
  if (wasActive && ready_) ClearState();
}

void StereoEnh1_c::CheckReady() {
  Part_c::CheckReady();
  ready_ = ready_ && lines_.Present() && paraSet_ && sampleRate_ > kMinRate;
}

float StereoEnh1_c::TailSeconds() {
  // From the parameters, not the block's coefficients: any side may ask.
  const float roomSize = currentParameters_ ? currentParameters_[kRoomsize].GetReal() : 0.0f;
  return roomSize * 0.01329f + 0.1f;
}

template <class Out>
void StereoEnh1_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  float* const a = lines_.Line(0);
  float* const b = lines_.Line(1);
  const int32_t mask = mask_;
  const int32_t delay = delay_;
  const float echo = echo_;
  const float direct = direct_;
  const float sideGain = 0.5f * factor_;
  const float midGain = 0.5f * factorRecip_;
  int32_t i = writeIndex_;
  float* outL = io.outLeft;
  float* outR = io.outRight;
  for (int32_t n = 0; n < frames; ++n) {
    const float left = dsp::ClampSample(io.inLeft[n]);
    const float right = dsp::ClampSample(io.inRight[n]);
    const int32_t j = (i + delay) & mask;
    a[j] = dsp::FlushDenormal(a[j] + left - 0.5f * a[i]);
    b[j] = dsp::FlushDenormal(b[j] + right + 0.5f * b[i]);
    const float echoA = a[i];
    const float echoB = b[i];
    a[i] = 0.0f;
    b[i] = 0.0f;
    i = (i + 1) & mask;
    const float m = direct * left + echo * echoA;
    const float f = direct * right - echo * echoB;
    const float side = (m - f) * sideGain;
    const float mid = (m + f) * midGain;
    Out::Put(outL, side + mid);
    Out::Put(outR, mid - side);
  }
  writeIndex_ = i;
}

void StereoEnh1_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [&](int32_t n, const variator::EffectBlock& io) {
                             ForOutputPolicy([&](auto policy) { Kernel<decltype(policy)>(n, io); });
                           });
}
