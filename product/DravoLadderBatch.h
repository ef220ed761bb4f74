#pragma once
// DravoLadderBatch_c: the voices' ladder pairs across voices. The voice walk
// owns one batch, hands it each voice's pair of ladder paths in turn and
// flushes it before anything reads the paths' buses. With four lanes
// (LadderLanes_c::FourLanes) a voice's pair waits here ("parks") for the
// next voice's, and the two pairs run in one loop of four lanes; without,
// or where the next pair does not fit, each pair runs in two lanes.
// Measured by bench_variators BM_FilterMoogSIPair (arguments 3 to 6).

#include <cstdint>

#include "variators/LadderLanes.h"

class DravoLadderBatch_c {
 public:
  using Filter = FilterMoogSI_c;

  // LadderLanes_c::ProcessPair, where with a batch the pair may instead be
  // parked there and rendered with the next voice's pair or by Flush, which
  // must run before anything reads the outputs.
  static bool ProcessPair(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c* batch);
  // Renders a pair the batch still holds.
  void Flush();

  // Whether a pair waits for the next.
  bool Waiting() const { return lanes_.filter[0] != nullptr; }

 private:
  using Lanes = LadderLanes_c;
  static constexpr int32_t kMaxFrames = Lanes::kMaxFrames;
  static constexpr int32_t kStepFrames = Lanes::kStepFrames;
  static constexpr int32_t kPairRowStride = Lanes::kPairRowStride;

  // Lanes 0 and 1: the parked pair (none: null), reading the copies below
  // (or its own table's rows where they are kept). A pair's outputs begin
  // in place as lanes 0 and 1 where none waits (the pair then parks where
  // it is), as lanes 2 and 3 for the four-lane loop otherwise, so that
  // neither call takes more than the batch.
  Lanes::Quad lanes_{{}, {}, {in_[0], in_[1], nullptr, nullptr}, nullptr, nullptr};
  int32_t frames_ = 0;
  // The parked pair's copies of what the next voice rewrites: its input
  // (whole lines, as the loop reads eight frames at a time) and its control
  // streams unless the voice keeps them (Filter::KeepStreamsWhileParked).
  alignas(64) float in_[2][kMaxFrames] = {};
  float streams_[Filter::kPairRows][kPairRowStride] = {};

  // ProcessPair's end with a batch: the outputs begun as lanes kLane and
  // kLane + 1, then the pair parked (kLane 0: none waits) or rendered with
  // the parked one; kInPlace: as LadderLanes_c::WithPairInputs tells.
  template <int32_t kLane, bool kInPlace>
  static bool BeginInBatch(Filter& a, Filter& b, int32_t frames, const float* inA, const float* inB,
                           DravoLadderBatch_c& batch);
  // The pair a, b begun as the batch's lanes 0 and 1 left waiting there,
  // with a copy of its inputs inA, inB. True. (Here and below the arguments
  // lie where ProcessPair has its own, so that its jump here moves none.)
  static bool Park(const Filter& a, const Filter& b, int32_t frames, DravoLadderBatch_c& batch, const float* inA,
                   const float* inB);
  // The pair a, b begun as lanes 2 and 3 rendered with the parked one, or
  // parked after it where they do not run together. True.
  static bool RenderBatch(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c& batch);
  // Park (lane 0) or RenderBatch (lane 2) after the pair a, b begun as
  // lanes lane and lane + 1 took its pending recalculations.
  static bool RenderBatchAfterRequests(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c& batch, int32_t lane);
  // Flush, then lanes 2 and 3 moved to lanes 0 and 1 and parked. True.
  static bool FlushAndPark(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c& batch);
  // The first steps of a's and b's streams into a pair table (Park's copies
  // of a piece of more than eight steps).
  static void CopyPairRows(float (*rows)[kPairRowStride], const Filter& a, const Filter& b, int32_t steps);
};
