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
                                                             const float* inB, int32_t n) {
  static_assert(Lanes::kSteps % 8 == 0 && kMaxFrames % 8 == 0);
  DRAVO_ASSERT(n >= 0 && n < kMaxParked && batch.lanes_.filter[2 * n] == &a && batch.lanes_.filter[2 * n + 1] == &b);
  Lanes::Pairs& lanes = batch.lanes_;
  batch.parked_ = n + 1;
  batch.frames_ = frames;
  CopyRunsOfTwo(batch.in_[2 * n], inA, batch.in_[2 * n + 1], inB, frames);
  // A table that stays as it is until the pair is rendered is read there.
  if (Lanes::IsKeptPairTable(a, b)) {
    DRAVO_ASSERT(Lanes::IsPairTable(a, b));
    lanes.rows[n] = Lanes::Stream(a, Filter::kPairCutoff);
    lanes.hold[n] = Lanes::HoldOf(a);
    return true;
  }
  float(*const rows)[kPairRowStride] = batch.streams_[n];
  lanes.rows[n] = rows[0];
  // A copy of the rows has no hold.
  lanes.hold[n] = nullptr;
  // frames is at least 1.
  const int32_t steps = static_cast<int32_t>((static_cast<uint32_t>(frames) + kStepFrames - 1) / kStepFrames);
  if (steps <= 8) {
    // Small pieces (up to 64 frames): one run per stream.
    const __m256i mask = FirstOfEight(steps);
    for (int32_t m = 0; m < 2; ++m) {
      const Filter& f = m == 0 ? a : b;
      for (int32_t s = 0; s < 4; ++s)
        _mm256_storeu_ps(rows[Filter::PairRow(m, s)], _mm256_maskload_ps(Lanes::Stream(f, s), mask));
    }
  } else {
    CopyPairRows(rows, a, b, steps);
  }
  return true;
}

__attribute__((noinline)) bool DravoLadderBatch_c::FlushAndPark(Filter& a, Filter& b, int32_t frames,
                                                                DravoLadderBatch_c& batch, const float* inA,
                                                                const float* inB, int32_t n, bool alike) {
  batch.Flush();
  batch.alike_ = alike;
  // The pair was begun as pair n; it waits as pair 0.
  Lanes::Pairs& lanes = batch.lanes_;
  for (int32_t m = 0; m < 2; ++m) {
    lanes.filter[m] = lanes.filter[2 * n + m];
    lanes.out[m][0] = lanes.out[2 * n + m][0];
    lanes.out[m][1] = lanes.out[2 * n + m][1];
  }
  return Park(a, b, frames, batch, inA, inB, 0);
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
  FlushLadders();
  highPass_.Flush();
}

bool DravoLadderBatch_c::ProcessMonoPair(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c* batch) {
  if (batch == nullptr) return Filter::ProcessMonoPair(a, b, frames);
  batch->FlushLadders();
  return DravoHighPassBatch_c::ProcessMonoPair(a, b, frames, &batch->highPass_);
}

void DravoLadderBatch_c::FlushLadders() {
  const int32_t parked = parked_;
  if (parked == 0) return;
  parked_ = 0;
  // Three alike: one chain's wait, where the ways below take two loops.
  if (parked == 3 && alike_) {
    RenderThreeShared();
    return;
  }
  // The first two four lanes wide, a third or a lone one in two lanes:
  // pair after pair, as the voices came.
  if (parked >= 2) Lanes::RenderPairs(lanes_, 2, frames_);
  if (parked != 2) {
    const int32_t n = parked - 1;
    Lanes::RenderPairFromRows(*lanes_.filter[2 * n], *lanes_.filter[2 * n + 1], frames_, in_[2 * n], lanes_.out[2 * n],
                              in_[2 * n + 1], lanes_.out[2 * n + 1], lanes_.rows[n]);
  }
}

bool DravoLadderBatch_c::ProcessPair(Filter& a, Filter& b, int32_t frames, DravoLadderBatch_c* batch) {
  return Lanes::WithPairInputs(
      a, b, frames, [&](auto inPlace, int32_t n, const float* inA, const float* inB) __attribute__((always_inline)) {
        constexpr bool kInPlace = decltype(inPlace)::value;
        // A batch pairs voices only where the four-lane loop runs (pairs
        // wait only where it ran when they parked, which it still may),
        // and only pairs that add (or store) alike over the same piece.
        if (batch == nullptr) return Lanes::ProcessPairAlone(a, b, n, inA, inB);
        if (batch->highPass_.Waiting()) [[unlikely]]
          batch->highPass_.Flush();
        if (batch->parked_ == 0 && !Lanes::FourLanes()) return Lanes::ProcessPairAlone(a, b, n, inA, inB);
        return BeginInBatch<kInPlace>(a, b, n, inA, inB, *batch);
      });
}

