// The voices' ladders across voices: a voice's pair rendered at once, or
// with AVX parked until the next voice's pair joins it in four lanes.

#include "variators/LadderBatch.h"

#include <immintrin.h>

#include <cstdint>

#include "platform/os/Assert.h"

namespace {

// The first count (1..8) of eight floats.
__attribute__((target("avx"), always_inline)) inline __m256i FirstOfEight(int32_t count) {
  alignas(32) static constexpr int32_t kMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + 8 - count));
}

// count floats (up to kMaxFrames) in runs of eight into a batch array of
// kMaxFrames (or kSteps) floats, the last run's load masked so that nothing
// past count is read; its store is whole (the array has room for it, and a
// masked store costs far more than a masked load on some processors): a
// piece of 16 frames parks ten runs of one or two loads where library
// copies cost a call each.
__attribute__((target("avx"), always_inline)) inline void CopyRuns(float* to, const float* from, int32_t count) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_ps(to + i, _mm256_loadu_ps(from + i));
  if (i < count) _mm256_storeu_ps(to + i, _mm256_maskload_ps(from + i, FirstOfEight(count - i)));
}

// CopyRuns of two arrays of the same count in one loop: one count to keep,
// and two runs of each per round, then one run left.
__attribute__((target("avx"), always_inline)) inline void CopyRunsOfTwo(float* toA, const float* fromA, float* toB,
                                                                        const float* fromB, int32_t count) {
  const auto run = [&](int32_t i) __attribute__((target("avx"), always_inline)) {
    _mm256_storeu_ps(toA + i, _mm256_loadu_ps(fromA + i));
    _mm256_storeu_ps(toB + i, _mm256_loadu_ps(fromB + i));
  };
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    run(i);
    run(i + 8);
  }
  if (i + 8 <= count) {
    run(i);
    i += 8;
  }
  if (i < count) {
    const __m256i mask = FirstOfEight(count - i);
    _mm256_storeu_ps(toA + i, _mm256_maskload_ps(fromA + i, mask));
    _mm256_storeu_ps(toB + i, _mm256_maskload_ps(fromB + i, mask));
  }
}

}  // namespace

// Only the four-lane (AVX) path parks.
__attribute__((target("avx"))) bool LadderBatch_c::Park(const Filter& a, const Filter& b, int32_t frames,
                                                        LadderBatch_c& batch, const float* inA, const float* inB) {
  static_assert(kSteps % 8 == 0 && kMaxFrames % 8 == 0);
  DRAVO_ASSERT(batch.filter_[0] == &a && batch.filter_[1] == &b);
  batch.frames_ = frames;
  CopyRunsOfTwo(batch.in_[0], inA, batch.in_[1], inB, frames);
  // A table that stays as it is until the pair is rendered is read there.
  // Both kept, as rows 0 and 1 of a table (IsPairTable's flags), in one
  // test of both bytes.
  constexpr uint32_t kKeptRows = Filter::kRowsKept | Filter::kRowsOf;
  constexpr uint32_t kKeptPair = (Filter::kRowsKept | 1) | (Filter::kRowsKept | 2) << 8;
  if (((a.pairRows_ & kKeptRows) | (b.pairRows_ & kKeptRows) << 8) == kKeptPair &&
      reinterpret_cast<uintptr_t>(b.cutoffStream_) - reinterpret_cast<uintptr_t>(a.cutoffStream_) ==
          static_cast<uintptr_t>(Filter::PairRow(1, Filter::kPairCutoff)) * kPairRowStride * sizeof(float)) {
    DRAVO_ASSERT(IsPairTable(a, b));
    batch.parkedRows_ = a.cutoffStream_;
    batch.parkedHold_ = HoldOf(a);
    return true;
  }
  batch.parkedRows_ = batch.streams_[0];
  // A copy of the rows has no hold.
  batch.parkedHold_ = nullptr;
  // frames is at least 1.
  const int32_t steps = static_cast<int32_t>((static_cast<uint32_t>(frames) + kStepFrames - 1) / kStepFrames);
  if (steps <= 8) {
    // Small pieces (up to 64 frames): one run per stream.
    const __m256i mask = FirstOfEight(steps);
    float(*const rows)[kPairRowStride] = batch.streams_;
    _mm256_storeu_ps(rows[Filter::PairRow(0, Filter::kPairCutoff)], _mm256_maskload_ps(a.cutoffStream_, mask));
    _mm256_storeu_ps(rows[Filter::PairRow(0, Filter::kPairResonance)], _mm256_maskload_ps(a.resonanceStream_, mask));
    _mm256_storeu_ps(rows[Filter::PairRow(0, Filter::kPairGain)], _mm256_maskload_ps(a.gainStream_, mask));
    _mm256_storeu_ps(rows[Filter::PairRow(0, Filter::kPairPan)], _mm256_maskload_ps(a.panStream_, mask));
    _mm256_storeu_ps(rows[Filter::PairRow(1, Filter::kPairCutoff)], _mm256_maskload_ps(b.cutoffStream_, mask));
    _mm256_storeu_ps(rows[Filter::PairRow(1, Filter::kPairResonance)], _mm256_maskload_ps(b.resonanceStream_, mask));
    _mm256_storeu_ps(rows[Filter::PairRow(1, Filter::kPairGain)], _mm256_maskload_ps(b.gainStream_, mask));
    _mm256_storeu_ps(rows[Filter::PairRow(1, Filter::kPairPan)], _mm256_maskload_ps(b.panStream_, mask));
  } else {
    CopyPairRows(batch.streams_, a, b, steps);
  }
  return true;
}

