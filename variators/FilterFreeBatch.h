#pragma once
// FilterFreeBatch_c: the voices' alltype filter pairs rendered across
// voices. A voice's two filters already run side by side in one loop of two
// lanes (FilterFree_c::ProcessPair); with AVX a voice's pair waits here
// ("parks") for the next voice's, and the two pairs run in one loop of four
// lanes, each lane the single filter's operations, so that every filter
// gives its own bits. Whoever walks the voices owns one batch, hands it
// each voice's pair in turn and flushes it before anything reads the
// filters' outputs. Measured by bench_variators BM_FilterFreePair.

#include <atomic>
#include <cstdint>

#include "variators/FilterFree.h"

class FilterFreeBatch_c {
 public:
  using Filter = FilterFree_c;

  // As FilterFree_c::ProcessPair; with a batch (and AVX) the pair may
  // instead wait there, its outputs' writes begun, and be rendered with the
  // next voice's pair or by FlushPairs, which must run before anything
  // reads the outputs.
  static bool ProcessPair(Filter& a, Filter& b, int32_t frames, FilterFreeBatch_c* batch = nullptr);
  // Renders a pair the batch still holds.
  static void FlushPairs(FilterFreeBatch_c& batch);
  // True keeps every pair to the two-lane loop (no pair waits), so that a
  // processor with AVX runs both loops (tests run both).
  static void UseTwoLanesOnly(bool only);
  // Whether pairs wait for the four-lane loop (AVX, not kept to two lanes).
  static bool FourLanes() { return quadLoop_.load(std::memory_order_relaxed); }

  // Whether a pair waits for the next.
  bool Waiting() const { return parked_[0] != nullptr; }

 private:
  static constexpr int32_t kMaxFrames = Filter::kMaxFrames;
  static constexpr int32_t kSteps = kMaxFrames / Filter::kStepFrames;
  static constexpr int32_t kStreams = 5;

  // The parked pair (none: null), its begun outputs and its piece.
  Filter* parked_[2] = {};
  float* out_[2][2] = {};
  int32_t frames_ = 0;
  // The parked pair's copies of what the next voice rewrites: its inputs
  // and its control streams.
  alignas(32) float in_[2][kMaxFrames] = {};
  float streams_[2][kStreams][kSteps] = {};
  // The four-lane loop's inputs, clamped, and its outputs, frame by frame
  // with the four lanes side by side: the loop then moves one vector per
  // frame each way, where lane by lane its samples cost more than its
  // filters.
  alignas(16) float lanesIn_[kMaxFrames][4] = {};
  alignas(16) float lanesOut_[2][kMaxFrames][4] = {};

  // The parked pair begun with io, its first block's start taken.
  static void Park(Filter& a, Filter& b, int32_t frames, const Filter::PairIo& io, FilterFreeBatch_c& batch);
  // Whether the begun pair a, b may run four lanes wide with the parked one.
  static bool JoinsParked(const Filter& a, const Filter& b, int32_t frames, const FilterFreeBatch_c& batch);
  // Runs fn while the parked filters read the batch's copies of their
  // streams, then empties the batch.
  template <class Fn>
  static void WithParkedStreams(FilterFreeBatch_c& batch, Fn&& fn);
  // One step's coefficients of the four lanes, as the single filter's
  // step update leaves them.
  struct QuadStep {
    alignas(32) double f[4];
    alignas(16) float q[4];
    alignas(16) float wLow[4];
    alignas(16) float wHigh[4];
    alignas(16) float wBand[4];
    alignas(16) float wReject[4];
    alignas(16) float gain[4];
    alignas(16) float pan[4];
  };
  // The parked pair in lanes 0 and 1, a and b in lanes 2 and 3: the steps'
  // coefficients first (they read no filter output, and the sample loop
  // then calls nothing), then the four-lane loop; writes ended, state
  // settled.
  static void RenderQuad(Filter& a, Filter& b, int32_t frames, const Filter::PairIo& io, FilterFreeBatch_c& batch);
  // The steps' coefficients of the four filters, four lanes wide where
  // they follow the streams alike.
  static void StepsOf(Filter* const (&f)[4], int32_t frames, QuadStep* steps);
  // The four-lane loop (FilterFreeQuad.cpp): frames of four lanes from in
  // to left and right.
  template <bool kSlope24>
  __attribute__((target("avx"))) static void QuadKernel(Filter* const (&f)[4], int32_t frames,
                                                       const float (*in)[4], float (*left)[4], float (*right)[4],
                                                       const QuadStep* steps);

  static std::atomic<bool> quadLoop_;
};