template <bool kInPlace>
__attribute__((always_inline)) inline bool DravoLadderBatch_c::BeginInBatch(Filter& a, Filter& b, int32_t frames,
                                                                            const float* inA, const float* inB,
                                                                            DravoLadderBatch_c& batch) {
  // Every call from here on is the last (a jump): the outputs are begun as
  // the next pair's lanes, and a pending recalculation is taken after both
  // (it derives what only follows the parameters, which no output write
  // reads).
  Lanes::Pairs& lanes = batch.lanes_;
  const int32_t lane = 2 * batch.parked_;
  if constexpr (kInPlace) {
    Lanes::Output(a)->BeginWriteOfOwnedStereo(&lanes.out[lane][0], &lanes.out[lane][1]);
    Lanes::Output(b)->BeginWriteOfOwnedStereo(&lanes.out[lane + 1][0], &lanes.out[lane + 1][1]);
  } else {
    if (!Lanes::Output(a)->BeginDirectStereoWrite(&lanes.out[lane][0], &lanes.out[lane][1])) return false;
    if (!Lanes::Output(b)->BeginDirectStereoWrite(&lanes.out[lane + 1][0], &lanes.out[lane + 1][1]))
      return Lanes::RenderFirstAlone(a, b, frames, inA, lanes.out[lane]);
  }
  lanes.filter[lane] = &a;
  lanes.filter[lane + 1] = &b;
  // A pending recalculation takes a way of its own, so that this one has
  // no call to return from.
  if (Lanes::RequestsPending(a, b)) return PlaceAfterRequests(a, b, frames, batch, inA, inB);
  return Place(a, b, frames, batch, inA, inB);
}

__attribute__((noinline)) bool DravoLadderBatch_c::Place(Filter& a, Filter& b, int32_t frames,
                                                         DravoLadderBatch_c& batch, const float* inA,
                                                         const float* inB) {
  const int32_t n = batch.parked_;
  const bool alike = Lanes::Alike(a, b, frames, inA, inB);
  if (n == 0) {
    batch.alike_ = alike;
    return Park(a, b, frames, batch, inA, inB, 0);
  }
  Lanes::Pairs& lanes = batch.lanes_;
  DRAVO_ASSERT(lanes.filter[2 * n] == &a && lanes.filter[2 * n + 1] == &b);
  // The pairs run together over the same piece, all adding or all storing.
  if (batch.frames_ != frames || Lanes::StoresOutput(*lanes.filter[0]) != Lanes::StoresOutput(a))
    return FlushAndPark(a, b, frames, batch, inA, inB, n, alike);
  // Shared lanes write all first filters' outputs before the second
  // filters': each bus still takes its lanes in voice order where no bus
  // is both a first filter's and a second's.
  bool shared = batch.alike_ && alike;
  for (int32_t k = 0; shared && k < n; ++k) {
    shared = Lanes::Output(a) != Lanes::Output(*lanes.filter[2 * k + 1]) &&
             Lanes::Output(b) != Lanes::Output(*lanes.filter[2 * k]);
  }
  batch.alike_ = shared;
  if (n < kMaxParked) return Park(a, b, frames, batch, inA, inB, n);
  // The last pair's streams are read in place, as its table's rows: a pair
  // bound otherwise waits instead. The writes stay open until the pairs
  // are rendered.
  if (!Lanes::IsPairTable(a, b)) return FlushAndPark(a, b, frames, batch, inA, inB, n, alike);
  lanes.in[2 * n] = inA;
  lanes.in[2 * n + 1] = inB;
  lanes.rows[n] = Lanes::Stream(a, Filter::kPairCutoff);
  lanes.hold[n] = Lanes::HoldOf(a);
  batch.parked_ = 0;
  // The loop settles its lanes and ends their writes itself.
  if (batch.alike_)
    Lanes::RenderSharedPairs(lanes, frames);
  else
    Lanes::RenderPairs(lanes, Lanes::kMaxPairs, frames);
  return true;
}

__attribute__((noinline)) bool DravoLadderBatch_c::PlaceAfterRequests(Filter& a, Filter& b, int32_t frames,
                                                                      DravoLadderBatch_c& batch, const float* inA,
                                                                      const float* inB) {
  a.ApplyRecalculateRequest();
  b.ApplyRecalculateRequest();
  return Place(a, b, frames, batch, inA, inB);
}

void DravoLadderBatch_c::RenderThreeShared() {
  // Every write the copied lane makes is its pair's own again, bit for bit
  // (the same filters, inputs, rows and state): its filters' records take
  // the same values twice, and its outputs go where nothing reads them.
  Lanes::Pairs& lanes = lanes_;
  for (int32_t m = 0; m < 2; ++m) {
    lanes.filter[6 + m] = lanes.filter[4 + m];
    lanes.in[6 + m] = lanes.in[4 + m];
    lanes.out[6 + m][0] = unheard_[2 * m];
    lanes.out[6 + m][1] = unheard_[2 * m + 1];
  }
  lanes.rows[3] = lanes.rows[2];
  lanes.hold[3] = lanes.hold[2];
  Lanes::RenderSharedPairs(lanes, frames_);
}
