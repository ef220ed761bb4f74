#pragma once
// LadderBatch_c: the ladder filters of the voices, rendered across voices.
// A voice's two ladder paths run side by side in one loop of two lanes (one
// feedback chain alone leaves the processor waiting on it); with AVX a
// voice's pair waits here ("parks") for the next voice's, and the two pairs
// run in one loop of four lanes. Whoever walks the voices owns one batch,
// hands it each voice's pair in turn and flushes it before anything reads
// the filters' outputs.
//
// The loops are in LadderPairLoop.cpp (two lanes: an SSE2 baseline copy and
// one with VEX encodings) and LadderQuadLoop.cpp (four lanes, AVX); both run
// the sample step of LadderKernel.h, so every lane gives the single filter's
// bits. Measured by bench_variators BM_FilterMoogSIPair.

#include <atomic>
#include <cstdint>

#include "variators/FilterMoogSI.h"

class LadderBatch_c {
 public:
  using Filter = FilterMoogSI_c;

  // A voice's two filter paths at once when both run a ladder on mono input
  // into outputs the other does not read: the same result as a.Process then
  // b.Process, in less time. False (nothing done) when they do not pair.
  // With a batch, the pair may instead be parked there and rendered with
  // the next voice's pair or by FlushPairs, which must run before anything
  // reads the outputs.
  static bool ProcessPair(Filter& a, Filter& b, int32_t frames, LadderBatch_c* batch = nullptr);
  // Renders a pair the batch still holds.
  static void FlushPairs(LadderBatch_c& batch);
  // The pair loop has a copy for processors with VEX encodings, taken when
  // the processor has them, and the four-lane loop one for AVX; true keeps
  // every pair on the SSE2 baseline copy and renders a batch pair by pair
  // (a pair that waits already is still joined four lanes wide), so a
  // processor with AVX runs the other copies too (tests run both).
  static void UseBaselinePairLoop(bool baseline);

  // Whether a pair waits for the next.
  bool Waiting() const { return filter_[0] != nullptr; }

 private:
  static constexpr int32_t kMaxFrames = Filter::kMaxFrames;
  static constexpr int32_t kStepFrames = Filter::kStepFrames;
  static constexpr int32_t kSteps = kMaxFrames / kStepFrames;
  static constexpr int32_t kPairRowStride = Filter::kPairRowStride;
  static_assert(kSteps <= kPairRowStride);

  // Lanes 0 and 1: the parked pair (none: null). ProcessPair begins a
  // pair's outputs in place as lanes 0 and 1 where none waits (the pair
  // then parks where it is), as lanes 2 and 3 for the four-lane loop
  // otherwise, so that neither call takes more than the batch.
  Filter* filter_[4] = {};
  float* out_[4][2] = {};
  const float* liveIn_[2] = {};
  // The parked pair's streams as a table: its filters' own, or streams_.
  const float* parkedRows_ = nullptr;
  // The parked pair's hold where its rows are read in place (null
  // otherwise, or without one).
  const StreamHold* parkedHold_ = nullptr;
  int32_t frames_ = 0;
  // The parked pair's copies of what the next voice rewrites: its input
  // (whole lines, as the loop reads eight frames at a time) and its control
  // streams unless the voice keeps them (Filter::KeepStreamsWhileParked).
  alignas(64) float in_[2][kMaxFrames] = {};
  float streams_[Filter::kPairRows][kPairRowStride] = {};

  // What the pair path asks of each filter on its own, as its output
  // policy's way (Filter::kPairAdds, kPairStores), 0 where it may not pair.
  static uint8_t WayOf(const Filter& f);
  // a's and b's streams are the rows of one pair table.
  static bool IsPairTable(const Filter& a, const Filter& b) {
    return (a.pairRows_ & Filter::kRowsOf) == 1 && (b.pairRows_ & Filter::kRowsOf) == 2 &&
           reinterpret_cast<uintptr_t>(b.cutoffStream_) - reinterpret_cast<uintptr_t>(a.cutoffStream_) ==
               static_cast<uintptr_t>(Filter::PairRow(1, Filter::kPairCutoff)) * kPairRowStride * sizeof(float);
  }
  // The pair table's hold of f (SetStreamHold), null without one.
  static const StreamHold* HoldOf(const Filter& f) {
    const int32_t rows = f.pairRows_ >> Filter::kHoldShift;
    return rows != 0 ? HoldLink::Of(f.cutoffStream_, rows) : nullptr;
  }

