#pragma once
// Delay2_c: the modulated mono-loop delay among the insert effects ("VD02").
// One mono line is read by a left and a right tap; a sine LFO pushes their
// delays apart (left later, right earlier, by the same amount). The loop
// holds a one-pole filter chosen by the sign of "Fil " (index 10): none,
// low-pass behind a slow DC blocker, or high-pass limited to -1..1. Times are
// free in ms or a note value at the part's tempo; a time that does not fit
// the line is halved until it does.
//
// Time changes glide: once per 8-frame tick each tap gets a read speed that
// closes 0.15 % of the gap to its target, held to 0.25..4 times normal speed
// (dsp::GlideReadSpeed), so the echoes bend in pitch like tape. A reset
// request (Run after a full stop) or a host resume seats the taps at once.
// The write index is never wrapped per frame: at 32 L it and both taps step
// back 30 L, which keeps every tap on its place modulo L.
//
// The line holds L frames, the power of two >= 0.68 x rate (32768 at 44.1
// and 48 kHz), and exists only while the part is active above 11000 Hz
// (LineEffect.h). Without it the part is not ready and silent.
//
// Kernels: (mono or stereo input) x (no filter, low-pass, high-pass) x
// (add or store), chosen once per block. A whole tick whose taps read
// nothing it writes runs four frames to a vector (eight where the
// processor has AVX2, each tap read as a run of the line where its entries
// over the tick are neighbours); others frame by frame. Measured by
// bench_effects BM_Delay and BM_DelaySteady.
// Delay2R_c is the replacing twin.

#include <cstdint>

#include "variators/DelayLines.h"
#include "variators/EffectBlock.h"
#include "variators/LineEffect.h"

class Delay2_c : public LineEffect_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOffOn = 1,
    kTime = 2,
    kFeed = 3,
    kFilterOld = 4,  // older form of kFilter, folded into it
    kWet = 5,
    kModRate = 6,
    kModDepth = 7,
    kSyncOld = 8,  // older sync switch, folded into kTimeNote
    kTimeNote = 9,
    kFilter = 10,
    kRateNote = 11,
    kCount = 12,
  };
  // The line exists and the part runs only above this rate.
  static constexpr float kMinRate = 11000.0f;
  static constexpr int32_t kSineSize = 512;

  Delay2_c();
  ~Delay2_c() override;

  // Seats the taps at the next block, clears the filter and restarts the LFO.
  void Resume() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void ClearState() override;
  int32_t GetTypeId() override;
  // Folds the older sync switch and filter parameter into the current ones.
  void ParameterChanged(int32_t set, int32_t index) override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  // Delay time x echoes to -80 dB + 0.1 s; 0 without a current set.
  float TailSeconds() override;
  // Tests and benchmarks: every tick frame by frame, where whole ticks
  // would otherwise run four frames to a vector (the same output to the bit).
  static void UseFrameLoop(bool frameLoop);
  // Tests and benchmarks: whole ticks in the processor's baseline set (taps
  // two positions to a vector, frames four), where the processor has AVX2
  // and the wider ones would go (the same bits).
  static void UseBaselineTicks(bool baseline);

  int32_t GetLength() const { return line_.Length(); }
  float GetDelaySamples() const { return delaySamples_; }
  float GetFilterCoefficient() const { return coefficient_; }
  float GetFeedback() const { return feedback_; }
  bool IsFiltered() const { return !noFilter_; }
  bool IsLowPass() const { return lowPass_; }
  float GetLfoIncrement() const { return lfoIncrement_; }
  int32_t GetWriteIndex() const { return taps_.write; }
  double GetLeftReadPosition() const { return taps_.left; }
  double GetRightReadPosition() const { return taps_.right; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  // The delay time of the current set in seconds, halved until it fits the
  // line; 0 without a set or without a line.
  double DelaySeconds();
  // The line for `rate`, cleared; none outside 11000..variator::kMaxRate or
  // when the allocation fails.
  void AllocateLines(float rate) override;
  void FreeLines() override;

  DelayLines<1> line_;

 private:
  enum Filter : int32_t { kNoFilter, kLowPass, kHighPass };
  // kWide: a whole tick's taps read four positions to a vector and its
  // frames eight to a vector, compiled into KernelWide for AVX2.
  template <class Out, bool kStereo, int32_t kFilterKind, bool kWide = false>
  void Kernel(int32_t frames, const variator::EffectBlock& io, bool seat);
  template <class Out, bool kStereo, int32_t kFilterKind>
  void KernelWide(int32_t frames, const variator::EffectBlock& io, bool seat);
  template <class Out, bool kStereo, int32_t kFilterKind>
  void KernelFor(int32_t frames, const variator::EffectBlock& io, bool seat);
  template <class Out>
  void Dispatch(int32_t frames, const variator::EffectBlock& io, bool seat);

  int32_t mask_ = 0;
  variator::TapPair taps_;
  float lfoPhase_ = 0.0f;
  int32_t partialTicks_ = 0;
  float lowState_ = 0.0f;
  float highState_ = 0.0f;
  bool noFilter_ = true;
  bool lowPass_ = false;
  float coefficient_ = 0.0f;
  float delaySamples_ = 0.0f;
  float lfoIncrement_ = 0.0f;
  float depth_ = 0.0f;
  float feedback_ = 0.0f;
  float wet_ = 0.0f;
};

class Delay2R_c : public ReplacingTwin<Delay2_c> {};
