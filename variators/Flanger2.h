#pragma once
// Flanger2_c: the flanger among the insert effects ("VFL1"). Each side has
// its own short feedback line; one triangle LFO sweeps the left delay and
// the same triangle, shifted by "Phase", the right one (0 degrees together,
// 180 opposite). The left triangle also pans the wet signal between the
// sides. The rate is free in Hz or a note value at the part's tempo;
// feedback and wet can each be inverted (the first "InvertFeedback" inverts
// the wet signal, the second the feedback).
//
// Once per 8-frame tick each tap gets the speed that brings it to its target
// within the tick (no speed limit). The write index counts frames from the
// last resume and, with both taps, steps back 14 L once it reaches 16 L, so
// uninterrupted play never runs the count out.
//
// A whole tick whose reads reach no entry it writes reads its eight frames
// in lanes first; the ring's entry L repeats entry 0 for those paired reads.
//
// Lines: two of L frames, the power of two >= 2 + 2 x trunc(0.085 x rate)
// + 9 (8192 at 44.1 kHz): the longest sweep reaches about 0.17 x rate, plus
// the tick a tap lags and the neighbour it reads. They exist
// while the part is active above 11000 Hz (LineEffect.h) and are replaced
// both or neither: a failed reallocation keeps the previous pair and length.
// A reset request is not read.
//
// Flanger2R_c is the replacing twin.

#include <cstdint>

#include "variators/DelayLines.h"
#include "variators/EffectBlock.h"
#include "variators/LineEffect.h"

class Flanger2_c : public LineEffect_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOffOn = 1,
    kWet = 2,
    kInvertWet = 3,  // named "InvertFeedback" like index 6
    kTime = 4,
    kFeed = 5,
    kInvertFeedback = 6,
    kPhase = 7,
    kModRate = 8,
    kRateNote = 9,
    kTimeDepth = 10,
    kPanDepth = 11,
    kCount = 12,
  };
  static constexpr float kMinRate = 11000.0f;

  Flanger2_c();
  ~Flanger2_c() override;

  // Both taps back to 0 behind a write index of L/2.
  void Resume() override;
  void ClearState() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  // "Time" x echoes to -100 dB + 0.1 s; 0 without a current set.
  float TailSeconds() override;

  int32_t GetLength() const { return lines_.Length(); }
  float GetFeedback() const { return feedback_; }
  float GetWet() const { return wet_; }
  float GetDelaySamples() const { return delay_; }
  int32_t GetWriteIndex() const { return taps_.write; }
  double GetLeftReadPosition() const { return taps_.left; }
  // Off: every frame through the frame loop, which the lanes must match to
  // the bit (tests compare the two).
  void UseLanes(bool on) { lanes_ = on; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  // Both lines for `rate`, or (allocation failed) the previous pair kept as
  // it was; none for a rate outside 11000..variator::kMaxRate.
  void AllocateLines(float rate) override;
  void FreeLines() override;

  DelayLines<2> lines_;

 private:
  template <class Out>
  void Kernel(int32_t frames, const variator::EffectBlock& io);

  float wet_ = 0.0f;
  int32_t mask_ = 0;
  variator::TapPair taps_;
  float phase_ = 0.0f;
  float phaseIncrement_ = 0.0f;
  float leftTriangle_ = 0.0f;
  float time_ = 0.0f;
  float feedback_ = 0.0f;
  float phaseOffset_ = 0.0f;
  float timeDepth_ = 0.0f;
  float panDepth_ = 0.0f;
  float delay_ = 0.0f;
  bool lanes_ = true;
};

class Flanger2R_c : public ReplacingTwin<Flanger2_c> {};
