#pragma once
// StereoEnh1_c: the stereo enhancer among the insert effects ("VSE1"). Each
// channel gets a short feedback echo ("Roomsize", up to 10 ms) whose
// feedback is -0.5 on the left and +0.5 on the right and which enters the
// two sides with opposite signs; the result is rebalanced in mid/side form,
// the side scaled up and the mid down by "Factor". Mono input is the same
// signal on both channels.
//
// The two echo lines are one power of two long, longer than the largest
// echo at the rate (10 ms), so the write ahead of the read never meets it:
// 512 frames at 44.1 and 48 kHz, 1024 at 96 kHz. They follow the sample
// rate, replaced while the audio thread is kept out of the part, and start
// filled with an alternating +-1e-7. Ready above 22000 Hz with both lines.
//
// StereoEnh1R_c is the replacing twin; a reset request is not read.

#include <cstdint>

#include "variators/DelayLines.h"
#include "variators/EffectBlock.h"
#include "variators/VariatorInst.h"

class StereoEnh1_c : public VariatorInst_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kWet = 1,
    kRoomsize = 2,
    kFactor = 3,
    kCount = 4,
  };
  static constexpr float kMinRate = 22000.0f;
  // Longest "Roomsize" in seconds.
  static constexpr double kLongestEcho = 0.01;

  StereoEnh1_c() = default;
  ~StereoEnh1_c() override;

  void SetSampleRate(float rate) override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void ClearState() override;
  int32_t GetTypeId() override;
  void Deactivate() override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  float TailSeconds() override;

  int32_t GetLength() const { return lines_.Length(); }
  int32_t GetDelay() const { return delay_; }
  float GetEchoLevel() const { return echo_; }
  float GetDirectLevel() const { return direct_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  DelayLines<2> lines_;

 private:
  template <class Out>
  void Kernel(int32_t frames, const variator::EffectBlock& io);
  // The block's output from the clamped inputs and each frame's two echoes.
  template <class Out>
  void Mix(int32_t frames, const variator::EffectBlock& io, const float* left, const float* right,
           const float* echoA, const float* echoB) const;

  int32_t writeIndex_ = 0;
  int32_t mask_ = 0;
  int32_t delay_ = 0;
  float echo_ = 0.0f;
  float direct_ = 1.0f;
  float roomSize_ = 0.0f;
  float factor_ = 1.0f;
  float factorRecip_ = 1.0f;
};

class StereoEnh1R_c : public ReplacingTwin<StereoEnh1_c> {};
