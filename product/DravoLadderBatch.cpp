// The voices' ladders across voices: a voice's pair rendered at once, or
// with AVX parked until the next voice's pair joins it in four lanes.

#include "product/DravoLadderBatch.h"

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
__attribute__((target("avx"))) bool DravoLadderBatch_c::Park(const Filter& a, const Filter& b, int32_t frames,
                                                             DravoLadderBatch_c& batch, const float* inA,
                                                             const float* inB) {
  static_assert(Lanes::kSteps % 8 == 0 && kMaxFrames % 8 == 0);
  DRAVO_ASSERT(batch.lanes_.filter[0] == &a && batch.lanes_.filter[1] == &b);
  batch.frames_ = frames;
  CopyRunsOfTwo(batch.in_[0], inA, batch.in_[1], inB, frames);
  // A table that stays as it is until the pair is rendered is read there.
  if (Lanes::IsKeptPairTable(a, b)) {
    DRAVO_ASSERT(Lanes::IsPairTable(a, b));
    batch.lanes_.parkedRows = Lanes::Stream(a, Filter::kPairCutoff);
    batch.lanes_.parkedHold = Lanes::HoldOf(a);
    return true;
  }
  batch.lanes_.parkedRows = batch.streams_[0];
  // A copy of the rows has no hold.
  batch.lanes_.parkedHold = nullptr;
  // frames is at least 1.
  const int32_t steps = static_cast<int32_t>((static_cast<uint32_t>(frames) + kStepFrames - 1) / kStepFrames);
  if (steps <= 8) {
    // Small pieces (up to 64 frames): one run per stream.
    const __m256i mask = FirstOfEight(steps);
    float(*const rows)[kPairRowStride] = batch.streams_;
    for (int32_t n = 0; n < 2; ++n) {
      const Filter& f = n == 0 ? a : b;
      for (int32_t s = 0; s < 4; ++s)
        _mm256_storeu_ps(rows[Filter::PairRow(n, s)], _mm256_maskload_ps(Lanes::Stream(f, s), mask));
    }
  } else {
    CopyPairRows(batch.streams_, a, b, steps);
  }
  return true;
}

__attribute__((noinline)) bool DravoLadderBatch_c::FlushAndPark(Filter& a, Filter& b, int32_t frames,
                                                                DravoLadderBatch_c& batch) {
  batch.Flush();
  // The pair was begun as lanes 2 and 3; it waits as lanes 0 and 1.
  Lanes::Quad& lanes = batch.lanes_;
  lanes.filter[0] = lanes.filter[2];
  lanes.filter[1] = lanes.filter[3];
  lanes.out[0][0] = lanes.out[2][0];
  lanes.out[0][1] = lanes.out[2][1];
  lanes.out[1][0] = lanes.out[3][0];
  lanes.out[1][1] = lanes.out[3][1];
  return Park(a, b, frames, batch, lanes.in[2], lanes.in[3]);
}

// Out of line, so that Park of the usual piece needs no stack frame.
__attribute__((target("avx"), noinline)) void DravoLadderBatch_c::CopyPairRows(float (*rows)[kPairRowStride],
                                                                               const Filter& a, const Filter& b,
                                                                               int32_t steps) {
  for (int32_t n = 0; n < 2; ++n) {
    const Filter& f = n == 0 ? a : b;
    for (int32_t s = 0; s < 4; ++s) CopyRuns(rows[Filter::PairRow(n, s)], Lanes::Stream(f, s), steps);
  }
}

void DravoLadderBatch_c::Flush() {
  if (lanes_.filter[0] == nullptr) return;
  Lanes::RenderPairFromRows(*lanes_.filter[0], *lanes_.filter[1], frames_, in_[0], lanes_.out[0], in_[1], lanes_.out[1],
                            lanes_.parkedRows);
  lanes_.filter[0] = nullptr;
  lanes_.filter[1] = nullptr;
}