__attribute__((noinline)) bool LadderBatch_c::FlushAndPark(Filter& a, Filter& b, int32_t frames, LadderBatch_c& batch) {
  FlushPairs(batch);
  // The pair was begun as lanes 2 and 3; it waits as lanes 0 and 1.
  batch.filter_[0] = batch.filter_[2];
  batch.filter_[1] = batch.filter_[3];
  batch.out_[0][0] = batch.out_[2][0];
  batch.out_[0][1] = batch.out_[2][1];
  batch.out_[1][0] = batch.out_[3][0];
  batch.out_[1][1] = batch.out_[3][1];
  return Park(a, b, frames, batch, batch.liveIn_[0], batch.liveIn_[1]);
}

// Out of line, so that Park of the usual piece needs no stack frame.
__attribute__((target("avx"), noinline)) void LadderBatch_c::CopyPairRows(float (*rows)[kPairRowStride],
                                                                          const Filter& a, const Filter& b,
                                                                          int32_t steps) {
  const float* const streams[2][4] = {{a.cutoffStream_, a.resonanceStream_, a.gainStream_, a.panStream_},
                                      {b.cutoffStream_, b.resonanceStream_, b.gainStream_, b.panStream_}};
  for (int32_t n = 0; n < 2; ++n)
    for (int32_t k = 0; k < 4; ++k) CopyRuns(rows[Filter::PairRow(n, k)], streams[n][k], steps);
}

// fn runs while the parked filters read the batch's copies of their streams.
template <class Fn>
void LadderBatch_c::WithParkedStreams(LadderBatch_c& batch, Fn&& fn) {
  const float* kept[2][4];
  for (int32_t n = 0; n < 2; ++n) {
    Filter& f = *batch.filter_[n];
    const float** const streams[4] = {&f.cutoffStream_, &f.resonanceStream_, &f.gainStream_, &f.panStream_};
    for (int32_t s = 0; s < 4; ++s) {
      kept[n][s] = *streams[s];
      *streams[s] = batch.parkedRows_ + Filter::PairRow(n, s) * kPairRowStride;
    }
  }
  fn();
  for (int32_t n = 0; n < 2; ++n) {
    Filter& f = *batch.filter_[n];
    const float** const streams[4] = {&f.cutoffStream_, &f.resonanceStream_, &f.gainStream_, &f.panStream_};
    for (int32_t s = 0; s < 4; ++s) *streams[s] = kept[n][s];
    f.SettleLadder();
    f.patchLinkA_->EndStereoWrite();
  }
  batch.filter_[0] = nullptr;
  batch.filter_[1] = nullptr;
}

void LadderBatch_c::FlushPairs(LadderBatch_c& batch) {
  if (batch.filter_[0] == nullptr) return;
  Filter& c = *batch.filter_[0];
  Filter& d = *batch.filter_[1];
  WithParkedStreams(batch, [&] {
    RenderLadderPairOf(c, d, batch.frames_, batch.in_[0], batch.out_[0], batch.in_[1], batch.out_[1]);
  });
}

inline uint8_t LadderBatch_c::WayOf(const Filter& f) {
  DRAVO_ASSERT((f.pairWay_ != 0) ==
               (f.currentParameters_ && f.ready_ && (f.response_ == Filter::kLp12 || f.response_ == Filter::kLp24) &&
                f.busA_ && f.patchLinkA_ && f.busA_ != f.patchLinkA_));
  DRAVO_ASSERT(f.pairWay_ == 0 || f.pairWay_ == (f.pairStoresOutput_ ? Filter::kPairStores : Filter::kPairAdds));
  return f.pairWay_;
}

bool LadderBatch_c::ProcessPair(Filter& a, Filter& b, int32_t frames, LadderBatch_c* batch) {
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
    return ProcessPairOf<true>(a, b, frames, a.busA_->ReadOfOwnedMono(), b.busA_->ReadOfOwnedMono(), batch);
  const float* const inA = a.busA_->DirectMonoRead();
  const float* const inB = b.busA_->DirectMonoRead();
  if (inA == nullptr || inB == nullptr) return false;
  return ProcessPairOf<false>(a, b, frames, inA, inB, batch);
}

