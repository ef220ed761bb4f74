#pragma once
// DravoAlltypeBatch_c: the voices' alltype filter pairs across voices. A
// voice's two filters already run side by side in one loop of two lanes
// (FilterFree_c::ProcessPair); with four lanes (FilterFreeLanes_c::FourLanes)
// a voice's pair waits here ("parks") for the next voices' pairs, and four
// pairs run in one loop of two fours of lanes, each lane the single
// filter's operations, so that every filter gives its own bits. The voice
// walk owns one batch, hands it each voice's pair in turn and flushes it
// before anything reads the filters' outputs. Measured by bench_variators
// BM_FilterFreePair.

#include <cstdint>

#include "variators/FilterFreeLanes.h"

class DravoAlltypeBatch_c {
 public:
  using Filter = FilterFree_c;

  // As FilterFree_c::ProcessPair; with a batch (and four lanes) the pair may
  // instead wait there, its outputs' writes begun, and be rendered with the
  // next voice's pair or by Flush, which must run before anything reads the
  // outputs.
  static bool ProcessPair(Filter& a, Filter& b, int32_t frames, DravoAlltypeBatch_c* batch = nullptr);
  // Renders a pair the batch still holds.
  void Flush();

  // Whether a pair waits for the next.
  bool Waiting() const { return parkedPairs_ > 0; }

 private:
  using Lanes = FilterFreeLanes_c;
  static constexpr int32_t kMaxFrames = Lanes::kMaxFrames;
  static constexpr int32_t kSteps = Lanes::kSteps;
  static constexpr int32_t kStreams = Lanes::kStreams;
  // Pairs that wait for a fourth to run with.
  static constexpr int32_t kMaxParked = 3;

  // The parked pairs in the order they came, their begun outputs and their
  // piece.
  int32_t parkedPairs_ = 0;
  Filter* parked_[kMaxParked][2] = {};
  float* out_[kMaxParked][2][2] = {};
  int32_t frames_ = 0;
  // The parked pairs' copies of what the next voices rewrite: their inputs
  // and their control streams.
  alignas(32) float in_[kMaxParked][2][kMaxFrames] = {};
  float streams_[kMaxParked][2][kStreams][kSteps] = {};
  // The loop's frames, a four of lanes each.
  Lanes::QuadFrames lanes_[2];

  // The begun pair a, b parked with io, its first block's start taken.
  void Park(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io);
  // Whether the begun pair a, b may run in one loop with the parked ones.
  bool JoinsParked(const Filter& a, const Filter& b, int32_t frames) const;
  // Runs fn while the parked filters read the batch's copies of their
  // streams, then empties the batch.
  template <class Fn>
  void WithParkedStreams(Fn&& fn);
  // The parked pairs in lanes 0 to 5, a and b in lanes 6 and 7: the steps'
  // coefficients first, then the loop of two fours; writes ended, state
  // settled.
  void RenderOctet(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io);
};
