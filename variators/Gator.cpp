#include "variators/Gator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/DspUtil.h"
#include "platform/os/AudioThreadMark.h"
#include "shell/Instrument.h"
#include "variators/AudioHandshake.h"
#include "variators/VariatorTypeIds.h"

namespace {

constexpr int32_t kGateTick = VariatorBase_c::kStepFrames;
// Step lengths 1/1 (value 1) .. 1/32T (value 17), five characters each.
constexpr char kNoteEntries[] = " 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T";
static_assert(sizeof(kNoteEntries) - 1 == 5 * (Gator_c::kLastNote - Gator_c::kFirstNote + 1));
constexpr char kLinkEntries[] = "off  link xlink";
// Off steps never reach exact silence.
constexpr double kOffFloor = 1e-7;
// The step is looked up this fraction of a step early.
constexpr double kLookAhead = 0.1;
// Glide coefficient bound: above 8000 Hz "Smooth" never reaches it; below,
// a faster glide would overshoot its target within the 8 frames between
// lookups and ring.
constexpr float kMaxSmoothing = 0.125f;

// The on steps of a stored text as bits (step n is bit n): its first 16
// characters, a "1" on and anything else, or a missing character, off.
uint32_t PatternBits(const char* text) {
  uint32_t bits = 0;
  for (int32_t n = 0; n < Gator_c::kSteps && text && text[n] != 0; ++n) {
    if (text[n] == '1') bits |= 1u << n;
  }
  return bits;
}

}  // namespace

void Gator_c::Resume() {
  VariatorInst_c::Resume();
  // No block runs while the part resumes: the levels below start from the
  // current set.
  RecalculateNow();
  currentStep_ = 0;
  position_ = 0.0;
  for (int32_t c = 0; c < 2; ++c) {
    gain_[c] = 0.0f;
    slope_[c] = 0.0f;
    // Step 0 counts as current from here, so its lookup renews nothing: its
    // levels are taken now, or the first step would play at whatever the
    // step before the stop (or nothing, on a fresh gate) left.
    targetGain_[c] = StepLevel(c, 0);
  }
}

void Gator_c::SetSampleRate(float rate) {
  AudioPause pause(*this);
  VariatorInst_c::SetSampleRate(rate);
}

void Gator_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kPatternA].DefineText("Step On/Off", false, false, "1010101010101010");
  p[kPatternB].DefineText("Step On/Off", false, false, "0101010101010101");
  p[kFrequency].DefineList("Frequency", "Notes", kFirstNote, kLastNote, 5, kDefaultNote, kNoteEntries, nullptr);
  p[kSmooth].DefineNumeric("Smooth", "%", 0.0f, 0, 100, 2, 5, 0);
  p[kLink].DefineList("Link", "Mode", kLinkOff, kLinkInverse, 5, kLinkOff, kLinkEntries, nullptr);
  p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 100, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t Gator_c::GetTypeId() {
  return variator_ids::kGator;
}

float Gator_c::GetControlValue(int32_t which) {
  if (which != 0 || !currentParameters_) return 0.0f;
  return currentParameters_[kWet].GetNormalised();
}

void Gator_c::InvertPattern(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = *text == '1' ? '0' : '1';
}

void Gator_c::ParameterChanged(int32_t set, int32_t index) {
  VariatorInst_c::ParameterChanged(set, index);
  Parameter_c* p = GetSetParameters(set);
  if (!p) return;
  const int32_t link = p[kLink].GetInt();
  if (link != kLinkSame && link != kLinkInverse) return;
  // Only the 16 steps travel; the copy is written through the parameter's
  // own setter, which sizes its storage to the text.
  const auto copy = [&](int32_t from, int32_t to) {
    char text[kSteps + 1] = {};
    p[from].GetText(text, sizeof(text));
    if (link == kLinkInverse) InvertPattern(text);
    p[to].SetText(text);
  };
  // Switching the link on links the patterns at once, pattern 1 leading as
  // a load does: otherwise the gate would keep playing two patterns its
  // saved state no longer holds, and the reloaded gate would sound
  // otherwise. A text copy allocates, so on the audio thread the link waits
  // for the next load.
  const bool linkedNow = index == kLink && !platform::IsAudioThread();
  if (index == -1 || index == kPatternA || linkedNow) copy(kPatternA, kPatternB);
  if (index == -1 || index == kPatternB) copy(kPatternB, kPatternA);
}

void Gator_c::Recalculate(int32_t reason, int32_t set, int32_t index) {
  // The pattern texts are read here, on the side that changes parameters
  // (under its lock), never in the block: a text's storage is replaced when
  // it changes. Any change off the audio thread takes them, as an activation
  // does, so a gate never plays patterns older than its set's. The block
  // takes both patterns in one atomic word.
  const Parameter_c* p = currentParameters_;
  if (p && !platform::IsAudioThread()) {
    const uint32_t bits = PatternBits(p[kPatternA].GetTextPointer()) |
                          PatternBits(p[kPatternB].GetTextPointer()) << kSteps;
    patternBits_.store(bits);
  }
  VariatorInst_c::Recalculate(reason, set, index);
}

