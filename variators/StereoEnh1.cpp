#include "variators/StereoEnh1.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/SampleVectors.h"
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
  // The inputs clamped four at a time ahead of the frame loop and the output
  // mixed four at a time after it; the frame loop keeps only the lines.
  // (Each frame read its inputs before it wrote, so reading them all first
  // gives the same even where the output is the input's buffer.)
  alignas(16) float left[VariatorBase_c::kMaxFrames];
  alignas(16) float right[VariatorBase_c::kMaxFrames];
  alignas(16) float echoA[VariatorBase_c::kMaxFrames];
  alignas(16) float echoB[VariatorBase_c::kMaxFrames];
  variator::ClampSamples(io.inLeft, left, frames);
  variator::ClampSamples(io.inRight, right, frames);
  int32_t i = writeIndex_;
  for (int32_t n = 0; n < frames; ++n) {
    const int32_t j = (i + delay) & mask;
    a[j] = dsp::FlushDenormal(a[j] + left[n] - 0.5f * a[i]);
    b[j] = dsp::FlushDenormal(b[j] + right[n] + 0.5f * b[i]);
    echoA[n] = a[i];
    echoB[n] = b[i];
    a[i] = 0.0f;
    b[i] = 0.0f;
    i = (i + 1) & mask;
  }
  Mix<Out>(frames, io, left, right, echoA, echoB);
  writeIndex_ = i;
}

template <class Out>
void StereoEnh1_c::Mix(int32_t frames, const variator::EffectBlock& io, const float* left, const float* right,
                       const float* echoA, const float* echoB) const {
  float* outL = io.outLeft;
  float* outR = io.outRight;
  // Left = side + mid, right = mid - side, as frame by frame.
  const auto frame = [](auto direct, auto echo, auto sideGain, auto midGain, auto l, auto r, auto ea, auto eb,
                        auto& outLeft, auto& outRight) {
    const auto m = direct * l + echo * ea;
    const auto f = direct * r - echo * eb;
    const auto side = (m - f) * sideGain;
    const auto mid = (m + f) * midGain;
    outLeft = side + mid;
    outRight = mid - side;
  };
  int32_t n = 0;
  if (frames >= 4) {
    const variator::Float4 direct{_mm_set1_ps(direct_)};
    const variator::Float4 echo{_mm_set1_ps(echo_)};
    const variator::Float4 sideGain{_mm_set1_ps(0.5f * factor_)};
    const variator::Float4 midGain{_mm_set1_ps(0.5f * factorRecip_)};
    const auto at = [](const float* p) { return variator::Float4{_mm_load_ps(p)}; };
    for (; n + 4 <= frames; n += 4) {
      variator::Float4 l, r;
      frame(direct, echo, sideGain, midGain, at(left + n), at(right + n), at(echoA + n), at(echoB + n), l, r);
      Out::Put4(outL, l.v);
      Out::Put4(outR, r.v);
    }
  }
  for (; n < frames; ++n) {
    float l, r;
    frame(direct_, echo_, 0.5f * factor_, 0.5f * factorRecip_, left[n], right[n], echoA[n], echoB[n], l, r);
    Out::Put(outL, l);
    Out::Put(outR, r);
  }
}

void StereoEnh1_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [&](int32_t n, const variator::EffectBlock& io) {
                             ForOutputPolicy([&](auto policy) { Kernel<decltype(policy)>(n, io); });
                           });
}
