#pragma once
// Modulator_c: base of the voice's modulation sources (envelopes, LFOs, the
// glide ramp). A modulator runs at the control rate, one eighth of the sample
// rate, and describes its output as a chain of straight segments instead of a
// value per tick, so the voice spends one multiply-add per tick on it and the
// modulator itself only works at segment boundaries.
//
// Binding protocol (what a voice, or a modulator embedding another, does):
//  1. Own three values (float value, float increment, int32 ticks) and pass
//     their addresses to BindOutputs once, before any note. Until then the
//     modulator writes nothing, ignores FastRelease and stays finished.
//  2. Every control tick (8 frames): value += increment, ticks -= 1. A whole
//     piece of n ticks may be done at once (value += increment x n, ticks -= n).
//  3. When ticks reaches 0 or less, call NextSegment: it writes a new increment
//     and tick count and may rewrite the value.
//  4. ticks == kHoldTicks means hold: no event is expected.
//  5. Notes arrive through NoteOn / NoteOff (the voice's PartGroup_c), which
//     rewrite the outputs; FastRelease fades the output to 0 within 5 ms.
// ModulatorOutput_c (modulators/ModulatorOutput.h) implements the user side
// and fills the shell's control streams (one value per tick).
//
// Per-note modulation inputs: the part's 16 per-note values (GetModOutput),
// registered by the voice as own-list destinations; envelopes read 0..2 as
// stage-time inputs. The LFO rate input is the rate offset (SetRateOffset,
// LFOSimp_c::ChangeRate).
//
// Audio thread only.

#include <cstdint>

#include "framework/Part.h"

class Modulator_c : public Part_c {
 public:
  // The int32 maximum less 1024: far beyond any note, and room to add a
  // piece of ticks without overflowing.
  static constexpr int32_t kHoldTicks = 2147482623;
  static constexpr int32_t kFastReleaseStage = 99;
  // Rate offsets beyond +-8 (a factor of 65536 on the speed) are cut there.
  static constexpr float kMaxRateOffset = 8.0f;

  Modulator_c() = default;
  ~Modulator_c() override = default;

  // The part's sample rate becomes the control rate (rate / 8).
  void SetSampleRate(float rate) override;
  // Ramps the output to 0 within 5 ms (stage kFastReleaseStage).
  void FastRelease() override;

  // Nothing when any pointer is null; otherwise stores them and writes value 0,
  // increment 0, ticks kHoldTicks.
  virtual void BindOutputs(float* value, float* increment, int32_t* ticks);
  // Computes the next segment; every concrete modulator overrides it.
  virtual void NextSegment();

  // Ticks for a duration of `ticks` computed in double: truncated and held to
  // 1..kHoldTicks (not-a-number gives 1).
  static int32_t ClampTicks(double ticks);

  // Control ticks per second (the part's sample rate field).
  float GetControlRate() const { return sampleRate_; }
  bool IsFinished() const { return finished_; }
  bool IsBound() const { return bound_; }
  int32_t GetStage() const { return stage_; }
  float GetTarget() const { return target_; }
  float GetRateOffset() const { return rateOffset_; }
  float GetKeyTimeScale() const { return keyTimeScale_; }
  float GetVelocityTimeScale() const { return velocityTimeScale_; }
  // Rate modulation: the cycle length is multiplied by 2^(-2 x offset).
  // Not-a-number counts as 0; the offset is held to +-kMaxRateOffset.
  void SetRateOffset(float offset) { rateOffset_ = SanitiseRateOffset(offset); }
  static float SanitiseRateOffset(float offset);

 protected:
  // Writes increment and ticks (and value where given) when bound.
  void WriteSegment(float increment, int32_t ticks) {
    if (!bound_) return;
    *incrementOut_ = increment;
    *ticksOut_ = ticks;
  }
  // Parameter i of set 0, where SetupParameters makes the definitions.
  Parameter_c& Definition(int32_t i) { return *paraSet_->GetParameter(0, i); }
  float OutputValue() const { return bound_ ? *valueOut_ : 0.0f; }
  void SetOutputValue(float v) {
    if (bound_) *valueOut_ = v;
  }

  float* valueOut_ = nullptr;
  float* incrementOut_ = nullptr;
  int32_t* ticksOut_ = nullptr;
  bool finished_ = true;
  float rateOffset_ = 0.0f;
  float keyTimeScale_ = 1.0f;
  float velocityTimeScale_ = 1.0f;
  int32_t stage_ = 0;
  float target_ = 0.0f;
  bool bound_ = false;
};
