#pragma once
// CrushX_c: the bit crusher among the insert effects ("VCX1"). Per channel:
//   quantiser  -> filter (before) -> sample-rate divider -> filter (after)
// then a dry/wet mix. The quantiser rounds to 2^"Resolution" levels over
// -1..1, optionally with error-feedback dither and with auto volume (the
// signal divided by a peak follower that halves in 25 ms, so quiet passages
// keep their resolution); a slow DC tracker (0.00005 per sample) is taken off
// its output. The filter is a 12 dB/octave state-variable filter (LP, HP, BP,
// notch) that runs before or after the divider; it is off altogether at
// "Cutoff" 20000, "Resonance" 0 and LP12. The divider averages (AVG), holds
// every n-th sample (STP) or slides towards it (SLD).
//
// The stages run one after another over a work buffer of 256 frames, each
// stage a loop of its own chosen once per chunk (template parameters), so no
// frame loop tests a mode. Longer calls are worked through in chunks of the
// work buffer's size. The right channel runs after the left with its own
// state; the peak follower and the anti-denormal offset (1e-6, its sign
// flipping before every output sample) run on from the left into the right.
//
// The mix stores into the output bus in the plain class too: CrushX_c and
// CrushXR_c behave alike. Mono and stereo content are processed; other
// content is left alone. Ready above 11000 Hz; a note start that is not
// legato clears every channel state; a reset request is not read.

#include <cstdint>

#include "variators/VariatorInst.h"

class CrushX_c : public VariatorInst_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kResolution = 2,
    kDither = 3,
    kDivider = 4,
    kDividerMode = 5,
    kFilterType = 6,
    kCutoff = 7,
    kResonance = 8,
    kFilterPostDiv = 9,
    kAutoVolume = 10,
    kWet = 11,
    kCount = 12,
  };
  enum FilterType : int32_t { kLp12 = 1, kHp12 = 2, kBp12 = 3, kBr12 = 4 };
  enum DividerMode : int32_t { kAvg = 1, kStp = 2, kSld = 3 };
  static constexpr int32_t kWorkFrames = 256;
  static constexpr float kMinRate = 11000.0f;

  // One channel's running state.
  struct Channel {
    float error = 0.0f;
    double low = 0.0;
    double high = 0.0;
    double band = 0.0;
    float held = 0.0f;
    float slope = 0.0f;
    int32_t counter = 0;
    float dc = 0.0f;
  };

  CrushX_c() = default;
  ~CrushX_c() override = default;

  // Rate factor and peak decay follow the rate while no block runs.
  void SetSampleRate(float rate) override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  void CheckReady() override;
  void Process(int32_t frames) override;

  float GetHalfLevels() const { return halfLevels_; }
  float GetLevelStep() const { return levelStep_; }
  bool IsFilterActive() const { return filterActive_; }
  bool IsDividerActive() const { return dividerActive_; }
  double GetFilterCoefficient() const { return filterCoefficient_; }
  float GetPeakDecay() const { return peakDecay_; }
  float GetCutoffScale() const { return cutoffScale_; }
  const Channel& GetChannel(int32_t c) const { return channel_[c & 1]; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;

 private:
  // One channel's chunk: input -> work_ -> output (stored).
  void Chunk(Channel& c, const float* in, float* out, int32_t frames);
  template <bool kDitherOn, bool kAuto>
  void Quantise(Channel& c, const float* in, int32_t frames);
  template <int32_t kType>
  void Filter(Channel& c, int32_t frames);
  void FilterChunk(Channel& c, int32_t frames);
  template <int32_t kMode>
  void Divide(Channel& c, int32_t frames);
  void Mix(const float* in, float* out, int32_t frames);
  void ClearChannels();
  void SettleChannels();

  bool filterActive_ = false;
  float halfLevels_ = 0.0f;
  float levelStep_ = 0.0f;
  bool dither_ = false;
  float offset_ = 1e-6f;
  float peak_ = 0.01f;
  float peakDecay_ = 0.1f;
  float wet_ = 0.0f;
  // 44100 / rate held to 0.1..1: cutoffs are tuned at 44.1 kHz.
  float cutoffScale_ = 1.0f;
  int32_t filterType_ = kLp12;
  bool filterAfterDivider_ = false;
  bool autoVolume_ = false;
  float filterFrequency_ = 1.0f;
  float resonance_ = 0.0f;
  double filterCoefficient_ = 0.0;
  bool dividerActive_ = false;
  int32_t dividerMode_ = kSld;
  int32_t divider_ = 1;
  float dividerRecip_ = 1.0f;
  float dividerKeep_ = 0.0f;
  Channel channel_[2];
  float work_[kWorkFrames] = {};
};

class CrushXR_c : public ReplacingTwin<CrushX_c> {};
