#include "variators/DelayStereo.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "variators/EffectNoteLists.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kStereoDelayTick = VariatorBase_c::kStepFrames;
constexpr float kStereoDelayFillLevel = 1e-7f;
// The write index steps back by kStereoDelayPullBack x L once it reaches kStereoDelayPullAt x L.
constexpr int32_t kStereoDelayPullAt = 16;
constexpr int32_t kStereoDelayPullBack = 14;

}  // namespace

DelayStereo_c::DelayStereo_c() : LineEffect_c(kMinRate) {
  // Without lines until a slot activates it.
  Part_c::Deactivate();
}

DelayStereo_c::~DelayStereo_c() {
  Part_c::Deactivate();
  ready_ = false;
}

int32_t DelayStereo_c::GetTypeId() {
  return variator_ids::kDelayStereo;
}

void DelayStereo_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (AdoptParameterSet(shared, sets, kCount)) {
    Parameter_c* p = paraSet_->GetSet(0);
    if (!p) return;
    const auto list = variator::DefineLineNoteList;
    p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[kOffOn].DefineOffOn("OffOn", 1);
    p[kTimeLeft].DefineNumeric("TimeL", "msec", 4.0f, 1, 1300, 0, 125, 0);
    list(p[kSyncLeft], "SyncL", 13);
    p[kTimeRight].DefineNumeric("TimeR", "msec", 4.0f, 1, 1300, 0, 250, 0);
    list(p[kSyncRight], "SyncR", 10);
    p[kFeed].DefineNumeric("Feed", "%", 0.0f, 0, 99, 2, 40, 0);
    p[kCutLow].DefineNumeric("CutLo", "Hz", 4.0f, 40, 22000, 0, 22000, 0);
    p[kCutHigh].DefineNumeric("CutHi", "Hz", 4.0f, 8, 11000, 0, 8, 0);
    p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 15, 0);
    p[kStereo].DefineNumeric("Stereo", "%", 0.0f, -100, 100, 2, 100, 0);
    p[kFeedbackLink].DefineOffOn("Feedback Link", 1);
    p[kCrossdelay].DefineOffOn("Crossdelay", 0);
    p[kFiltersInFeedback].DefineOffOn("Filters in Feedback", 0);
    paraSet_->CopyFirstSetToAll();
  }
  Update();
}

void DelayStereo_c::AllocateLines(float rate) {
  FreeLines();
  if (!variator::RateInRange(rate, 0.0f)) return;
  const auto frames = static_cast<int64_t>(static_cast<double>(rate) * 1.3);
  if (!lines_.Resize(dsp::PowerOfTwoAtLeast(frames))) return;
  mask_ = lines_.Length() - 1;
  ClearState();
  taps_.leftSpeed = taps_.rightSpeed = 1.0;
  taps_.write = 0;
  taps_.left = taps_.right = 0.0;
  leftLength_ = rightLength_ = 0;
}

void DelayStereo_c::FreeLines() {
  ready_ = false;
  lines_.Free();
  mask_ = 0;
}

void DelayStereo_c::CheckReady() {
  ready_ = lines_.Present() && paraSet_ && sampleRate_ > kMinRate;
}

void DelayStereo_c::Resume() {
  VariatorInst_c::Resume();
  Update();
}

void DelayStereo_c::ClearState() {
  for (int32_t i = 0; i < 2; ++i)
    if (float* line = lines_.Line(i)) dsp::FillAlternating(line, lines_.Length(), kStereoDelayFillLevel);
  highLeft_ = highRight_ = lowLeft_ = lowRight_ = 0.0f;
}

double DelayStereo_c::SideSeconds(int32_t timeIndex, int32_t syncIndex) {
  const Parameter_c* p = currentParameters_;
  const int32_t length = lines_.Length();
  if (!p || length <= kHeadroom) return 0.0;
  const double t =
      variator::NoteOrMsSeconds(*this, p[timeIndex].GetReal(), p[syncIndex].GetInt(), variator::kLineNoteFirst);
  return dsp::HalveToFit(t, static_cast<double>(sampleRate_), length - kHeadroom);
}

void DelayStereo_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p || !ready_) return;
  const int32_t length = lines_.Length();
  const double rate = static_cast<double>(sampleRate_);
  delayLeft_ = rate * SideSeconds(kTimeLeft, kSyncLeft);
  delayRight_ = rate * SideSeconds(kTimeRight, kSyncRight);
  leftLength_ = std::clamp(dsp::TruncateClamp(delayLeft_ + 0.5, 0, length), 1, length - 1);
  rightLength_ = std::clamp(dsp::TruncateClamp(delayRight_ + 0.5, 0, length), 1, length - 1);

  wet_ = p[kWet].GetReal();
  const float stereo = p[kStereo].GetReal();
  same_ = (stereo + 1.0f) * 0.5f;
  cross_ = (1.0f - stereo) * 0.5f;

  // Equal decay per second: the shorter line's echoes come more often, so
  // each of them may lose less.
  const float feed = p[kFeed].GetReal();
  leftFeedback_ = rightFeedback_ = feed;
  if (p[kFeedbackLink].IsOn()) {
    const double l = leftLength_;
    const double r = rightLength_;
    if (leftLength_ > rightLength_)
      rightFeedback_ = static_cast<float>(std::pow(static_cast<double>(feed), r / l));
    else
      leftFeedback_ = static_cast<float>(std::pow(static_cast<double>(feed), l / r));
  }

  c2_ = std::min(2.0f * p[kCutLow].GetReal() / sampleRate_, 1.0f);
  c1_ = std::min(2.0f * p[kCutHigh].GetReal() / sampleRate_, 1.0f);
  crossdelay_ = p[kCrossdelay].IsOn();
  filtersInLoop_ = p[kFiltersInFeedback].IsOn();
}

