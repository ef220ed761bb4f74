#pragma once
// GloFil_c: the filter among the insert effects ("VGF1"): a stereo
// state-variable filter (LP12, HP12, BP12, BR12) in double precision with a
// saturating input stage, a soft limit on the band state, and a cutoff swept
// by a triangle LFO over up to +-3 octaves ("Filter Mod Depth"). "Level
// (D+W)" scales dry and wet alike.
//
// Per 8 frames the sweep turns into the frequency coefficient through a
// cubic fit of 2^(x/4) raised to the fourth power, held to 0.001..1. The
// band limit b - 0.02 b^3 is held at its turning points (+-4.08), so a
// self-oscillating filter (resonance 1) stays bounded on any input.
//
// A resonance above 0.995 rings for an hour of tail; the base holds the
// tail's frame count to what an int32 holds at any rate. GloFilR_c is the
// replacing twin; ready with a current set above 1000 Hz; a reset request
// is not read. Resume restarts the LFO but keeps the filter memories.

#include <cstdint>

#include "variators/EffectBlock.h"
#include "variators/SweepLfo.h"
#include "variators/VariatorInst.h"

class GloFil_c : public VariatorInst_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kWet = 2,
    kType = 3,
    kSaturation = 4,
    kCutoff = 5,
    kResonance = 6,
    kModSpeed = 7,
    kModDepth = 8,
    kLevel = 9,
    kRateNote = 10,
    kCount = 11,
  };
  enum Response : int32_t { kLp12 = 0, kHp12 = 1, kBp12 = 2, kBr12 = 3 };
  static constexpr float kMinRate = 1000.0f;

  // One channel's filter memories.
  struct Channel {
    double low = 0.0;
    double high = 0.0;
    double band = 0.0;
  };

  GloFil_c() = default;
  ~GloFil_c() override = default;

  // Takes the rate (and passes it on to the LFO) while no block runs in
  // the part.
  void SetSampleRate(float rate) override;
  // Restarts the LFO with the triangle wave.
  void Resume() override;
  void ClearState() override;
  void CheckReady() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // Rate and note value go on to the LFO (indices 7, 10, -1).
  void ParameterChanged(int32_t set, int32_t index) override;
  void Process(int32_t frames) override;
  float TailSeconds() override;

  LFOSimp_c& GetLfo() { return sweep_.Lfo(); }
  double GetFrequencyCoefficient() const { return frequency_; }
  double GetResonanceTerm() const { return resonanceTerm_; }
  float GetSaturation() const { return saturation_; }
  float GetWetGain() const { return wetGain_; }
  float GetDryGain() const { return dryGain_; }
  const Channel& GetChannel(int32_t c) const { return channel_[c & 1]; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;

 private:
  template <class Out, int32_t kResponse>
  void Kernel(int32_t frames, const variator::EffectBlock& io);
  template <class Out>
  void Dispatch(int32_t frames, const variator::EffectBlock& io);
  void SettleState();

  SweepLfo_c sweep_;
  double frequency_ = 0.0;
  double resonanceTerm_ = 0.0;
  Channel channel_[2];
  float wetGain_ = 0.0f;
  float dryGain_ = 0.0f;
  float saturation_ = 0.0f;
  float cutoff_ = 0.0f;
  float depth_ = 0.0f;
};

class GloFilR_c : public ReplacingTwin<GloFil_c> {};