template <bool kInPlace>
__attribute__((always_inline)) inline bool LadderBatch_c::ProcessPairOf(Filter& a, Filter& b, int32_t frames,
                                                                        const float* inA, const float* inB,
                                                                        LadderBatch_c* batch) {
  // A batch pairs voices only where the four-lane loop runs (a pair waits
  // only where it ran when the pair parked, which it still may), and only
  // pairs that add (or store) alike over the same piece.
  if (batch == nullptr) return ProcessPairAlone(a, b, frames, inA, inB);
  // Every call from here on is the last (a jump): the outputs are begun
  // into the batch's lanes (0 and 1 where nothing waits, so that the pair
  // parks where it is; 2 and 3 otherwise), and a pending recalculation is
  // taken after both (it derives what only follows the parameters, which
  // no output write reads).
  if (batch->filter_[0] != nullptr) return BeginInBatch<2, kInPlace>(a, b, frames, inA, inB, *batch);
  if (!UseVex()) return ProcessPairAlone(a, b, frames, inA, inB);
  return BeginInBatch<0, kInPlace>(a, b, frames, inA, inB, *batch);
}

template <int32_t kLane, bool kInPlace>
__attribute__((always_inline)) inline bool LadderBatch_c::BeginInBatch(Filter& a, Filter& b, int32_t frames,
                                                                       const float* inA, const float* inB,
                                                                       LadderBatch_c& batch) {
  if constexpr (kInPlace) {
    a.patchLinkA_->BeginWriteOfOwnedStereo(&batch.out_[kLane][0], &batch.out_[kLane][1]);
    b.patchLinkA_->BeginWriteOfOwnedStereo(&batch.out_[kLane + 1][0], &batch.out_[kLane + 1][1]);
  } else {
    if (!a.patchLinkA_->BeginDirectStereoWrite(&batch.out_[kLane][0], &batch.out_[kLane][1])) return false;
    if (!b.patchLinkA_->BeginDirectStereoWrite(&batch.out_[kLane + 1][0], &batch.out_[kLane + 1][1]))
      return RenderFirstAlone(a, b, frames, inA, batch.out_[kLane]);
  }
  batch.filter_[kLane] = &a;
  batch.filter_[kLane + 1] = &b;
  // Both flags read, then one test.
  const bool requests = (static_cast<int32_t>(a.recalculateRequest_.load(std::memory_order_relaxed)) |
                         static_cast<int32_t>(b.recalculateRequest_.load(std::memory_order_relaxed))) != 0;
  // Park takes the inputs as they are (it copies them at once); the
  // four-lane loop and the way below read them from the batch.
  if (kLane != 0 || requests) {
    batch.liveIn_[0] = inA;
    batch.liveIn_[1] = inB;
  }
  // A pending recalculation takes a way of its own, so that this one has
  // no call to return from.
  if (requests) return RenderBatchAfterRequests(a, b, frames, batch, kLane);
  if constexpr (kLane == 0) return Park(a, b, frames, batch, inA, inB);
  return RenderBatch(a, b, frames, batch);
}

__attribute__((noinline)) bool LadderBatch_c::RenderBatch(Filter& a, Filter& b, int32_t frames, LadderBatch_c& batch) {
  DRAVO_ASSERT(batch.filter_[2] == &a && batch.filter_[3] == &b);
  const Filter& parked = *batch.filter_[0];
  // The four-lane loop reads the other pair's streams in place, as their
  // table's rows: a pair bound otherwise waits instead. The writes stay
  // open until the pair is rendered.
  if (batch.frames_ != frames || parked.pairStoresOutput_ != a.pairStoresOutput_ || !IsPairTable(a, b))
    return FlushAndPark(a, b, frames, batch);
  // The four-lane loop reads the parked streams from the batch, settles
  // its lanes and ends their writes itself.
  if (a.pairStoresOutput_) return RenderLadderQuadAvx<variator::StoreOut>(batch, frames, &batch.out_[2]);
  return RenderLadderQuadAvx<variator::MixOut>(batch, frames, &batch.out_[2]);
}

__attribute__((noinline)) bool LadderBatch_c::RenderBatchAfterRequests(Filter& a, Filter& b, int32_t frames,
                                                                       LadderBatch_c& batch, int32_t lane) {
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  return lane == 0 ? Park(a, b, frames, batch, batch.liveIn_[0], batch.liveIn_[1]) : RenderBatch(a, b, frames, batch);
}

__attribute__((noinline)) bool LadderBatch_c::RenderFirstAlone(Filter& a, Filter& b, int32_t frames, const float* inA,
                                                               float* const* outA) {
  // As a's Process would have done from its write on, then b's own.
  a.ApplyRecalculateRequest();
  a.RenderAlone(frames, inA, outA);
  a.patchLinkA_->EndStereoWrite();
  b.Process(frames);
  return true;
}

__attribute__((noinline)) bool LadderBatch_c::ProcessPairAlone(Filter& a, Filter& b, int32_t frames, const float* inA,
                                                               const float* inB) {
  float* outA[2];
  float* outB[2];
  if (!a.patchLinkA_->BeginDirectStereoWrite(&outA[0], &outA[1])) return false;
  if (!b.patchLinkA_->BeginDirectStereoWrite(&outB[0], &outB[1])) return RenderFirstAlone(a, b, frames, inA, outA);
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  RenderLadderPairOf(a, b, frames, inA, outA, inB, outB);
  a.SettleLadder();
  b.SettleLadder();
  a.patchLinkA_->EndStereoWrite();
  b.patchLinkA_->EndStereoWrite();
  return true;
}
