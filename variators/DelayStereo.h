#pragma once
// DelayStereo_c: the two-line stereo delay among the insert effects
// ("VDS1"). A left and a right line, each with its own time (free in ms or a
// note value), feed back into themselves. A filter pair per side (high-pass,
// then low-pass) shapes the echoes on their way out, or also inside the loop
// ("Filters in Feedback"). "Stereo" mixes the two echo channels into each
// other (1 apart, 0 both at half, -1 swapped) and "Crossdelay" sends that mix
// back into the lines, so echoes wander between the sides.
//
// "Feedback Link" equalises the decay per second of two lines of different
// lengths: the shorter line's feedback f becomes f^(short / long), so one of
// its echoes falls by as much per second as one of the longer line's. (The
// shorter line thus gets the higher feedback.)
//
// Time changes glide with the read-speed law of the modulated delay
// (dsp::GlideReadSpeed); a reset request (Run after a full stop) seats both
// taps at once. The write index steps back 14 L at 16 L with both taps.
//
// Lines: two of L frames, the power of two >= trunc(1.3 x rate). They exist
// only while the effect is active above 22000 Hz, where it runs
// (LineEffect_c): an instance pays for them only in the slots that use the
// type. A time is halved until it fits 16 frames short of the line.
//
// Kernels: (crossdelay) x (filters in feedback) x (add or store), chosen once
// per block. DelayStereoR_c is the replacing twin.

#include <cstdint>

#include "variators/DelayLines.h"
#include "variators/EffectBlock.h"
#include "variators/LineEffect.h"

class DelayStereo_c : public LineEffect_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOffOn = 1,
    kTimeLeft = 2,
    kSyncLeft = 3,
    kTimeRight = 4,
    kSyncRight = 5,
    kFeed = 6,
    kCutLow = 7,   // "CutLo": the low-pass corner (22000 = open)
    kCutHigh = 8,  // "CutHi": the high-pass corner (8 = open)
    kWet = 9,
    kStereo = 10,
    kFeedbackLink = 11,
    kCrossdelay = 12,
    kFiltersInFeedback = 13,
    kCount = 14,
  };
  static constexpr float kMinRate = 22000.0f;
  static constexpr int32_t kHeadroom = 16;

  DelayStereo_c();
  ~DelayStereo_c() override;

  void Resume() override;
  void ClearState() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  // The longer side's time x echoes to -80 dB (unlinked feedback) + 0.1 s.
  float TailSeconds() override;

  int32_t GetLength() const { return lines_.Length(); }
  int32_t GetLeftLength() const { return leftLength_; }
  int32_t GetRightLength() const { return rightLength_; }
  float GetLeftFeedback() const { return leftFeedback_; }
  float GetRightFeedback() const { return rightFeedback_; }
  float GetHighPassCoefficient() const { return c1_; }
  float GetLowPassCoefficient() const { return c2_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  double SideSeconds(int32_t timeIndex, int32_t syncIndex);
  void AllocateLines(float rate) override;
  void FreeLines() override;

  DelayLines<2> lines_;

 private:
  template <class Out, bool kCross, bool kFiltersInLoop>
  void Kernel(int32_t frames, const variator::EffectBlock& io, bool seat);
  template <class Out>
  void Dispatch(int32_t frames, const variator::EffectBlock& io, bool seat);

  int32_t mask_ = 0;
  // The count starts at 1 and both taps at normal speed.
  variator::TapPair taps_{1, 0.0, 0.0, 1.0, 1.0};
  // Nominal delays in frames (rate x time of each side).
  double delayLeft_ = 0.0;
  double delayRight_ = 0.0;
  float highLeft_ = 0.0f;
  float highRight_ = 0.0f;
  float lowLeft_ = 0.0f;
  float lowRight_ = 0.0f;
  int32_t leftLength_ = 0;
  int32_t rightLength_ = 0;
  float wet_ = 0.0f;
  float same_ = 0.0f;
  float cross_ = 0.0f;
  float leftFeedback_ = 0.0f;
  float rightFeedback_ = 0.0f;
  float c1_ = 0.0f;
  float c2_ = 0.0f;
  bool crossdelay_ = false;
  bool filtersInLoop_ = false;
};

class DelayStereoR_c : public ReplacingTwin<DelayStereo_c> {};
