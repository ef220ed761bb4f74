#pragma once
// Pan51_c: places a mono or stereo signal in the 5.1 field, adding it with
// six gains into the L, R, C, Lfe, LS and RS channels of its output bus.
//
// Two coordinates ("LeftRight", "FrontRear", -1 = left or front) give the four
// corner gains by an equal-power law: each corner is the product of a
// left/right and a front/rear factor 1.4 sqrt (share) x overall, so the
// overall level enters squared (at the default -6 dB the corners sit about
// 12 dB down; at the centre each corner is 0.98 x overall^2). Centre and LFE
// have their own levels, without the overall one. Gains are recomputed when a
// parameter of the current set changes and at note start, never per sample.
//
// Three kernels, each with a mono- and a stereo-input form, chosen once per
// block: A plain 5.1; B with a two-pole low-pass on the Lfe feed (coefficient
// 440 / rate, a corner near 70 Hz per stage); C the stereo fold-down (only L
// and R written, centre, surround and low-passed LFE folded in), switched on
// by the product when the host offers fewer than six outputs. The output bus
// must have six channels; otherwise its surround write is refused and nothing
// is written.
//
// The input gain (1.0 in voices; the instrument's three panners use 2.2, 2.5
// and 2.8) scales every input sample.

#include <cstdint>

#include "variators/VariatorTone.h"

class Pan51_c : public VariatorTone_c {
 public:
  static constexpr int32_t kParameterCount = 6;
  enum Index : int32_t {
    kVersion = 0,
    kLeftRight = 1,
    kFrontRear = 2,
    kCenterVol = 3,
    kLfeVol = 4,
    kOverallVol = 5,
  };
  // A corner gain below this is exactly 0.
  static constexpr float kGainFloor = 1e-5f;
  // Coefficient of each LFE low-pass stage, times the reciprocal rate.
  static constexpr float kLfeFactor = 440.0f;

  struct Gains {
    float l = 0.0f;
    float r = 0.0f;
    float ls = 0.0f;
    float rs = 0.0f;
    float c = 0.0f;
    float lfe = 0.0f;
  };

  Pan51_c() = default;
  ~Pan51_c() override = default;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void ClearState() override;
  int32_t GetTypeId() override;
  // Recalculates when a parameter of the current set changes.
  void ParameterChanged(int32_t set, int32_t index) override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  void Process(int32_t frames) override;
  // Tests and benchmarks: the plain panner four frames to a vector where
  // the processor has AVX and eight would go (the same bits).
  static void UseBaselineFrames(bool baseline);

  void SetLfeLowPass(bool on) { lfeLowPass_ = on; }
  void SetStereoFoldDown(bool on) { stereoFoldDown_ = on; }
  void SetInputGain(float gain) { inputGain_ = gain; }
  bool IsLfeLowPass() const { return lfeLowPass_; }
  bool IsStereoFoldDown() const { return stereoFoldDown_; }
  float GetInputGain() const { return inputGain_; }
  const Gains& GetGains() const { return gains_; }
  float GetLfeCoefficient() const { return lfeCoefficient_; }
  float GetFilterState1() const { return filter1_; }
  float GetFilterState2() const { return filter2_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  // kWide: eight frames to a vector, compiled into PlainKernelWide for AVX.
  template <bool kStereo, bool kWide = false>
  void PlainKernel(int32_t frames, const float* inLeft, const float* inRight, float* const* out);
  template <bool kStereo>
  void PlainKernelWide(int32_t frames, const float* inLeft, const float* inRight, float* const* out);
  template <int32_t kVariant, bool kStereo>
  void Kernel(int32_t frames, const float* inLeft, const float* inRight, float* const* out);
  template <int32_t kVariant>
  void KernelFor(bool stereo, int32_t frames, const float* inLeft, const float* inRight, float* const* out);

  bool lfeLowPass_ = false;
  bool stereoFoldDown_ = false;
  Gains gains_;
  float filter1_ = 0.0f;
  float filter2_ = 0.0f;
  float lfeCoefficient_ = 0.0f;
  float inputGain_ = 1.0f;
  // The parameters the gains were last derived from (audio side).
  const Parameter_c* derivedFrom_ = nullptr;
};
