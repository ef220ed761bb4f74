#include "modulators/Modulator.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "framework/SafeDivide.h"

void Modulator_c::SetSampleRate(float rate) {
  Part_c::SetSampleRate(rate * 0.125f);
}

void Modulator_c::FastRelease() {
  Part_c::FastRelease();
  if (!bound_) return;
  stage_ = kFastReleaseStage;
  target_ = 0.0f;
  // 5 ms, rounded; at least one tick so a part without a sample rate still
  // reaches the next event instead of jumping by 1e9.
  const int32_t ticks = ClampTicks(static_cast<double>(sampleRate_) * 0.005 + 0.5);
  *incrementOut_ = SafeDivide(-*valueOut_, static_cast<float>(ticks));
  *ticksOut_ = ticks;
}

void Modulator_c::BindOutputs(float* value, float* increment, int32_t* ticks) {
  if (value == nullptr || increment == nullptr || ticks == nullptr) return;
  valueOut_ = value;
  incrementOut_ = increment;
  ticksOut_ = ticks;
  *value = 0.0f;
  *increment = 0.0f;
  *ticks = kHoldTicks;
  bound_ = true;
}

void Modulator_c::NextSegment() {}

int32_t Modulator_c::ClampTicks(double ticks) {
  return dsp::TruncateClamp(ticks, 1, kHoldTicks);
}

float Modulator_c::SanitiseRateOffset(float offset) {
  return dsp::ClampFinite(offset, -kMaxRateOffset, kMaxRateOffset, 0.0f);
}