void Gator_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  if (!p) return;
  wet_ = p[kWet].GetReal();
  const uint32_t bits = patternBits_.load();
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t n = 0; n < kSteps; ++n) pattern_[c][n] = (bits >> (c * kSteps + n)) & 1u ? '1' : '0';
    pattern_[c][kSteps] = 0;
  }
  link_ = p[kLink].GetInt();
  const SyncNoteValue note = p[kFrequency].GetInt();
  stepFrames_ = static_cast<double>(NoteValueToSamples(note));
  stepWholeNotes_ = NoteValueToBeats(note) * 0.25f;
  stepsPerBar_ = static_cast<int32_t>(1.0f / stepWholeNotes_ + 0.1f);
  const float open = 1.0f - 0.8f * p[kSmooth].GetReal();
  smoothing_ = dsp::ClampFinite(open * open * open * 1000.0f / sampleRate_, 0.0f, kMaxSmoothing, 0.0f);
}

float Gator_c::StepLevel(int32_t channel, int32_t step) const {
  if (pattern_[channel][step] == '1') return 1.0f;
  const double closed = 1.0 - static_cast<double>(wet_);
  return static_cast<float>(closed * closed + kOffFloor);
}

void Gator_c::FollowTransport() {
  const double step = stepFrames_;
  const int32_t perBar = stepsPerBar_;
  if (!instrument_ || !(step > 0.0) || perBar <= 0) return;
  int32_t barFrames = 0;
  int32_t hostPosition = 0;
  if (!instrument_->GetTransportPosition(&barFrames, &hostPosition) || barFrames <= 0) return;
  const auto gateStep = static_cast<int32_t>(position_ / step);
  const auto gatePhase = static_cast<int32_t>(std::fmod(position_, step));
  // Before the song's start the grid counts back from the end, so steps and
  // phases stay continuous through position 0.
  const double hostSteps = std::floor(static_cast<double>(hostPosition) / barFrames * perBar);
  auto hostStep = static_cast<int32_t>(dsp::PositiveMod(hostSteps, kSteps));
  const auto hostPhase = static_cast<int32_t>(dsp::PositiveMod(hostPosition, step));
  // Steps covering more than a bar: the host's step is unfolded into the
  // bar the gate is in, the bar's first step included.
  if (kSteps / perBar > 1)
    while (hostStep < gateStep) hostStep += perBar;
  if (gateStep != hostStep) {
    position_ += (hostStep - gateStep) * step;
    if (position_ < 0.0) position_ += kSteps * step;
  }
  if (gatePhase != hostPhase) position_ += hostPhase - gatePhase;
  position_ = dsp::PositiveMod(position_, kSteps * step);
}

template <class Out>
void Gator_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  const double step = stepFrames_;
  const bool stepping = step > 0.0;
  const double position = position_;
  const float coefficient = smoothing_;
  float gain[2] = {gain_[0], gain_[1]};
  float slope[2] = {slope_[0], slope_[1]};
  float target[2] = {targetGain_[0], targetGain_[1]};
  float targetSlope[2] = {targetSlope_[0], targetSlope_[1]};
  int32_t current = currentStep_;
  float* outL = io.outLeft;
  float* outR = io.outRight;
  for (int32_t start = 0; start < frames; start += kGateTick) {
    if (stepping) {
      const double at = (start + 1 + position) / step + kLookAhead;
      const int32_t p = static_cast<int32_t>(dsp::PositiveMod(std::trunc(at), kSteps));
      if (p != current) {
        current = p;
        target[0] = StepLevel(0, p);
        target[1] = StepLevel(1, p);
      }
    }
    for (int32_t c = 0; c < 2; ++c) {
      targetSlope[c] = (target[c] - gain[c]) * coefficient;
      // A settled glide decays by 0.8 a frame: kept off denormal numbers.
      slope[c] = dsp::FlushDenormal(slope[c]);
    }
    const int32_t end = std::min(start + kGateTick, frames);
    for (int32_t i = start; i < end; ++i) {
      Out::Put(outL, dsp::ClampSample(io.inLeft[i]) * gain[0]);
      Out::Put(outR, dsp::ClampSample(io.inRight[i]) * gain[1]);
      for (int32_t c = 0; c < 2; ++c) {
        gain[c] += slope[c];
        slope[c] = static_cast<float>(static_cast<double>(slope[c]) * 0.8 + static_cast<double>(targetSlope[c]) * 0.2);
      }
    }
  }
  for (int32_t c = 0; c < 2; ++c) {
    gain_[c] = gain[c];
    slope_[c] = dsp::FlushDenormal(slope[c]);
    targetSlope_[c] = dsp::FlushDenormal(targetSlope[c]);
    targetGain_[c] = target[c];
  }
  currentStep_ = current;
}

void Gator_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [&](int32_t n, const variator::EffectBlock& io) {
                             FollowTransport();
                             ForOutputPolicy([&](auto policy) { Kernel<decltype(policy)>(n, io); });
                             if (stepFrames_ > 0.0) position_ = dsp::PositiveMod(position_ + n, kSteps * stepFrames_);
                           });
}
