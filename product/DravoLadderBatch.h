#pragma once
// DravoLadderBatch_c: the voices' ladder pairs across voices. The voice walk
// owns one batch, hands it each voice's pair of ladder paths in turn and
// flushes it before anything reads the paths' buses. With four lanes
// (LadderLanes_c::FourLanes) a voice's pair waits here ("parks") until
// three more voices' pairs have come, and the four pairs run in one loop,
// two groups of four lanes whose chains overlap; where a pair does not fit
// the waiting ones, or at the flush, the waiting pairs run four lanes wide
// or alone. Without four lanes each pair runs in two. Where all four pairs'
// two ladders are alike (LadderLanes_c::Alike: a mono source through both
// paths, only their gain and pan apart) and no first ladder writes where a
// second does, the four run as one group of four lanes, one chain per pair;
// so do three such pairs at the flush, the fourth lane a copy of the third
// whose outputs nobody reads (one loop's wait rather than two).
// Measured by bench_variators BM_FilterMoogSIPair (arguments 3 to 8; 10 the
// pairs alike, 17 three of them). A voice's high-pass pairs wait in a batch of their own
// (DravoHighPassBatch_c) that this one holds: a pair of one kind runs only
// after the other kind's waiting pairs, so every bus takes the voices'
// writes in voice order.

#include <cstdint>

#include "product/DravoHighPassBatch.h"
#include "variators/LadderLanes.h"

class DravoLadderBatch_c {
 public:
  using Filter = FilterMoogSI_c;

  // LadderLanes_c::ProcessPair, where with a batch the pair may instead be
  // parked there and rendered with the next voices' pairs or by Flush, which
  // must run before anything reads the outputs.
  static bool ProcessPair(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c* batch);
  // A voice's pair that ProcessPair refused: FilterMoogSI_c::ProcessMonoPair,
  // where with a batch a high-pass pair may wait as ProcessPair's do.
  static bool ProcessMonoPair(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c* batch);
  // Renders the pairs the batch still holds.
  void Flush();

  // Whether a pair waits for the next.
  bool Waiting() const { return parked_ != 0 || highPass_.Waiting(); }

 private:
  using Lanes = LadderLanes_c;
  static constexpr int32_t kMaxFrames = Lanes::kMaxFrames;
  static constexpr int32_t kStepFrames = Lanes::kStepFrames;
  static constexpr int32_t kPairRowStride = Lanes::kPairRowStride;
  static constexpr int32_t kMaxParked = Lanes::kMaxPairs - 1;

  // Pairs 0 .. parked_ - 1 wait, reading the copies below (or their own
  // tables' rows where they are kept); a pair that comes begins its
  // outputs in place as the next pair's lanes, so that it parks where it
  // is or the last completes the lanes.
  Lanes::Pairs lanes_{{}, {}, {in_[0], in_[1], in_[2], in_[3], in_[4], in_[5], nullptr, nullptr}, {}, {}, {}};
  int32_t parked_ = 0;
  int32_t frames_ = 0;
  DravoHighPassBatch_c highPass_;
  // Every parked pair Alike, no first filter's output a second's.
  bool alike_ = false;
  // The parked pairs' copies of what the next voice rewrites: their inputs
  // (whole lines, as the loop reads eight frames at a time) and their
  // control streams unless the voice keeps them
  // (Filter::KeepStreamsWhileParked).
  alignas(64) float in_[2 * kMaxParked][kMaxFrames] = {};
  float streams_[kMaxParked][Filter::kPairRows][kPairRowStride] = {};
  // Where the copied lane of RenderThreeShared writes (left and right of
  // both ladders): never read.
  alignas(32) float unheard_[4][kMaxFrames] = {};

  // ProcessPair's end with a batch: the outputs begun as the next pair's
  // lanes, then the pair parked or rendered with the parked ones; kInPlace:
  // as LadderLanes_c::WithPairInputs tells.
  template <bool kInPlace>
  static bool BeginInBatch(Filter& a, Filter& b, int32_t frames, const float* inA, const float* inB,
                           DravoLadderBatch_c& batch);
  // The pair a, b begun as the next pair parked, or rendered with the
  // parked ones where it is the last, or parked alone after them where it
  // does not fit them. True.
  static bool Place(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c& batch, const float* inA,
                    const float* inB);
  // Place after the pair took its pending recalculations.
  static bool PlaceAfterRequests(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c& batch, const float* inA,
                                 const float* inB);
  // The pair a, b begun as pair n left waiting there, with a copy of its
  // inputs inA, inB. True.
  static bool Park(const Filter& a, const Filter& b, int32_t frames, DravoLadderBatch_c& batch, const float* inA,
                   const float* inB, int32_t n);
  // Flush, then the pair begun as pair n moved to pair 0 and parked (alike:
  // Alike). True.
  static bool FlushAndPark(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c& batch, const float* inA,
                           const float* inB, int32_t n, bool alike);
  // The first steps of a's and b's streams into a pair table (Park's copies
  // of a piece of more than eight steps).
  static void CopyPairRows(float (*rows)[kPairRowStride], const Filter& a, const Filter& b, int32_t steps);
  // The ladder pairs still held.
  void FlushLadders();
  // Three parked pairs, all alike, in one group of shared lanes: the third
  // pair's filters and inputs run again in the fourth lane, which writes
  // into unheard_ and leaves the third's state as the third lane does.
  void RenderThreeShared();
};
