#pragma once
// LadderLanes_c: the ladder filters' loops across filters, and what a walker
// that hands them filters reads and does of each one. A voice's two ladder
// paths run side by side in one loop of two lanes (one feedback chain alone
// leaves the processor waiting on it); with AVX two voices' pairs run in one
// loop of four lanes, and four voices' pairs as two groups of four lanes
// whose frames alternate, so that one group's chain runs while the other's
// waits. Which pairs meet there is the voice walk's choice
// (product/DravoLadderBatch.h parks voices' pairs until four have come).
//
// The loops are in LadderPairLoop.cpp (two lanes: an SSE2 baseline copy and
// one with VEX encodings) and LadderQuadLoop.cpp (four lanes, AVX); both run
// the sample step of LadderKernel.h, so every lane gives the single filter's
// bits. Measured by bench_variators BM_FilterMoogSIPair.

#include <atomic>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/os/Assert.h"
#include "shell/InBuffer2.h"
#include "variators/FilterMoogSI.h"

class LadderLanes_c {
 public:
  using Filter = FilterMoogSI_c;
  static constexpr int32_t kMaxFrames = Filter::kMaxFrames;
  static constexpr int32_t kStepFrames = Filter::kStepFrames;
  static constexpr int32_t kSteps = kMaxFrames / kStepFrames;
  static constexpr int32_t kPairRowStride = Filter::kPairRowStride;
  static_assert(kSteps <= kPairRowStride);

  // The lanes of the four-lane loop: up to four voices' pairs, filters 2n
  // and 2n + 1 pair n, each reading its streams as a pair table (rows[n];
  // hold[n] that table's hold, null without one), from the walker's copies
  // where it made them. Every output's write is begun.
  static constexpr int32_t kMaxPairs = 4;
  // The four-lane loop's coefficients lately made and the clamped cutoffs,
  // resonances and rate scales they were made of, lane by lane (as bits),
  // in entries found by a hash of the cutoffs. A moving cutoff that every
  // voice reads alike (a written parameter, no spread) asks each group for
  // the same four lanes: the first group makes them, the others take them.
  // A written cutoff glides over several steps of a piece, so there are
  // several entries: the groups that run later find every step of the
  // glide, not only its last. A pure function's memo: it holds nothing a
  // later lane could find out of date. Measured by bench_product
  // Automation/*/voice_below.
  struct CoefficientMemo {
    // 64 entries (12 KB): the four to five steps a written cutoff moves at
    // in a piece of 256 frames rarely share one.
    static constexpr int32_t kEntryBits = 6;
    // Not a number: no clamped cutoff has these bits, so an entry not yet
    // made is never taken.
    static constexpr float kUnmade = std::numeric_limits<float>::quiet_NaN();
    struct Entry {
      alignas(32) double k[4] = {}, p[4] = {}, r[4] = {}, scale[4] = {};
      alignas(16) float fc[4] = {};
      alignas(16) float cutoff[4] = {kUnmade, kUnmade, kUnmade, kUnmade};
      alignas(16) float resonance[4] = {}, rateScale[4] = {};
    };
    Entry entry[1 << kEntryBits];
  };
  struct Pairs {
    Filter* filter[2 * kMaxPairs] = {};
    float* out[2 * kMaxPairs][2] = {};
    const float* in[2 * kMaxPairs] = {};
    const float* rows[kMaxPairs] = {};
    const StreamHold* hold[kMaxPairs] = {};
    // Kept by whoever holds the lanes, as the loops' own (the audio
    // thread's, as the lanes are).
    mutable CoefficientMemo memo;
  };

  // A voice's two filter paths at once when both run a ladder on mono input
  // into outputs the other does not read: the same result as a.Process then
  // b.Process, in less time. False (nothing done) when they do not pair.
  static bool ProcessPair(Filter& a, Filter& b, int32_t frames);

