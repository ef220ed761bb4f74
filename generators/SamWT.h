#pragma once
// SamWT_c: the wavetable generator ("GWT0"). It plays the 64 single-cycle
// waves of 128 points of a wavetable part (WaveTable_c) and rides through
// them: a wave position moves through the 64 waves at the "WaveRide" speed
// (100 % passes all 64 in the length of the source the waves were cut
// from), optionally following the key ("RideTrack"), and the layer's
// auxiliary stream offsets it (1.0 is a whole turn). The waves form a ring:
// wave 63 blends into wave 0. The output is interpolated within the cycle
// and between neighbouring waves; up to five detuned copies play.
//
// Voice binding: AttachVoice, SetControlStreams (amplitude, pitch,
// auxiliary = wave-position offset), SetDefaultInput (the shell's table of
// ones, read as the previous layer when the input bus cannot be read), then
// SetWavetablePart. A note that starts while the part has no parameter set
// plays silence. The generator never finishes.

#include <atomic>
#include <cstdint>

#include "generators/Generator.h"

class WaveTable_c;

class SamWT_c : public Generator_c {
 public:
  enum Param : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kOctave = 2,
    kSemitone = 3,
    kCent = 4,
    kPitchTrack = 5,
    kWaveRide = 6,
    kRideTrack = 7,
    kSpread = 8,
    kParameterCount = 9,
  };
  static constexpr int32_t kWaves = 64;
  static constexpr int32_t kPoints = 128;
  // The pitch every key plays without pitch tracking (note 24).
  static constexpr double kUntrackedHz = 32.70319566257483;
  // RideTrack scales the ride by the played pitch relative to 262.96 Hz.
  static constexpr double kRideTrackScale = 0.003802825042667697;

  SamWT_c();
  ~SamWT_c() override;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  bool RenderCopy(int32_t frames, int32_t copy) override;
  // All copies in one pass, each as RenderCopy plays it.
  bool RenderSpread(int32_t frames, float spread) override;

  void SetWavetablePart(WaveTable_c* part) { part_ = part; }
  void SetDefaultInput(const float* ones) { defaultInput_ = ones; }

  const float* GetWaves() const { return waves_; }
  double GetBaseIncrement() const { return baseIncrement_; }
  double GetRideStep() const { return rideStep_; }
  double GetPhase(int32_t copy) const;
  double GetRidePosition(int32_t copy) const;

  // A wave position brought into 0 <= u < 64, negative ones too.
  static double WrapPosition(double u);
  // Tests and benchmarks: the loop of the processor's baseline set even
  // where a wider one runs (the two agree to within the phases' rounding).
  static void UseBaselineLoop(bool baseline);
  // Tests and benchmarks: the wide loop with each product rounded before
  // its sum, where the processor has fused multiply-adds (the fused blend
  // is within a rounding of it).
  static void UseExactBlend(bool exact);

 protected:
  // Spread of the current set.
  void DeriveFromParameters() override;

 private:
  bool CanPlay() const;
  // kCount copies from firstCopy, at the spread factors given.
  template <int kCount>
  void PlayCopies(int32_t firstCopy, const float* factors, int32_t frames);

  WaveTable_c* part_ = nullptr;
  const float* waves_ = nullptr;
  float sourceLength_ = 1.0f;
  const float* defaultInput_ = nullptr;
  double baseIncrement_ = 0.0;  // table points per output frame
  double rideStep_ = 0.0;       // waves per control tick
  double phase_[kCopies] = {};
  double ride_[kCopies] = {};
  // A tick to a register where the processor has the set for it.
  static std::atomic<bool> eights_;
  // The wide loop with fused multiply-adds, where the processor has them.
  static std::atomic<bool> fused_;
};
