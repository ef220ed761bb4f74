// The voices' high-pass pairs across voices (DravoLadderBatch_c's high-pass
// batch): pairs parked and joined in four lanes, or flushed pair by pair,
// sound frame by frame as each filter rendered alone, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "product/DravoLadderBatch.h"
#include "tests/variators/moog_rig.h"

namespace highpass_batch_test {

namespace {

using namespace moogtest;

struct Case {
  const char* name;
  int32_t voices;
  // The voice that plays band-pass paths (-1: none): the parked pairs must
  // run before it.
  int32_t bandPassVoice;
  // Every voice's path p adds into voice 0's path p bus, as the voices of
  // an instrument do.
  bool sharedBuses;
  // A rate so high that the longest delays are halved to fit the lines.
  float rate = kRate;
};

// Voices' high-pass pairs through one batch, their twins each alone in voice
// order. Pieces of odd lengths up to the longest a call renders, past the
// delay lines' length, so that their indices wrap inside steps; cutoffs
// sweep the whole range (short delays whose feedback is read a frame or two
// after its write, long ones) and past its ends, resonance near full, gain
// and pan moving. After its call, each voice's input bus and streams are
// overwritten, as the next voice rewrites what it shares: a parked pair must
// render from what it was handed.
template <class Filter>
void ExpectBatchedAsAlone(const Case& c) {
  constexpr int32_t kFrames[] = {64, 1, 7, 13, 256, 3, 255, 9, 33, 128, 17, 64, 256, 256, 5, 256, 256, 200, 64};
  using Rig = MoogRigOf<Filter>;
  const int32_t filters = 2 * c.voices;
  std::vector<std::unique_ptr<Rig>> paired, alone;
  for (int32_t n = 0; n < filters; ++n) {
    for (auto* list : {&paired, &alone}) {
      list->push_back(std::make_unique<Rig>(c.rate));
      Rig& rig = *list->back();
      rig.Start(n / 2 == c.bandPassVoice ? FilterMoogSI_c::kBp24 : FilterMoogSI_c::kHp12);
      if (c.sharedBuses && n >= 2) rig.filter.SetPatchLinks(&(*list)[static_cast<size_t>(n % 2)]->out, nullptr);
    }
  }
  DravoLadderBatch_c batch;
  const std::vector<float> scribble(kPiece, 0.625f);
  for (int32_t piece = 0; piece < static_cast<int32_t>(std::size(kFrames)); ++piece) {
    const int32_t frames = kFrames[piece];
    SCOPED_TRACE("piece " + std::to_string(piece) + " of " + std::to_string(frames) + " frames");
    for (auto* list : {&paired, &alone}) {
      for (int32_t n = 0; n < filters; ++n) (*list)[static_cast<size_t>(n)]->out.BeginBlock(frames);
    }
    const auto feed = [&](Rig& rig, int32_t n) {
      for (int32_t i = 0; i < kStreamValues; ++i) {
        rig.cutoff[i] = static_cast<float>(0.5 + 0.6 * std::sin(0.21 * (piece * 8 + i) + 1.3 * n));
        rig.resonance[i] = n % 3 == 0 ? 0.97f : 0.6f;
        rig.gain[i] = static_cast<float>(0.8 + 0.2 * std::sin(0.4 * (piece * 8 + i) + n));
        rig.pan[i] = static_cast<float>(0.7 * std::sin(0.17 * (piece * 8 + i) + 2 * n));
      }
      // Stream values that are not numbers or far out of range, in some lanes.
      if (piece == 4) rig.cutoff[n % 3] = kNaN;
      if (piece == 6) rig.resonance[1] = n % 2 == 0 ? kNaN : 40.0f;
      if (piece == 7) rig.gain[0] = n % 2 == 0 ? 1e9f : kNaN;
      if (piece == 8) rig.pan[n % 2] = n < 2 ? kNaN : -30.0f;
      const std::vector<float> x = BrokenSine(n, piece, frames);
      WriteBus(rig.in, {x.data()}, frames);
    };
    for (int32_t v = 0; v < c.voices; ++v) {
      Rig& a = *paired[static_cast<size_t>(2 * v)];
      Rig& b = *paired[static_cast<size_t>(2 * v + 1)];
      feed(a, 2 * v);
      feed(b, 2 * v + 1);
      ASSERT_TRUE(DravoLadderBatch_c::ProcessMonoPair(a.filter, b.filter, frames, &batch));
      for (Rig* r : {&a, &b}) {
        WriteBus(r->in, {scribble.data()}, frames);
        for (int32_t i = 0; i < kStreamValues; ++i) r->cutoff[i] = r->resonance[i] = r->gain[i] = r->pan[i] = 0.1f;
      }
    }
    batch.Flush();
    EXPECT_FALSE(batch.Waiting());
    for (int32_t n = 0; n < filters; ++n) {
      Rig& rig = *alone[static_cast<size_t>(n)];
      feed(rig, n);
      rig.filter.Process(frames);
    }
    for (int32_t n = 0; n < filters; ++n) {
      if (c.sharedBuses && n >= 2) continue;
      const auto p = ReadBus(paired[static_cast<size_t>(n)]->out, frames);
      const auto a = ReadBus(alone[static_cast<size_t>(n)]->out, frames);
      if (piece == 0) {
        ASSERT_GT(PeakAbs(a[0]), 0.0f) << "bus " << n;
      }
      for (size_t ch : {0u, 1u}) {
        for (int32_t i = 0; i < frames; ++i) {
          const size_t at = static_cast<size_t>(i);
          ASSERT_EQ(std::bit_cast<uint32_t>(p[ch][at]), std::bit_cast<uint32_t>(a[ch][at]))
              << "bus " << n << " channel " << ch << " frame " << i << ": " << p[ch][at] << " alone " << a[ch][at];
        }
      }
    }
    for (int32_t n = 0; n < filters; ++n) {
      const FilterMoogSI_c& p = paired[static_cast<size_t>(n)]->filter;
      const FilterMoogSI_c& a = alone[static_cast<size_t>(n)]->filter;
      ASSERT_EQ(p.GetDelayWrite(), a.GetDelayWrite()) << "filter " << n;
      ASSERT_EQ(p.GetPanState(), a.GetPanState()) << "filter " << n;
      ASSERT_EQ(p.GetDelayRead(), a.GetDelayRead()) << "filter " << n;
      ASSERT_EQ(p.GetCutoffCoefficient(), a.GetCutoffCoefficient()) << "filter " << n;
      ASSERT_EQ(p.GetDelayFraction(), a.GetDelayFraction()) << "filter " << n;
    }
  }
}

constexpr Case kCases[] = {
    {"two voices in one set of lanes", 2, -1, false},
    {"three voices: the last pair flushed alone", 3, -1, false},
    {"four voices into shared buses", 4, -1, true},
    {"seven voices: three sets of lanes, the last pair flushed alone", 7, -1, false},
    {"a band-pass voice between high-pass ones, shared buses", 3, 1, true},
    {"a band-pass voice after three high-pass ones, shared buses", 6, 3, true},
    {"two voices at a rate whose longest delays are halved", 2, -1, false, 400000.0f},
};

TEST(HighPassBatchTest, BatchedVoicesSoundAsEachFilterAloneBitForBit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ", adding");
    ASSERT_NO_FATAL_FAILURE(ExpectBatchedAsAlone<FilterMoogSI_c>(c));
  }
}

TEST(HighPassBatchTest, StoringVoicesSoundAsEachFilterAloneBitForBit) {
  for (const Case& c : kCases) {
    if (c.sharedBuses) continue;
    SCOPED_TRACE(std::string(c.name) + ", storing");
    ASSERT_NO_FATAL_FAILURE(ExpectBatchedAsAlone<StoringMoog>(c));
  }
}

}  // namespace

}  // namespace highpass_batch_test