  // ProcessPair's checks: where a and b pair, the result of fn(inPlace,
  // frames, inA, inB) with the piece's length in 1..kMaxFrames and the
  // inputs the buses hand out; inPlace (std::true_type or std::false_type):
  // the four buses in the state InBuffer2_c::MonoInStereoOut accepts, so
  // the outputs may begin with no test. False otherwise (nothing read).
  template <class Fn>
  __attribute__((always_inline)) static bool WithPairInputs(Filter& a, Filter& b, int32_t frames, Fn&& fn);
  // ProcessPair from the outputs' writes on, a and b paired, their inputs
  // read. True.
  static bool ProcessPairAlone(Filter& a, Filter& b, int32_t frames, const float* inA, const float* inB);
  // ProcessPair's end where b's output takes no write in place: a renders
  // alone into its begun output, b through Process. True.
  static bool RenderFirstAlone(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA);
  // The pair a, b, its writes begun into outA and outB, rendered side by
  // side while its streams are read from rows (a pair table); settled and
  // its writes ended.
  static void RenderPairFromRows(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                 const float* inB, float* const* outB, const float* rows);
  // The first pairs (2 or 4) of lanes in the four-lane loop, four lanes
  // at a time, their outputs all added to (or all stored) alike; settled
  // and their writes ended. Runs only on a processor with AVX (pairs wait
  // only where FourLanes was true).
  static void RenderPairs(const Pairs& lanes, int32_t pairs, int32_t frames);
  // All four pairs of lanes, each pair Alike and no first filter's output a
  // second filter's, in one group of four lanes: one chain per pair, whose
  // output both filters' gain/pan stages take; settled, the second filters'
  // ladder state made the first's again, and the writes ended. AVX only, as
  // RenderPairs.
  static void RenderSharedPairs(const Pairs& lanes, int32_t frames);
  // Whether a and b, set up to pair (WithPairInputs's inputs inA, inB and
  // piece frames), give the same ladder output: the same input bits, cutoff
  // and resonance streams, ladder state and coefficients, rate scale and
  // response; their gain and pan may differ. Asked after their pending
  // recalculations were taken.
  static bool Alike(const Filter& a, const Filter& b, int32_t frames, const float* inA, const float* inB);

  // Whether the four-lane loop (and the VEX copy of the pair loop) runs.
  static bool FourLanes() { return vexPairLoop_.load(std::memory_order_relaxed); }
  // The pair loop has a copy for processors with VEX encodings, taken when
  // the processor has them, and the four-lane loop one for AVX; true keeps
  // every pair on the SSE2 baseline copy and FourLanes false, so a
  // processor with AVX runs the other copies too (tests run both).
  static void UseBaselinePairLoop(bool baseline);

  // Whether the four-lane loop and the VEX pair loop take their copies with
  // fused products (a processor with AVX2 and FMA); false keeps them on
  // the AVX and VEX copies, which give each lane the single filter's bits
  // (tests run both).
  static bool FusedLanes() { return fusedLanes_.load(std::memory_order_relaxed); }
  static void UseFusedLanes(bool fused);

  // What a walker reads of a filter it pairs.
  // Its output bus.
  static InBuffer2_c* Output(const Filter& f) { return f.patchLinkA_; }
  // Whether it stores its output rather than adding into it.
  static bool StoresOutput(const Filter& f) { return f.pairStoresOutput_; }
  // Whether a or b has a recalculation pending: both flags read, then one
  // test.
  static bool RequestsPending(const Filter& a, const Filter& b) {
    return (static_cast<int32_t>(a.recalculateRequest_.load(std::memory_order_relaxed)) |
            static_cast<int32_t>(b.recalculateRequest_.load(std::memory_order_relaxed))) != 0;
  }
  // Stream s (Filter::PairStream) as bound.
  static const float* Stream(const Filter& f, int32_t s) { return f.*kStreams[s]; }
  // a's and b's streams are the rows of one pair table.
  static bool IsPairTable(const Filter& a, const Filter& b) {
    return (a.pairRows_ & Filter::kRowsOf) == 1 && (b.pairRows_ & Filter::kRowsOf) == 2 && TableApart(a, b);
  }
  // IsPairTable, and both kept while parked (Filter::KeepStreamsWhileParked):
  // the table may be read in place until the pair is rendered. One test of
  // both bytes.
  static bool IsKeptPairTable(const Filter& a, const Filter& b) {
    constexpr uint32_t kKeptRows = Filter::kRowsKept | Filter::kRowsOf;
    constexpr uint32_t kKeptPair = (Filter::kRowsKept | 1) | (Filter::kRowsKept | 2) << 8;
    return ((a.pairRows_ & kKeptRows) | (b.pairRows_ & kKeptRows) << 8) == kKeptPair && TableApart(a, b);
  }
  // The pair table's hold of f (SetStreamHold), null without one.
  static const StreamHold* HoldOf(const Filter& f) {
    const int32_t rows = f.pairRows_ >> Filter::kHoldShift;
    return rows != 0 ? HoldLink::Of(f.cutoffStream_, rows) : nullptr;
  }

 private:
  static constexpr const float* Filter::*kStreams[4] = {&Filter::cutoffStream_, &Filter::resonanceStream_,
                                                        &Filter::gainStream_, &Filter::panStream_};
  static_assert(Filter::kPairCutoff == 0 && Filter::kPairResonance == 1 && Filter::kPairGain == 2 &&
                Filter::kPairPan == 3);

  // b's cutoff row lies where a pair table whose first row is a's puts it.
  static bool TableApart(const Filter& a, const Filter& b) {
    return reinterpret_cast<uintptr_t>(b.cutoffStream_) - reinterpret_cast<uintptr_t>(a.cutoffStream_) ==
           static_cast<uintptr_t>(Filter::PairRow(1, Filter::kPairCutoff)) * kPairRowStride * sizeof(float);
  }
  // What the pair path asks of each filter on its own, as its output
  // policy's way (Filter::kPairAdds, kPairStores), 0 where it may not pair.
  static uint8_t WayOf(const Filter& f);

