#pragma once
// FilterFree_c: the voice's multimode filter. A state-variable filter (one
// stage for 12 dB per octave, two in series for 24 dB) whose output morphs
// around a circle of four responses, low-pass (0), band-pass (1), high-pass
// (2), band-reject (3) and back to low-pass (4), then the voice's gain and
// stereo position.
//
// The parameters give base values (GetControlValue); the voice adds its
// modulation and feeds five control streams, one value per 8 frames: cutoff
// 0..1 (ten octaves up to 40 kHz, held below the sample rate), resonance
// 0..1, gain, pan -1..1 and type -1..1. All coefficient work (the frequency
// polynomial and smoothing, damping, gain ramp, pan smoothing, morph glide and
// weights) happens once per step; a frame costs one or two filter updates per
// channel and a four-term mix. One kernel per slope and input layout, chosen
// once per block.
//
// The morph position glides 1 % per step toward the type and is never reset
// by a note: a new note glides on from where the last one left it. A fresh
// note clears the filter memory; a re-used voice continues smoothly. State
// that turned non-finite (a damaged input) is cleared at the end of the
// block, and the morph position is put back on the circle.

#include <cstdint>

#include "variators/VariatorTone.h"

class FilterFree_c : public VariatorTone_c {
  // Its four-lane loop across filters and what a walker does of it.
  friend class FilterFreeLanes_c;

 public:
  static constexpr int32_t kParameterCount = 7;
  // Index 1 is not defined.
  enum Index : int32_t { kVersion = 0, kCutoff = 2, kResonance = 3, kType = 4, kSlope = 5, kKeyTrack = 6 };

  FilterFree_c() = default;
  ~FilterFree_c() override = default;

  void SetSampleRate(float rate) override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  // 0: cutoff position, 1: resonance, 2: type as -1..1; 0 otherwise.
  float GetControlValue(int32_t which) override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  // Ready with all five streams bound and a sample rate above 22000.
  void CheckReady() override;
  void Process(int32_t frames) override;
  // A voice's two filters at once where both read mono input into outputs
  // neither reads (four distinct buses) with the same slope: the same
  // result as a.Process then b.Process, in less time (one filter alone
  // leaves the processor waiting on its feedback chain). False, with
  // nothing done, where they do not pair.
  static bool ProcessPair(FilterFree_c& a, FilterFree_c& b, int32_t frames);

  // Bound once by the voice.
  void SetStreams(const float* cutoff, const float* resonance, const float* gain, const float* pan, const float* type);

  float GetCutoffScale() const { return cutoffScale_; }
  float GetCutoffPosition() const { return cutoffPosition_; }
  float GetMorphPosition() const { return morph_; }
  float GetFrequencyCoefficient() const { return d_; }
  float GetFeedback() const { return q_; }
  float GetPanState() const { return panState_; }
  bool IsSlope24() const { return slope24_; }

 protected:
  // The coefficients its block reads, from the current set (audio side).
  void DeriveFromParameters() override;
  struct Stage {
    double low = 0.0;
    double high = 0.0;
    double band = 0.0;
  };
  struct Channel {
    Stage first;
    Stage second;
    float dc = 0.0f;
    float last = 0.0f;
  };

  // Coefficients for one step, from the streams' values at `step`.
  void UpdateStep(int32_t step);
  // A fresh note's first block: cutoff and morph taken from the streams.
  void StartFromStreams();
  void UpdateMorph(float type);
  void UpdateWeights();
  float CutoffTarget(float cutoff) const;
  template <bool kStereo, bool kSlope24>
  void Kernel(int32_t frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight);
  // Process from its write on: the kernel, the end of the write, the
  // settling of the state.
  void Render(int32_t frames, bool stereo, const float* inLeft, const float* inRight, float* outLeft,
              float* outRight);
  // A pair's mono inputs and begun stereo outputs.
  struct PairIo {
    const float* in[2] = {};
    float* out[2][2] = {};
  };
  enum class PairStart { kRefused, kRendered, kBegun };
  // ProcessPair up to its kernel: kRefused (nothing done) where the two do
  // not pair, kRendered where a's write was begun and b's was not (each
  // then rendered on its own), kBegun with both writes begun, requests
  // taken and io filled; frames then 1..kMaxFrames.
  static PairStart BeginPair(FilterFree_c& a, FilterFree_c& b, int32_t& frames, PairIo& io);
  // A begun pair rendered from its first block's start on, its writes
  // ended and its state settled.
  static void RenderPair(FilterFree_c& a, FilterFree_c& b, int32_t frames, const PairIo& io);
  // The pair's kernel (FilterFreePair.cpp): a in lane 0, b in lane 1, each
  // lane the single mono kernel's operations in the same order. Compiled
  // twice: for the SSE2 baseline and, taken with the four-lane loop, with
  // three-operand (VEX) encodings.
  template <bool kSlope24>
  static void PairKernel(FilterFree_c& a, FilterFree_c& b, int32_t frames, const float* inA, const float* inB,
                         float* const* outA, float* const* outB);
  template <bool kSlope24>
  static void PairKernelBaseline(FilterFree_c& a, FilterFree_c& b, int32_t frames, const float* inA,
                                 const float* inB, float* const* outA, float* const* outB);
  template <bool kSlope24>
  __attribute__((target("avx"))) static void PairKernelVex(FilterFree_c& a, FilterFree_c& b, int32_t frames,
                                                           const float* inA, const float* inB, float* const* outA,
                                                           float* const* outB);
  void ClearFilter();
  // Clears state that turned non-finite; flushes denormals.
  void SettleState();

  bool firstBlock_ = false;
  const float* cutoffStream_ = nullptr;
  const float* resonanceStream_ = nullptr;
  const float* gainStream_ = nullptr;
  const float* panStream_ = nullptr;
  const float* typeStream_ = nullptr;
  float cutoffScale_ = 1.0f;
  float gainIncrement_ = 0.0f;
  float gain_ = 0.0f;
  float d_ = 0.0f;
  float q_ = 0.0f;
  float panState_ = 1.0f;
  float morph_ = 0.0f;
  float wLow_ = 1.0f;
  float wHigh_ = 0.0f;
  float wBand_ = 0.0f;
  float wReject_ = 0.0f;
  double f_ = 0.0;
  Channel left_;
  Channel right_;
  bool slope24_ = false;
  float normalisedCutoff_ = 0.5f;
  float cutoffPosition_ = 0.0f;
  float resonance_ = 0.0f;
  float type_ = 0.0f;
};
