#pragma once
// DravoHighPassBatch_c: the voices' high-pass pairs across voices. A voice's
// two high-pass paths on mono input wait here ("park") for the next voice's,
// and the two pairs run in the four lanes of one register
// (HighPassLanes_c), each lane the single filter's operations, so that every
// filter gives its own bits. A pair that does not fit the parked one, and
// the parked one at the flush, run as a voice's pair alone
// (FilterMoogSI_c::ProcessMonoPair's loop). Pairs of other responses go to
// ProcessMonoPair after the parked pair has run, so that every bus takes
// the voices' writes in voice order. The voice walk hands the batch each
// voice's pair in turn and flushes it before anything reads the paths'
// buses. Measured by bench_variators BM_FilterMoogSIMonoPair (arguments 2,
// 2).

#include <cstdint>

#include "variators/HighPassLanes.h"

class DravoHighPassBatch_c {
 public:
  using Filter = FilterMoogSI_c;

  // As FilterMoogSI_c::ProcessMonoPair; with a batch a high-pass pair may
  // instead wait there, its writes begun, and be rendered with the next
  // voice's pair or by Flush, which must run before anything reads the
  // outputs.
  static bool ProcessMonoPair(Filter& a, Filter& b, int32_t frames, DravoHighPassBatch_c* batch);
  // Renders a pair the batch still holds.
  void Flush();

  // Whether a pair waits for the next.
  bool Waiting() const { return parked_[0] != nullptr; }

 private:
  using Lanes = HighPassLanes_c;
  static constexpr int32_t kMaxFrames = Lanes::kMaxFrames;

  // The parked pair (none: null), its begun writes and its piece.
  Filter* parked_[2] = {};
  Lanes::PairIo io_;
  int32_t frames_ = 0;
  // The parked pair's copies of what the next voice rewrites: its inputs
  // and its control streams.
  alignas(16) float in_[2][kMaxFrames] = {};
  Lanes::Rows rows_[2] = {};

  void Park(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io);
  // Whether the begun pair a, b may run in lanes with the parked one.
  bool JoinsParked(const Filter& a, const Filter& b, int32_t frames) const;
  // The parked pair in lanes 0 and 1, a and b in lanes 2 and 3.
  void RenderQuad(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io);
};
