#pragma once
// Phaser1S_c: the phaser among the insert effects ("VPH0"). Each channel
// runs one to nine first-order all-pass stages sharing one corner, swept by
// a triangle LFO around "Phaser Center" by +-"Phaser Depth"; the chain's
// output is soft-clipped, fed back into its input and mixed with the dry
// signal. The right sweep is the left one shifted by up to half a cycle
// ("Phaser Stereo").
//
// Levels: the input enters the chain at 1/20 and the mix is scaled by
// (2 - wet) x 10, so at "Phaser Wet" 0 the output is the input and at 1 it
// is 10 x chain + input / 2. The clipper (x - x^3 / 6) is held at its
// turning points, so no input can drive the feedback loop past them.
//
// The sweep coefficients are worked out once per 8 frames (SweepLfo_c);
// each stage count has its own kernel with the stage loop unrolled, and
// stage memories not in use keep their values. Four to seven stages run
// with fused multiply-adds where the processor has AVX2 and FMA, within
// rounding of the other paths. Phaser1SR_c is the replacing
// twin; ready above 22000 Hz; a reset request is not read.

#include <cstdint>

#include "variators/EffectBlock.h"
#include "variators/SweepLfo.h"
#include "variators/VariatorInst.h"

class Phaser1S_c : public VariatorInst_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOffOn = 1,
    kWet = 2,
    kSpeed = 3,
    kCenter = 4,
    kDepth = 5,
    kFeedback = 6,
    kFeedbackInvert = 7,
    kStages = 8,
    kStereo = 9,
    kRateNote = 10,
    kCount = 11,
  };
  static constexpr int32_t kMaxStages = 9;
  static constexpr float kMinRate = 22000.0f;
  // Last entry of the rate note list (" 1/8T").
  static constexpr int32_t kLastRateNote = 11;

  Phaser1S_c() = default;
  ~Phaser1S_c() override = default;

  // Takes the rate (and passes it on to the LFO) while no block runs in
  // the part.
  void SetSampleRate(float rate) override;
  // Restarts the LFO with the triangle wave, then ClearState.
  void Resume() override;
  // Stage memories and the fed-back outputs to 0.
  void ClearState() override;
  void CheckReady() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // Rate and note value go on to the LFO (indices 3, 10, -1).
  void ParameterChanged(int32_t set, int32_t index) override;
  void Process(int32_t frames) override;
  float TailSeconds() override;

  LFOSimp_c& GetLfo() { return sweep_.Lfo(); }
  const SweepLfo_c& GetSweep() const { return sweep_; }
  float GetLeftCoefficient() const { return gLeft_; }
  float GetRightCoefficient() const { return gRight_; }
  float GetOutputGain() const { return outputGain_; }
  float GetFeedbackCoefficient() const { return feedback_; }
  float GetSign() const { return sign_; }
  int32_t GetStageCount() const { return stages_; }
  float GetStageMemory(int32_t channel, int32_t stage) const { return memory_[channel & 1][stage % kMaxStages]; }

  // Tests and benchmarks: the chains of four to seven stages without fused
  // multiply-adds even where the processor has them.
  static void UseExactChain(bool exact);

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;

 private:
  // kWidePath: the chain's eight lanes in one vector (PhaserChain::kWide),
  // compiled into KernelWide for AVX2; kFusedPath: the same with fused
  // multiply-adds, compiled into KernelFused for AVX2 with FMA.
  static constexpr int32_t kNarrowPath = 0;
  static constexpr int32_t kWidePath = 1;
  static constexpr int32_t kFusedPath = 2;
  template <class Out, int32_t kStages, bool kChained, int32_t kPath = kNarrowPath>
  void Kernel(int32_t frames, const variator::EffectBlock& io);
  template <class Out, int32_t kStages, bool kChained>
  void KernelWide(int32_t frames, const variator::EffectBlock& io);
  template <class Out, int32_t kStages, bool kChained>
  void KernelFused(int32_t frames, const variator::EffectBlock& io);
  template <class Out, bool kChained, class Chain>
  void FusedFrames(const Chain (&chain)[2], typename Chain::WideState (&state)[2], float (&clipped)[2],
                   float (&dry)[2][kMaxFrames], float (&kept)[2][kMaxFrames], int32_t start, int32_t end,
                   const float* inRight) const;
  template <class Out>
  void Dispatch(int32_t frames, const variator::EffectBlock& io);
  // The sweep coefficients for LFO value v heading the way of its increment.
  void Sweep(float v, float increment);
  void SettleState();

  SweepLfo_c sweep_;
  float gLeft_ = 0.0f;
  float gRight_ = 0.0f;
  int32_t stages_ = 5;
  float stereo_ = 0.0f;
  float wet_ = 0.0f;
  float outputGain_ = 0.0f;
  float depth_ = 0.0f;
  float centre_ = 0.0f;
  float feedback_ = 0.0f;
  float sign_ = 0.998f;
  float memory_[2][kMaxStages] = {};
  float clipped_[2] = {};
  float dry_[2] = {};
};

class Phaser1SR_c : public ReplacingTwin<Phaser1S_c> {};
