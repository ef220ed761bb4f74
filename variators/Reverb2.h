#pragma once
// Reverb2_c: the reverb among the insert effects ("VR01"), a comb-and-
// all-pass network: a mono predelay feeds eight pairs of damped feedback
// combs (one of each pair per output side), whose sums run through two to
// six all-pass pairs ("Diffusors"). Line lengths are tabled at 44100 Hz and
// scaled to the rate; the comb feedback makes every 29 ms pass lose
// 60 dB / "RevTime". With "Modulation On/Off" the comb read positions sweep
// back and forth over up to "Mod Freq" + 7 samples, each at its own rate.
//
// The network runs a block at a time (predelay over the block, then the
// combs adding into their side's sums, then the all-passes; the walks are
// in ReverbNetwork.h), which computes exactly what a frame-by-frame walk
// would: the combs are parallel and every line only sees its own input.
//
// Threads: the 29 lines exist while the part is active above 11000 Hz; they
// are allocated and freed only while the audio thread is kept out of the
// part (LineEffect_c). A new predelay length, which rewrites the
// predelay line, is handed to the audio thread and applied at the start of
// its next block, never while a block reads the line. Ready above 22000 Hz
// with all lines and a current set. Reverb2R_c is the replacing twin; a
// reset request is not read.

#include <atomic>
#include <cstdint>

#include "variators/EffectBlock.h"
#include "variators/ReverbLines.h"
#include "variators/ReverbNetwork.h"
#include "variators/LineEffect.h"

class Reverb2_c : public LineEffect_c {
 public:
  enum Index : int32_t {
    kVersion = 0,
    kOffOn = 1,
    kWetOld = 2,
    kRevTime = 3,
    kDamping = 4,
    kPredelay = 5,
    kWet = 6,
    kPredelayNote = 7,
    kModulation = 8,
    kDiffusors = 9,
    kModFreq = 10,
    kCount = 11,
  };
  static constexpr int32_t kCombPairs = reverb::kCombsPerSide;
  static constexpr int32_t kAllpassPairs = reverb::kAllpassesPerSide;
  static constexpr int32_t kLines = 2 * kCombPairs + 2 * kAllpassPairs + 1;
  static constexpr float kAllocateRate = 11000.0f;
  static constexpr float kMinRate = 22000.0f;
  // "Frequency" (predelay note): 9 " Off " .. 26 "15/16".
  static constexpr int32_t kFirstPredelayNote = 9;
  static constexpr int32_t kLastPredelayNote = 26;
  // Longest predelay in seconds: a synchronised one is halved until it fits.
  static constexpr double kMaxPredelay = 0.125;

  Reverb2_c();
  ~Reverb2_c() override;

  void Resume() override;
  void ClearState() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // Folds an older "WetOld" into "Wet".
  void ParameterChanged(int32_t set, int32_t index) override;
  // A predelay change waits for the next block as a new length; then the
  // request for the block's coefficients.
  void Recalculate(int32_t reason, int32_t set, int32_t index) override;
  void CheckReady() override;
  void Process(int32_t frames) override;
  float TailSeconds() override;

  bool HasAllLines() const;
  // Predelay in seconds: free, or the note value halved until it fits.
  double PredelaySeconds();

  const ReverbCombLine& GetComb(int32_t side, int32_t pair) const { return comb_[side & 1][pair % kCombPairs]; }
  const ReverbAllpassLine& GetAllpass(int32_t side, int32_t pair) const {
    return allpass_[side & 1][pair % kAllpassPairs];
  }
  const ReverbPredelayLine& GetPredelay() const { return predelay_; }
  int32_t GetDiffusors() const { return diffusors_; }
  float GetInputGain() const { return inputGain_; }
  float GetWetGain() const { return wetGain_; }
  bool IsModulated() const { return modulated_; }
  // The predelay length waiting for the next block, or -1.
  int32_t GetPendingPredelay() const { return pendingPredelay_.load(std::memory_order_relaxed); }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  // All 29 lines for the rate (nothing at 11000 Hz or below, none at a rate
  // no line is made for), then a recalculation and silence in every line.
  void AllocateLines(float rate) override;
  void FreeLines() override;

 private:
  template <class Out, bool kStereoInput, bool kModulated>
  void Kernel(int32_t frames, const variator::EffectBlock& io);
  // Kernel compiled for AVX: its clamps, predelay and mixes eight frames to
  // a vector, each frame's operations unchanged.
  template <class Out, bool kStereoInput, bool kModulated>
  void KernelWide(int32_t frames, const variator::EffectBlock& io);
  template <class Out, bool kStereoInput, bool kModulated>
  void KernelFor(int32_t frames, const variator::EffectBlock& io);
  template <class Out>
  void Dispatch(int32_t frames, const variator::EffectBlock& io, bool stereoInput);
  void ClearLines();
  void InitModulationRates();
  void SetModulationDepth(int32_t m);
  void SettleLines();

  ReverbCombLine comb_[2][kCombPairs];
  ReverbAllpassLine allpass_[2][kAllpassPairs];
  ReverbPredelayLine predelay_;
  bool modulated_ = false;
  int32_t diffusors_ = 4;
  float inputGain_ = 0.03f;
  float wetGain_ = 1.0f;
  std::atomic<int32_t> pendingPredelay_{-1};
};

class Reverb2R_c : public ReplacingTwin<Reverb2_c> {};
