#pragma once
// SamTC3_c: the time sampler ("GS02"). It plays the sample of a single
// sample slot (WaveRAM_c) with pitch and playing time set apart: two read
// heads, one root period apart, move through the sample at the pitch rate
// and are crossfaded into each other; each finished crossfade moves both
// heads back (or forward) by one period, so the sound advances at the time
// rate while keeping its pitch. "Time" stretches the sample from 25 % to
// 3200 %, "TimeTrk" lets the playing time follow the key, "FullLoop" repeats
// the whole sample and "Spread" adds detuned copies. The slot holds running
// sums; a head's output is the difference of two interpolated reads over
// the distance moved. The slot's "Volume" scales the output.
//
// Voice binding: AttachVoice, SetControlStreams (amplitude, pitch, auxiliary
// = time modulation: -1 freezes the position, +1 doubles the speed), then
// SetSamplePart with the layer's slot.
//
// Threads: the render runs on the audio thread and only try-locks the
// sample; a busy sample plays silence for the piece and the note goes on.
// Six kernels (one or two heads, each without input, with AM, with FM) keep
// mode tests out of the per-frame path. The two-head kernels hear four
// frames at a time where the processor has AVX2 (checked at run time) and
// both heads as one pair of lanes otherwise, to the same bits; where it has
// fused multiply-adds too, they shape the values heard (within a rounding),
// never a position or a decision.

#include <cstdint>

#include "generators/Generator.h"

class WaveRAM_c;
class WaveSample_c;

class SamTC3_c : public Generator_c {
 public:
  enum Param : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kOctave = 2,
    kSemitone = 3,
    kCent = 4,
    kTime = 5,
    kPitchTrack = 6,
    kTimeTrk = 7,
    kFullLoop = 8,
    kSpread = 9,
    kParameterCount = 10,
  };
  // The crossfade weight a copy starts with: head B is heard first.
  static constexpr double kStartFade = 0.000001;

  // One copy's heads, saved between pieces (positions in sample frames).
  struct CopyState {
    double segmentStart = 0.0;
    double playEnd = 0.0;
    double a = 0.0;
    double aPrev = 0.0;
    double b = 0.0;
    double bPrev = 0.0;
    double fade = kStartFade;  // l: weight of head A
    bool startPhase = true;
  };

  SamTC3_c();
  ~SamTC3_c() override;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  // A note without a sample has finished: said before any piece set-up, as
  // it is every piece of a voice whose layer found none.
  bool Render(int32_t frames) override;
  // While this holds, Render only takes the recalculation request and says
  // finished, writing nothing: the note found no sample (only a note start
  // selects one) and the rate is set (only SetSampleRate changes it).
  bool RendersNothing() const { return !sample_ && sampleRate_ > 1.0f; }
  bool RenderCopy(int32_t frames, int32_t copy) override;

  void SetSamplePart(WaveRAM_c* part) { part_ = part; }
  WaveSample_c* GetSelectedSample() const { return sample_; }
  double GetBasePitchStep() const { return basePitchStep_; }
  float GetTimeStep() const { return timeStep_; }
  const CopyState& GetCopyState(int32_t copy) const;

  // After a crossfade left 0..1: whole root periods move both heads so the
  // weight is back in 0..1 (back only while head A is past the first
  // period). Computed at once, whatever the size of the jump.
  static void MovePeriods(CopyState& c, double period);

  // Tests and benchmarks: the two-head loop of the processor's baseline set
  // even where a wider one would run.
  static void UseBaselineLoop(bool baseline);
  // Tests and benchmarks: the wide loop without fused multiply-adds, to the
  // baseline loop's bits, where the fused one would run.
  static void UseExactWideLoop(bool exact);

 protected:
  // Spread and the full-loop switch of the current set.
  void DeriveFromParameters() override;

 private:
  struct Run;
  template <int kInput>
  bool Play(Run& r);
  void RestartCopy(CopyState& c, double playStart, double playEnd, double period) const;

  WaveRAM_c* part_ = nullptr;
  WaveSample_c* sample_ = nullptr;
  double basePitchStep_ = 1.0;
  float timeStep_ = 1.0f;
  float rateRatio_ = 1.0f;
  // Crossfade step per frame from the last two-head control tick; a kernel
  // switch between ticks goes on with it.
  float fadeIncrement_ = 0.0f;
  bool fullLoop_ = false;
  CopyState copies_[kCopies];
};
