#pragma once
// DravoAlltypeBatch_c: the voices' alltype filter pairs across voices. A
// voice's two filters already run side by side in one loop of two lanes
// (FilterFree_c::ProcessPair); with four lanes (FilterFreeLanes_c::FourLanes)
// a voice's pair waits here ("parks") for the next voice's, and the two
// pairs run in one loop of four lanes, each lane the single filter's
// operations, so that every filter gives its own bits. The voice walk owns
// one batch, hands it each voice's pair in turn and flushes it before
// anything reads the filters' outputs. Measured by bench_variators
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
  bool Waiting() const { return parked_[0] != nullptr; }

 private:
  using Lanes = FilterFreeLanes_c;
  static constexpr int32_t kMaxFrames = Lanes::kMaxFrames;
  static constexpr int32_t kSteps = Lanes::kSteps;
  static constexpr int32_t kStreams = Lanes::kStreams;

  // The parked pair (none: null), its begun outputs and its piece.
  Filter* parked_[2] = {};
  float* out_[2][2] = {};
  int32_t frames_ = 0;
  // The parked pair's copies of what the next voice rewrites: its inputs
  // and its control streams.
  alignas(32) float in_[2][kMaxFrames] = {};
  float streams_[2][kStreams][kSteps] = {};
  // The four-lane loop's frames.
  Lanes::QuadFrames lanes_;

  // The parked pair begun with io, its first block's start taken.
  void Park(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io);
  // Whether the begun pair a, b may run four lanes wide with the parked one.
  bool JoinsParked(const Filter& a, const Filter& b, int32_t frames) const;
  // Runs fn while the parked filters read the batch's copies of their
  // streams, then empties the batch.
  template <class Fn>
  void WithParkedStreams(Fn&& fn);
  // The parked pair in lanes 0 and 1, a and b in lanes 2 and 3: the steps'
  // coefficients first, then the four-lane loop; writes ended, state
  // settled.
  void RenderQuad(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io);
};
