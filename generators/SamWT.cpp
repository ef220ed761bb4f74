#include "generators/SamWT.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "framework/ParaSet.h"
#include "framework/SafeDivide.h"
#include "waves/WaveTable.h"

namespace {

constexpr int32_t kBlockPoints = SamWT_c::kWaves * SamWT_c::kPoints;
constexpr double kCycle = SamWT_c::kPoints;
// The ride moves once per control tick of 8 frames.
constexpr double kTicksPerFrame = 0.125;

}  // namespace

SamWT_c::SamWT_c() : Generator_c(false) {}

SamWT_c::~SamWT_c() = default;

double SamWT_c::GetPhase(int32_t copy) const {
  return phase_[std::clamp(copy, 0, kCopies - 1)];
}

double SamWT_c::GetRidePosition(int32_t copy) const {
  return ride_[std::clamp(copy, 0, kCopies - 1)];
}

void SamWT_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  Parameter_c* p = BeginDefinitions(shared, sets, kParameterCount);
  if (p == nullptr) return;
  DefineVersionAndPitch(p);
  p[kPitchTrack].DefineOffOn("PitchTrack On/Off", 1);
  p[kWaveRide].DefineNumeric("WaveRide", "", 4.0f, 0, 3200, 2, 100, 0);
  p[kRideTrack].DefineNumeric("RideTrack", "", 0.0f, -100, 100, 2, 0, 0);
  p[kSpread].DefineNumeric("Spread", "cent", 4.0f, 0, 5000, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t SamWT_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("GWT0");
}

void SamWT_c::DeriveFromParameters() {
  if (currentParameters_) spread_ = currentParameters_[kSpread].GetReal();
}

void SamWT_c::StartNote(int32_t set, Note_c note, bool flag) {
  Generator_c::StartNote(set, note, flag);
  if (!currentParameters_) return;
  RecalculateNow();
  // Without its parameter set the part has not been set up: nothing from it,
  // and nothing from an earlier note either.
  waves_ = nullptr;
  if (part_ && part_->GetParaSet()) {
    waves_ = part_->GetTables();
    sourceLength_ = part_->GetSourceLength();
  }
  if (!waves_) return;
  for (int32_t c = 0; c < kCopies; ++c) {
    phase_[c] = 0.0;
    ride_[c] = 0.0;
  }
  const Parameter_c* p = currentParameters_;
  const double f =
      p[kPitchTrack].IsOn() ? static_cast<double>(NoteToFrequency(static_cast<float>(note_.key))) : kUntrackedHz;
  const double h =
      f * std::exp2(static_cast<double>(p[kSemitone].GetReal()) / 12.0 +
                    static_cast<double>(p[kCent].GetReal()) / 1200.0 + static_cast<double>(p[kOctave].GetReal()));
  baseIncrement_ = SafeDivideDouble(h * kCycle, static_cast<double>(sampleRate_));
  const float perTick =
      SafeDivide(p[kWaveRide].GetReal(), sourceLength_ * sampleRate_ * static_cast<float>(kTicksPerFrame));
  rideStep_ = static_cast<double>(perTick) *
              std::pow(h * kRideTrackScale, static_cast<double>(p[kRideTrack].GetReal())) * kWaves;
}

double SamWT_c::WrapPosition(double u) {
  if (!std::isfinite(u)) return 0.0;
  u = std::fmod(u, static_cast<double>(kWaves));
  if (u < 0.0) u += kWaves;
  // A tiny negative remainder plus 64 can round up to 64 itself.
  if (u >= kWaves) u -= kWaves;
  return u;
}

template <int kInput>
void SamWT_c::Play(int32_t copy, int32_t frames, float* out, const float* input) {
  // Taken afresh each block: a part that loads a source moves to waves of
  // its own, and a held note hears them as they are built.
  const float* waves = part_->GetTables();
  const float* amp = ampStream_;
  const float* pitch = pitchStream_;
  const float* offset = auxStream_;
  // Each copy plays at its own spread factor.
  const double increment = baseIncrement_ * static_cast<double>(pitchFactor_);
  const double rideStep = rideStep_;
  double p = phase_[copy];
  double e = ride_[copy];
  double modIncrement = increment;
  float gain = 0.0f;
  float g = 0.0f;
  int32_t first = 0;   // first point of wave w in the block
  int32_t second = 0;  // first point of wave w2
  for (int32_t n = 0; n < frames; ++n) {
    if ((n & 7) == 0) {
      e += rideStep;
      gain = dsp::ClampSample(*amp++);
      modIncrement = dsp::OctaveCurve(static_cast<double>(ClampPitch(*pitch++))) * increment;
      const double u = WrapPosition(static_cast<double>(dsp::ClampSample(*offset++) * static_cast<float>(kWaves)) + e);
      const int32_t w = std::min(static_cast<int32_t>(u), kWaves - 1);
      g = static_cast<float>(u - w);
      first = w * kPoints;
      second = ((w + 1) & (kWaves - 1)) * kPoints;
    }
    const auto whole = static_cast<int32_t>(p);
    const auto t = static_cast<float>(p - whole);
    const int32_t i = whole & (kPoints - 1);
    // Point i + 1 runs on into the next wave of the block; the block itself
    // is a ring, so the last point of wave 63 is followed by wave 0's first.
    const float a0 = waves[first + i];
    const float a1 = waves[(first + i + 1) & (kBlockPoints - 1)];
    const float b0 = waves[second + i];
    const float b1 = waves[(second + i + 1) & (kBlockPoints - 1)];
    const float v = (1.0f - g) * ((1.0f - t) * a0 + t * a1) + g * ((1.0f - t) * b0 + t * b1);
    float y = v * gain;
    if constexpr (kInput == Generator_c::kAmpMod) y *= dsp::ClampSample(input[n]);
    out[n] += y;
    if constexpr (kInput == Generator_c::kRateMod)
      p += static_cast<double>(Generator_c::ClampRateFactor(input[n])) * modIncrement;
    else
      p += modIncrement;
    // One subtraction is not enough when a step passes a whole cycle.
    if (p >= kCycle) p = std::fmod(p, kCycle);
  }
  phase_[copy] = p;
  ride_[copy] = e;
}

bool SamWT_c::RenderCopy(int32_t frames, int32_t copy) {
  if (!waves_ || !ampStream_ || !pitchStream_ || !auxStream_ || copy < 0 || copy >= kCopies) return false;
  if (!HasKnownInputMode()) return false;
  frames = std::clamp(frames, 0, kMaxFrames);
  float* out = OpenMonoOutput();
  if (!out) return false;
  const float* input = nullptr;
  const int32_t mode = OpenInputForMode(&input, defaultInput_);
  switch (mode) {
    case kRateMod:
      Play<Generator_c::kRateMod>(copy, frames, out, input);
      break;
    case kAmpMod:
      Play<Generator_c::kAmpMod>(copy, frames, out, input);
      break;
    default:
      Play<Generator_c::kNoInput>(copy, frames, out, nullptr);
      break;
  }
  CloseMonoOutput();
  return false;
}