  // ProcessPair after its inputs were read; kInPlace: the four buses in the
  // state InBuffer2_c::MonoInStereoOut accepts, so the outputs begin with
  // no test.
  template <bool kInPlace>
  __attribute__((always_inline)) static bool ProcessPairOf(Filter& a, Filter& b, int32_t frames, const float* inA,
                                                           const float* inB, LadderBatch_c* batch);
  // ProcessPair's end with a batch: the outputs begun as lanes kLane and
  // kLane + 1, then the pair parked (kLane 0: none waits) or rendered with
  // the parked one.
  template <int32_t kLane, bool kInPlace>
  static bool BeginInBatch(Filter& a, Filter& b, int32_t frames, const float* inA, const float* inB,
                           LadderBatch_c& batch);
  // The pair a, b begun as the batch's lanes 0 and 1 left waiting there,
  // with a copy of its inputs inA, inB. True. (Here and below the arguments
  // lie where ProcessPair has its own, so that its jump here moves none.)
  static bool Park(const Filter& a, const Filter& b, int32_t frames, LadderBatch_c& batch, const float* inA,
                   const float* inB);
  // The pair a, b begun as lanes 2 and 3 rendered with the parked one, or
  // parked after it where they do not run together. True.
  static bool RenderBatch(Filter& a, Filter& b, int32_t frames, LadderBatch_c& batch);
  // Park (lane 0) or RenderBatch (lane 2) after the pair a, b begun as
  // lanes lane and lane + 1 took its pending recalculations.
  static bool RenderBatchAfterRequests(Filter& a, Filter& b, int32_t frames, LadderBatch_c& batch, int32_t lane);
  // FlushPairs, then lanes 2 and 3 moved to lanes 0 and 1 and parked. True.
  static bool FlushAndPark(Filter& a, Filter& b, int32_t frames, LadderBatch_c& batch);
  // ProcessPair's end where b's output takes no write in place: a renders
  // alone into its begun output, b through Process. True.
  static bool RenderFirstAlone(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA);
  // ProcessPair without a batch (or without the four-lane loop), from the
  // outputs' writes on.
  static bool ProcessPairAlone(Filter& a, Filter& b, int32_t frames, const float* inA, const float* inB);
  // The first steps of a's and b's streams into a pair table (Park's copies
  // of a piece of more than eight steps).
  static void CopyPairRows(float (*rows)[kPairRowStride], const Filter& a, const Filter& b, int32_t steps);
  // Runs fn while the batch's filters read its copies of their streams,
  // then settles them, ends their writes and empties the batch.
  template <class Fn>
  static void WithParkedStreams(LadderBatch_c& batch, Fn&& fn);

  // The two-lane loop (LadderPairLoop.cpp) for a's output policy and both
  // responses, on the copy UseVex chooses.
  static void RenderLadderPairOf(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                 const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPair(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                               const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPairBaseline(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                       const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPairVex(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                  const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPairOn(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                 const float* inB, float* const* outB);

  // The four-lane loop (LadderQuadLoop.cpp): the batch's four lanes, their
  // writes ended. True.
  template <class Out>
  __attribute__((target("avx"))) static bool RenderLadderQuadAvx(LadderBatch_c& batch, int32_t frames,
                                                                 float* const (*live)[2]);
  // The four-lane loop's end: the writes of its lanes ended, the batch
  // emptied. True.
  static bool EndQuadWrites(LadderBatch_c& batch);
  // The whole end of writes into the buses out0, out1 (the parked pair's)
  // and outA, outB (a's and b's). True.
  static bool EndQuadWritesOf(InBuffer2_c* out0, InBuffer2_c* out1, InBuffer2_c* outA, InBuffer2_c* outB);

  // The VEX and AVX copies are taken (UseBaselinePairLoop): one load per
  // pair. Hidden, so that the load needs no look-up.
  __attribute__((visibility("hidden"))) static std::atomic<bool> vexPairLoop_;
  static bool UseVex() { return vexPairLoop_.load(std::memory_order_relaxed); }
};
