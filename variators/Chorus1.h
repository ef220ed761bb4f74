#pragma once
// Chorus1_c: the chorus among the insert effects ("VCH0"). One short mono
// line is read by two interpolated taps (mode 0) or four (mode 1) whose
// delays three triangle LFOs sweep; the taps go to the left and right
// outputs with an adjustable stereo spread, beside a dry level.
//
// Mode 0: taps A and B around the base delay D, moved in opposite
// directions by LFO 0 (+-2/3 of D). Mode 1 adds taps C and E on the spread
// delays D1 = (1 + 1.23 spread) D and D2 = (1 - 1.44 spread) D, moved by
// LFOs 1 and 2 (+-3/4) at rates spread around the base speed.
//
// The LFOs are embedded LFOSimp_c modules bound to output triples here;
// the product registers each as a module row of its own, which gives it its
// parameter sets (the chorus writes their rate, note value and wave through
// them) and the sample rate. Once per 8-frame tick the chorus advances them
// by the modulator output protocol and sets each tap's speed to reach its
// target over the tick, held to 0.7937..1.26 (about four semitones).
//
// The line: the power of two >= both 0.012 x rate + 1 and the farthest reach
// of a tap (22.1 ms, tap C at full time, spread and sweep) plus the tick's
// lag and the interpolation neighbour, so no tap reads wrapped data at any
// setting (1024 frames at 44.1 kHz, 2048 at 48 kHz). It follows the sample
// rate whether or not the part is active, replaced inside an AudioPause; the
// chorus runs only above 22000 Hz. A reset request is not read.
//
// Kernels: (mono or stereo input) x (two or four taps) x (add or store).
// Chorus1R_c is the replacing twin.

#include <atomic>
#include <cstdint>

#include "modulators/LFOSimp.h"
#include "variators/DelayLines.h"
#include "variators/EffectBlock.h"
#include "variators/VariatorInst.h"

class Chorus1_c : public VariatorInst_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOffOn = 1,
    kTime = 2,
    kTimeSpread = 3,
    kSpeed = 4,
    kSpeedSpread = 5,
    kWet = 6,
    kMode = 7,
    kInvert = 8,
    kDry = 9,
    kStereo = 10,
    kCount = 11,
  };
  static constexpr int32_t kLfoCount = 3;
  static constexpr float kMinRate = 22000.0f;
  static constexpr float kTailSeconds = 0.01f;

  Chorus1_c();
  ~Chorus1_c() override;

  // Replaces the line for the rate (and passes the rate to the LFOs); when
  // that fails the rate is not taken and the chorus is not ready.
  void SetSampleRate(float rate) override;
  // Restarts the three LFOs with the triangle wave.
  void Resume() override;
  void ClearState() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // The LFO rates (parameters) and a mode change's tap alignment at once,
  // then the request for the block's coefficients.
  void Recalculate(int32_t reason, int32_t set, int32_t index) override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  float TailSeconds() override;

  LFOSimp_c& GetLfo(int32_t i) { return lfo_[i]; }
  int32_t GetLength() const { return line_.Length(); }
  float GetBaseDelay() const { return delay_; }
  float GetSameGain() const { return same_; }
  float GetCrossGain() const { return cross_; }
  float GetDryGain() const { return dry_; }
  int32_t GetWriteIndex() const { return writeIndex_; }
  // Tap positions A, B, C, E (0..3).
  double GetTapPosition(int32_t tap) const { return position_[tap]; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;

  DelayLines<1> line_;

 private:
  struct LfoOutput {
    float value = 0.0f;
    float increment = 0.0f;
    int32_t ticks = 0;
  };
  enum Tap : int32_t { kA = 0, kB = 1, kC = 2, kE = 3 };

  // kWide (four taps only): the taps' positions in one vector, compiled
  // into KernelWide for AVX2.
  template <class Out, bool kStereo, bool kFourTaps, bool kWide = false>
  void Kernel(int32_t frames, const variator::EffectBlock& io);
  template <class Out, bool kStereo>
  void KernelWide(int32_t frames, const variator::EffectBlock& io);
  // The block's output from the clamped inputs and the two heard sums of
  // each frame (interleaved).
  template <class Out, bool kStereo, bool kFourTaps>
  void Mix(int32_t frames, const variator::EffectBlock& io, const float* inL, const float* inR,
           const float* heard) const;
  template <class Out>
  void Dispatch(int32_t frames, const variator::EffectBlock& io);
  // One control tick of LFO i: its value after the tick.
  float AdvanceLfo(int32_t i);
  // Above a count of 1000000 the write index is pulled back to its place in
  // the second line length, the taps with it.
  void PullBack();
  // Sets LFO i's free rate to `centiHz` (1/100 Hz) in set s.
  void SetLfoRate(int32_t i, int32_t s, int32_t centiHz);

  LFOSimp_c lfo_[kLfoCount];
  LfoOutput lfoOut_[kLfoCount];
  float delay_ = 0.0f;
  float delay1_ = 0.0f;
  float delay2_ = 0.0f;
  float same_ = 0.0f;
  float cross_ = 0.0f;
  float dry_ = 0.0f;
  double position_[4] = {};
  // A mode change asks the next block to align taps C and E on A.
  std::atomic<bool> alignTaps_{false};
  double speed_[4] = {};
  int32_t mask_ = 0;
  int32_t writeIndex_ = 0;
};

class Chorus1R_c : public ReplacingTwin<Chorus1_c> {};
