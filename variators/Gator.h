#pragma once
// Gator_c: the pattern gate among the insert effects ("VGT1"). Each channel
// follows a 16-step on/off pattern ("1" on, anything else off) at a
// tempo-synced step length: on steps pass at full level, off steps at
// (1 - "Wet")^2 (+1e-7). The level glides towards its step's target with a
// smoothness set by "Smooth"; the step is looked up once per 8 frames, a
// tenth of a step early, so a glide is under way by the step's start.
//
// Position: frames since the pattern's start, kept modulo the 16 steps in
// double so a long session loses no precision. While the host transport
// plays, each block first pulls the position onto the host's grid: the
// step from the position inside the bar (a pattern of 1/8 steps covers two
// bars, so the step is unfolded forward into the gate's own second bar) and
// the phase inside the step. Positions before the song's start (negative)
// count back from the end of the grid. A step length of 0 frames or less
// (no sample rate yet) leaves the step lookup and the transport follow out.
//
// "Link" copies pattern 1 into pattern 2 ("link") or its inverse ("xlink")
// and the other way round, through the parameters' own text setter; turning
// the link on copies pattern 1 over at once (off the audio thread), so the
// state a host saves is the one the gate plays and a load plays again.
// Pattern texts shorter than 16 characters are padded with off steps, longer
// ones cut (the fields hold 16 steps).
//
// The transport comes from the owning instrument, which the product sets.
// GatorR_c is the replacing twin; the release tail is the base's 0.1 s and a
// reset request is not read.

#include <atomic>
#include <cstdint>

#include "variators/EffectBlock.h"
#include "variators/VariatorInst.h"

class Instrument_c;

class Gator_c : public VariatorInst_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kPatternA = 1,
    kPatternB = 2,
    kFrequency = 3,
    kSmooth = 4,
    kLink = 5,
    kWet = 6,
    kCount = 7,
  };
  enum LinkMode : int32_t { kLinkOff = 0, kLinkSame = 1, kLinkInverse = 2 };
  static constexpr int32_t kSteps = 16;
  // Values of "Frequency": SyncNoteValue 1 (1/1) .. 17 (1/32T).
  static constexpr int32_t kFirstNote = 1;
  static constexpr int32_t kLastNote = 17;
  static constexpr int32_t kDefaultNote = 13;

  Gator_c() = default;
  ~Gator_c() override = default;

  // Step 0, position 0, levels and glides 0; the targets those of step 0.
  void Resume() override;
  // The step length follows the rate while no block runs in the part.
  void SetSampleRate(float rate) override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // 0: normalised "Wet"; 0 otherwise.
  float GetControlValue(int32_t which) override;
  void ParameterChanged(int32_t set, int32_t index) override;
  void Recalculate(int32_t reason, int32_t set, int32_t index) override;
  void Process(int32_t frames) override;

  // Turns every "1" into "0" and every other character into "1", in place.
  static void InvertPattern(char* text);

  // The instrument whose transport the gate follows (not owned; may be null).
  void SetInstrument(Instrument_c* instrument) { instrument_ = instrument; }
  Instrument_c* GetInstrument() const { return instrument_; }

  int32_t GetCurrentStep() const { return currentStep_; }
  double GetPosition() const { return position_; }
  double GetStepFrames() const { return stepFrames_; }
  int32_t GetStepsPerBar() const { return stepsPerBar_; }
  float GetSmoothing() const { return smoothing_; }
  float GetLevel(int32_t channel) const { return gain_[channel & 1]; }
  float GetTargetGain(int32_t channel) const { return targetGain_[channel & 1]; }
  const char* GetPattern(int32_t channel) const { return pattern_[channel & 1]; }

 protected:
  void DeriveFromParameters() override;

 private:
  template <class Out>
  void Kernel(int32_t frames, const variator::EffectBlock& io);
  void FollowTransport();
  // The step's target level of one channel.
  float StepLevel(int32_t channel, int32_t step) const;

  Instrument_c* instrument_ = nullptr;
  int32_t currentStep_ = -1;
  float gain_[2] = {};
  float slope_[2] = {};
  float targetSlope_[2] = {};
  float targetGain_[2] = {};
  float wet_ = 0.0f;
  // Both patterns' on steps (pattern 1 in the low 16 bits), from the texts;
  // pattern_ is the block's copy.
  std::atomic<uint32_t> patternBits_{0};
  char pattern_[2][kSteps + 1] = {};
  int32_t link_ = kLinkOff;
  float stepWholeNotes_ = 1.0f;
  float smoothing_ = 0.1f;
  int32_t stepsPerBar_ = 16;
  double position_ = 0.0;
  double stepFrames_ = 0.0;
};

class GatorR_c : public ReplacingTwin<Gator_c> {};