bool DravoLadderBatch_c::ProcessPair(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c* batch) {
  return Lanes::WithPairInputs(
      a, b, frames, [&](auto inPlace, int32_t n, const float* inA, const float* inB) __attribute__((always_inline)) {
        constexpr bool kInPlace = decltype(inPlace)::value;
        // A batch pairs voices only where the four-lane loop runs (a pair
        // waits only where it ran when the pair parked, which it still
        // may), and only pairs that add (or store) alike over the same
        // piece.
        if (batch == nullptr) return Lanes::ProcessPairAlone(a, b, n, inA, inB);
        // Every call from here on is the last (a jump): the outputs are
        // begun into the batch's lanes (0 and 1 where nothing waits, so
        // that the pair parks where it is; 2 and 3 otherwise), and a
        // pending recalculation is taken after both (it derives what only
        // follows the parameters, which no output write reads).
        if (batch->Waiting()) return BeginInBatch<2, kInPlace>(a, b, n, inA, inB, *batch);
        if (!Lanes::FourLanes()) return Lanes::ProcessPairAlone(a, b, n, inA, inB);
        return BeginInBatch<0, kInPlace>(a, b, n, inA, inB, *batch);
      });
}

template <int32_t kLane, bool kInPlace>
__attribute__((always_inline)) inline bool DravoLadderBatch_c::BeginInBatch(Filter& a, Filter& b, int32_t frames,
                                                                            const float* inA, const float* inB,
                                                                            DravoLadderBatch_c& batch) {
  Lanes::Quad& lanes = batch.lanes_;
  if constexpr (kInPlace) {
    Lanes::Output(a)->BeginWriteOfOwnedStereo(&lanes.out[kLane][0], &lanes.out[kLane][1]);
    Lanes::Output(b)->BeginWriteOfOwnedStereo(&lanes.out[kLane + 1][0], &lanes.out[kLane + 1][1]);
  } else {
    if (!Lanes::Output(a)->BeginDirectStereoWrite(&lanes.out[kLane][0], &lanes.out[kLane][1])) return false;
    if (!Lanes::Output(b)->BeginDirectStereoWrite(&lanes.out[kLane + 1][0], &lanes.out[kLane + 1][1]))
      return Lanes::RenderFirstAlone(a, b, frames, inA, lanes.out[kLane]);
  }
  lanes.filter[kLane] = &a;
  lanes.filter[kLane + 1] = &b;
  const bool requests = Lanes::RequestsPending(a, b);
  // Park takes the inputs as they are (it copies them at once); the
  // four-lane loop and the way below read them from the lanes.
  if (kLane != 0 || requests) {
    lanes.in[2] = inA;
    lanes.in[3] = inB;
  }
  // A pending recalculation takes a way of its own, so that this one has
  // no call to return from.
  if (requests) return RenderBatchAfterRequests(a, b, frames, batch, kLane);
  if constexpr (kLane == 0) return Park(a, b, frames, batch, inA, inB);
  return RenderBatch(a, b, frames, batch);
}

__attribute__((noinline)) bool DravoLadderBatch_c::RenderBatch(Filter& a, Filter& b, int32_t frames,
                                                               DravoLadderBatch_c& batch) {
  DRAVO_ASSERT(batch.lanes_.filter[2] == &a && batch.lanes_.filter[3] == &b);
  const Filter& parked = *batch.lanes_.filter[0];
  // The four-lane loop reads the other pair's streams in place, as their
  // table's rows: a pair bound otherwise waits instead. The writes stay
  // open until the pair is rendered.
  if (batch.frames_ != frames || Lanes::StoresOutput(parked) != Lanes::StoresOutput(a) || !Lanes::IsPairTable(a, b))
    return FlushAndPark(a, b, frames, batch);
  // The four-lane loop settles its lanes and ends their writes itself.
  Lanes::RenderQuad(batch.lanes_, frames);
  batch.lanes_.filter[0] = nullptr;
  batch.lanes_.filter[1] = nullptr;
  return true;
}

__attribute__((noinline)) bool DravoLadderBatch_c::RenderBatchAfterRequests(Filter& a, Filter& b, int32_t frames,
                                                                            DravoLadderBatch_c& batch, int32_t lane) {
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  return lane == 0 ? Park(a, b, frames, batch, batch.lanes_.in[2], batch.lanes_.in[3])
                   : RenderBatch(a, b, frames, batch);
}