float DelayStereo_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  const double echoes = variator::EchoesToFall(static_cast<double>(p[kFeed].GetReal()), 4.0);
  const double longer = std::max(SideSeconds(kTimeLeft, kSyncLeft), SideSeconds(kTimeRight, kSyncRight));
  return static_cast<float>(longer * echoes + 0.1);
}

void DelayStereo_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [this](int32_t n, const variator::EffectBlock& io) {
                             // Stepping back between blocks keeps the index below 16 L + one piece.
                             const int32_t length = lines_.Length();
                             taps_.StepBack(kStereoDelayPullAt * length, kStereoDelayPullBack * length);
                             const bool seat = TakeResetRequest();
                             ForOutputPolicy([&](auto out) { Dispatch<decltype(out)>(n, io, seat); });
                           });
}

template <class Out>
void DelayStereo_c::Dispatch(int32_t frames, const variator::EffectBlock& io, bool seat) {
  if (crossdelay_) {
    if (filtersInLoop_)
      Kernel<Out, true, true>(frames, io, seat);
    else
      Kernel<Out, true, false>(frames, io, seat);
  } else {
    if (filtersInLoop_)
      Kernel<Out, false, true>(frames, io, seat);
    else
      Kernel<Out, false, false>(frames, io, seat);
  }
}

template <class Out, bool kCross, bool kFiltersInLoop>
void DelayStereo_c::Kernel(int32_t frames, const variator::EffectBlock& io, bool seat) {
  float* const left = lines_.Line(0);
  float* const right = lines_.Line(1);
  const int32_t mask = mask_;
  const double delayL = delayLeft_;
  const double delayR = delayRight_;
  const float same = same_;
  const float cross = cross_;
  const float wet = wet_;
  const float feedL = leftFeedback_;
  const float feedR = rightFeedback_;
  const float c1 = c1_;
  const float c2 = c2_;
  const float* inL = io.inLeft;
  const float* inR = io.inRight;
  float* outL = io.outLeft;
  float* outR = io.outRight;

  auto [w, posL, posR, speedL, speedR] = taps_;
  float highL = highLeft_;
  float highR = highRight_;
  float lowL = lowLeft_;
  float lowR = lowRight_;

  for (int32_t start = 0; start < frames; start += kStereoDelayTick) {
    const double ahead = static_cast<double>(w) + kStereoDelayTick;
    const double targetL = ahead - delayL;
    const double targetR = ahead - delayR;
    if (seat) {
      seat = false;
      posL = targetL - kStereoDelayTick;
      posR = targetR - kStereoDelayTick;
    }
    speedL = dsp::GlideReadSpeed(targetL, posL);
    speedR = dsp::GlideReadSpeed(targetR, posR);

    const int32_t end = std::min(start + kStereoDelayTick, frames);
    for (int32_t k = start; k < end; ++k) {
      const float xL = dsp::ClampSample(inL[k]);
      const float xR = dsp::ClampSample(inR[k]);
      const float yL = left[dsp::FloorToInt(posL) & mask];
      const float yR = right[dsp::FloorToInt(posR) & mask];
      float* const slotL = &left[w & mask];
      float* const slotR = &right[w & mask];
      // Without the filters in the loop the lines take the raw echoes.
      if constexpr (!kFiltersInLoop) {
        if constexpr (kCross) {
          *slotL = dsp::FlushDenormal((yL * same + yR * cross) * feedL + xL);
          *slotR = dsp::FlushDenormal((yR * same + yL * cross) * feedR + xR);
        } else {
          *slotL = dsp::FlushDenormal(yL * feedL + xL);
          *slotR = dsp::FlushDenormal(yR * feedR + xR);
        }
      }
      // High-pass (the echo less its one-pole low-pass), then low-pass.
      highL += (yL - highL) * c1;
      highR += (yR - highR) * c1;
      lowL += ((yL - highL) - lowL) * c2;
      lowR += ((yR - highR) - lowR) * c2;
      const float mixL = lowL * same + lowR * cross;
      const float mixR = lowR * same + lowL * cross;
      if constexpr (kFiltersInLoop) {
        if constexpr (kCross) {
          *slotL = dsp::FlushDenormal(mixL * feedL + xL);
          *slotR = dsp::FlushDenormal(mixR * feedR + xR);
        } else {
          *slotL = dsp::FlushDenormal(lowL * feedL + xL);
          *slotR = dsp::FlushDenormal(lowR * feedR + xR);
        }
      }
      Out::Put(outL, mixL * wet + xL);
      Out::Put(outR, mixR * wet + xR);
      ++w;
      posL += speedL;
      posR += speedR;
    }
  }

  taps_ = {w, posL, posR, speedL, speedR};
  highLeft_ = dsp::FlushDenormal(highL);
  highRight_ = dsp::FlushDenormal(highR);
  lowLeft_ = dsp::FlushDenormal(lowL);
  lowRight_ = dsp::FlushDenormal(lowR);
}