  // The two-lane loop (LadderPairLoop.cpp) for a's output policy and both
  // responses, on the copy UseVex and FusedLanes choose.
  static void RenderLadderPairOf(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                 const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB, bool kFused>
  static void RenderLadderPair(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                               const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPairBaseline(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                       const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPairVex(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                  const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPairFma(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                  const float* inB, float* const* outB);
  template <class Out, bool kFourA, bool kFourB>
  static void RenderLadderPairOn(Filter& a, Filter& b, int32_t frames, const float* inA, float* const* outA,
                                 const float* inB, float* const* outB);

  // The four-lane loop (LadderQuadLoop.cpp) over kGroups groups of four
  // lanes (0: RenderSharedPairs's one group): rendered, their writes ended.
  template <class Out, bool kShared, bool kFused>
  struct QuadGroup;
  // On the copy FusedLanes chooses: the AVX copy or the one for AVX2 with
  // FMA, whose fused products round each lane within the renders'
  // tolerance of the single filter, not to its bits.
  template <class Out, int32_t kGroups>
  static void RenderLadderLanesOn(const Pairs& lanes, int32_t frames);
  template <class Out, int32_t kGroups, bool kFused>
  __attribute__((target("avx"), always_inline)) inline static void RenderLadderLanes(const Pairs& lanes,
                                                                                     int32_t frames);
  template <class Out, int32_t kGroups>
  __attribute__((target("avx"))) static void RenderLadderLanesAvx(const Pairs& lanes, int32_t frames);
  template <class Out, int32_t kGroups>
  __attribute__((target("avx2,fma"))) static void RenderLadderLanesFma(const Pairs& lanes, int32_t frames);
  // The end of the writes of the first count lanes, each bus once.
  static void EndWrites(const Pairs& lanes, int32_t count);
  static void EndWritesApart(const Pairs& lanes, int32_t count);
  // A shared lane's ladder state and coefficients (with their readouts),
  // rendered in its pair's first filter, into the second.
  static void ShareLadder(const Filter& from, Filter& to);

  // The VEX and AVX copies are taken (UseBaselinePairLoop): one load per
  // pair. Hidden, so that the load needs no look-up.
  __attribute__((visibility("hidden"))) static std::atomic<bool> vexPairLoop_;
  __attribute__((visibility("hidden"))) static std::atomic<bool> fusedLanes_;
  static bool UseVex() { return FourLanes(); }
};

inline uint8_t LadderLanes_c::WayOf(const Filter& f) {
  DRAVO_ASSERT((f.pairWay_ != 0) ==
               (f.currentParameters_ && f.ready_ && (f.response_ == Filter::kLp12 || f.response_ == Filter::kLp24) &&
                f.busA_ && f.patchLinkA_ && f.busA_ != f.patchLinkA_));
  DRAVO_ASSERT(f.pairWay_ == 0 || f.pairWay_ == (f.pairStoresOutput_ ? Filter::kPairStores : Filter::kPairAdds));
  return f.pairWay_;
}

template <class Fn>
__attribute__((always_inline)) inline bool LadderLanes_c::WithPairInputs(Filter& a, Filter& b, int32_t frames,
                                                                         Fn&& fn) {
  // Filter::PieceFrames, with one test for the usual 1..kMaxFrames.
  if (static_cast<uint32_t>(frames) - 1u >= static_cast<uint32_t>(kMaxFrames)) {
    frames = Filter::PieceFrames(frames);
    if (frames == 0) return false;
  }
  // Two outputs, neither read by the other filter, both added to or both
  // stored (each filter's own bus pair is distinct, see WayOf; distinct
  // outputs make distinct filters). Both flags and the output policies in
  // one test.
  const uint8_t way = WayOf(a);
  if (way == 0 || way != WayOf(b) || a.patchLinkA_ == b.patchLinkA_ || a.busA_ == b.patchLinkA_ ||
      b.busA_ == a.patchLinkA_)
    return false;
  // Inputs the buses hand out as they are, mono or empty, and outputs that
  // take a stereo write in place; every other case goes through Process,
  // which renders the same. The reads change nothing, and no output is an
  // input of the pair, so they may come first.
  const bool inPlace = InBuffer2_c::MonoInStereoOut(*a.busA_, *b.busA_, *a.patchLinkA_, *b.patchLinkA_);
  if (inPlace) [[likely]]
    return fn(std::true_type{}, frames, a.busA_->ReadOfOwnedMono(), b.busA_->ReadOfOwnedMono());
  const float* const inA = a.busA_->DirectMonoRead();
  const float* const inB = b.busA_->DirectMonoRead();
  if (inA == nullptr || inB == nullptr) return false;
  return fn(std::false_type{}, frames, inA, inB);
}
