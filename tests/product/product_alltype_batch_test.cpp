// The voices' alltype pairs across voices (DravoAlltypeBatch_c): voices'
// pairs parked and joined in two fours of lanes (or one four, or a four and
// a pair at the flush), or each run two lanes wide, give each filter the
// output it gives alone (within -120 dB of its peak where the four lanes
// fuse their products), on buses of their own or shared; a pair waits only
// with the four-lane loop, and the flush renders it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "product/DravoAlltypeBatch.h"
#include "variators/AvxVectors.h"
#include "variators/FilterFreeLanes.h"
#include "tests/variators/filterfree_rig.h"

namespace alltype_batch_test {

namespace {

using namespace fftest;

// Four voices' pairs through one batch, as the voice walk hands them over:
// with AVX the first three voices' pairs wait and run with the fourth's
// (first bool false), or every pair runs two lanes wide (true). Each of the
// eight filters must give the output it gives alone, piece after piece;
// where the voices share their output buses (second bool, as voices add
// into the effect buses), each bus must hold the sum the filters give one
// after the other.
class FilterFreeBatchTest : public ::testing::TestWithParam<std::tuple<PairCase, bool, bool>> {};

TEST_P(FilterFreeBatchTest, BatchGivesEachFilterItsOwnOutput) {
  // Plain names: clang before 16 refuses a lambda that captures a
  // structured binding.
  const PairCase& c = std::get<0>(GetParam());
  const bool twoLanes = std::get<1>(GetParam());
  const bool shared = std::get<2>(GetParam());
  constexpr int32_t kVoices = 4;
  constexpr int32_t kFilters = 2 * kVoices;
  std::vector<std::unique_ptr<FilterFreeRig>> alone;
  std::vector<std::unique_ptr<FilterFreeRig>> batched;
  // Each later voice's sides differ from the one before in cutoff and type.
  const auto side = [&](int32_t n) {
    PairSide s = n % 2 == 0 ? c.a : c.b;
    for (int32_t v = 0; v < n / 2; ++v) {
      s.cutoff *= 0.8f;
      s.type = -s.type;
    }
    return s;
  };
  for (int32_t n = 0; n < kFilters; ++n) {
    alone.push_back(std::make_unique<FilterFreeRig>(kRate));
    batched.push_back(std::make_unique<FilterFreeRig>(kRate));
    const PairSide s = side(n);
    for (FilterFreeRig* r : {alone.back().get(), batched.back().get()}) {
      r->Fill(s.cutoff, s.resonance, s.type);
      for (int32_t i = 0; i < kStreamValues; ++i) {
        r->pan[i] = s.pan;
        r->gain[i] = 0.5f + 0.02f * static_cast<float>(i + n);
      }
      r->Start(s.slope);
    }
    if (shared && n >= 2) {
      alone[static_cast<size_t>(n)]->filter.SetPatchLinks(&alone[static_cast<size_t>(n % 2)]->out, nullptr);
      batched[static_cast<size_t>(n)]->filter.SetPatchLinks(&batched[static_cast<size_t>(n % 2)]->out, nullptr);
    }
  }
  // The filters whose output buses are their own or shared.
  const int32_t outputs = shared ? 2 : kFilters;
  const auto input = [&](int32_t n, int64_t frame) {
    if (frame % 997 == 500 + n) return n % 2 == 0 ? kNaN : kInf;
    const double w = 0.023 + 0.011 * n;
    return static_cast<float>(c.amplitude * std::sin(w * static_cast<double>(frame)));
  };
  std::vector<float> samples(static_cast<size_t>(c.piece));
  const auto begin = [&](FilterFreeRig& r, int32_t n, int64_t done) {
    for (int32_t i = 0; i < c.piece; ++i) samples[static_cast<size_t>(i)] = input(n, done + i);
    if (side(n).stereo)
      WriteBus(r.in, {samples.data(), samples.data()}, c.piece);
    else
      WriteBus(r.in, {samples.data()}, c.piece);
    if (n >= outputs) return;
    if (side(n).outputHoldsMono)
      WriteBus(r.out, {samples.data()}, c.piece);
    else
      r.out.BeginBlock(c.piece);
  };
  FilterFreeLanes_c::UseTwoLanesOnly(twoLanes);
  // Bit for bit: the four lanes' copy without fused products.
  FilterFreeLanes_c::UseFusedProducts(false);
  auto batch = std::make_unique<DravoAlltypeBatch_c>();
  for (int64_t done = 0; done < 4 * kPiece; done += c.piece) {
    for (int32_t n = 0; n < kFilters; ++n) {
      begin(*alone[static_cast<size_t>(n)], n, done);
      alone[static_cast<size_t>(n)]->filter.Process(c.piece);
    }
    // The pairs the batch holds: a pair whose second output holds mono
    // content renders at once where it is that bus's first writer in the
    // piece; any other waits, until the fourth joins the three waiting.
    int32_t parked = 0;
    for (int32_t voice = 0; voice < kVoices; ++voice) {
      FilterFreeRig& a = *batched[static_cast<size_t>(2 * voice)];
      FilterFreeRig& b = *batched[static_cast<size_t>(2 * voice + 1)];
      // As a voice does: its inputs written just before its pair, over
      // what the voice before wrote.
      begin(a, 2 * voice, done);
      begin(b, 2 * voice + 1, done);
      const bool took = DravoAlltypeBatch_c::ProcessPair(a.filter, b.filter, c.piece, batch.get());
      ASSERT_EQ(took, c.pairs) << "voice " << voice << " at frame " << done;
      const bool fourLanes = FilterFreeLanes_c::FourLanes() && c.pairs;
      const bool atOnce = c.b.outputHoldsMono && (!shared || voice == 0);
      if (fourLanes && !atOnce) parked = parked == 3 ? 0 : parked + 1;
      EXPECT_EQ(batch->Waiting(), parked > 0) << "voice " << voice << " at frame " << done;
      if (!took) {
        a.filter.Process(c.piece);
        b.filter.Process(c.piece);
      }
    }
    batch->Flush();
    EXPECT_FALSE(batch->Waiting());
    for (int32_t n = 0; n < outputs; ++n) {
      const auto expected = ReadBus(alone[static_cast<size_t>(n)]->out, c.piece);
      const auto got = ReadBus(batched[static_cast<size_t>(n)]->out, c.piece);
      for (size_t ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(got[ch].size(), expected[ch].size());
        for (size_t i = 0; i < got[ch].size(); ++i)
          ASSERT_EQ(got[ch][i], expected[ch][i]) << "filter " << n << " channel " << ch << " frame " << done + i;
      }
    }
  }
  FilterFreeLanes_c::UseTwoLanesOnly(false);
  FilterFreeLanes_c::UseFusedProducts(true);
  for (int32_t n = 0; n < kFilters; ++n) {
    EXPECT_EQ(batched[static_cast<size_t>(n)]->filter.GetMorphPosition(),
              alone[static_cast<size_t>(n)]->filter.GetMorphPosition());
    EXPECT_EQ(batched[static_cast<size_t>(n)]->filter.GetPanState(),
              alone[static_cast<size_t>(n)]->filter.GetPanState());
    EXPECT_EQ(batched[static_cast<size_t>(n)]->filter.GetFrequencyCoefficient(),
              alone[static_cast<size_t>(n)]->filter.GetFrequencyCoefficient());
    EXPECT_EQ(batched[static_cast<size_t>(n)]->filter.GetFeedback(),
              alone[static_cast<size_t>(n)]->filter.GetFeedback());
  }
}

// The loops a batch may run: four lanes with fused multiply-adds (where the
// processor has FMA; they round differently, so their outputs are held
// within -120 dB of each filter's peak alone), four lanes without and two
// lanes each (both bit for bit).
struct LoopCase {
  const char* name;
  bool twoLanes;
  bool fused;
};
constexpr LoopCase kLoops[] = {{"fused", false, true}, {"unfused", false, false}, {"two lanes", true, false}};

// Streams that move every step (the morph crossing the join both ways,
// cutoff, resonance, pan and gain swept, now and then a value that is
// not a number or infinite) give each of two, three or four voices' pairs
// through a batch (one four of lanes; a four and a pair; two fours; or two
// lanes each) the output and the state it gives alone, in whole blocks and
// in pieces whose steps and frames do not fill the lanes' groups of four
// (37 frames: five steps, the last of five frames).
class FilterFreeBatchSweepTest : public ::testing::TestWithParam<std::tuple<int32_t, int32_t, int32_t>> {};

TEST_P(FilterFreeBatchSweepTest, MovingStreamsGiveEachFilterItsOwnOutput) {
  const int32_t slope = std::get<0>(GetParam());
  const int32_t voices = std::get<1>(GetParam());
  const int32_t frames = std::get<2>(GetParam());
  const int32_t kFilters = 2 * voices;
  // Step k of piece p of filter n; each filter sweeps at its own pace.
  const auto fill = [&](FilterFreeRig& r, int32_t n, int64_t piece) {
    for (int32_t k = 0; k < kStreamValues; ++k) {
      const double at = static_cast<double>(piece * kStreamValues + k) * (0.05 + 0.013 * n);
      const bool odd = (k + n) % 29 == 7;
      // Near 3.8 on the circle, then near 0.2, and back: long enough for
      // the morph to follow.
      const double side = std::sin(0.6 * at / (1.0 + 0.26 * n)) > 0.0 ? 0.9 : -0.9;
      r.type[k] = odd ? (n % 2 == 0 ? kNaN : -kInf) : static_cast<float>(side + 0.08 * std::sin(at));
      r.cutoff[k] = odd && n >= 2 ? kNaN : static_cast<float>(0.5 + 0.55 * std::sin(0.7 * at));
      r.resonance[k] = static_cast<float>(0.5 + 0.6 * std::cos(0.3 * at));
      r.pan[k] = odd ? kInf : static_cast<float>(std::sin(1.1 * at));
      r.gain[k] = odd && n < 2 ? kNaN : static_cast<float>(0.8 + 0.5 * std::cos(at));
    }
  };
  std::vector<float> samples(static_cast<size_t>(frames));
  const auto begin = [&](FilterFreeRig& r, int32_t n, int64_t piece) {
    fill(r, n, piece);
    for (int32_t i = 0; i < frames; ++i)
      samples[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin((0.031 + 0.009 * n) * (piece * frames + i)));
    WriteBus(r.in, {samples.data()}, frames);
    r.out.BeginBlock(frames);
  };
  for (const LoopCase& loop : kLoops) {
    SCOPED_TRACE(loop.name);
    // Filters fresh from their start in each loop: the fused loop's
    // roundings would stay in the state the next loop takes on.
    std::vector<std::unique_ptr<FilterFreeRig>> alone;
    std::vector<std::unique_ptr<FilterFreeRig>> batched;
    for (int32_t n = 0; n < kFilters; ++n) {
      alone.push_back(std::make_unique<FilterFreeRig>(kRate));
      batched.push_back(std::make_unique<FilterFreeRig>(kRate));
      alone.back()->Start(slope);
      batched.back()->Start(slope);
    }
    FilterFreeLanes_c::UseTwoLanesOnly(loop.twoLanes);
    FilterFreeLanes_c::UseFusedProducts(loop.fused);
    ASSERT_EQ(FilterFreeLanes_c::FusedProducts(), loop.fused && variator::ProcessorHasAvx2Fma());
    auto batch = std::make_unique<DravoAlltypeBatch_c>();
    for (int64_t piece = 0; piece < 12; ++piece) {
      for (int32_t n = 0; n < kFilters; ++n) {
        begin(*alone[static_cast<size_t>(n)], n, piece);
        alone[static_cast<size_t>(n)]->filter.Process(frames);
      }
      for (int32_t voice = 0; voice < voices; ++voice) {
        FilterFreeRig& a = *batched[static_cast<size_t>(2 * voice)];
        FilterFreeRig& b = *batched[static_cast<size_t>(2 * voice + 1)];
        begin(a, 2 * voice, piece);
        begin(b, 2 * voice + 1, piece);
        ASSERT_TRUE(DravoAlltypeBatch_c::ProcessPair(a.filter, b.filter, frames, batch.get()));
      }
      batch->Flush();
      for (int32_t n = 0; n < kFilters; ++n) {
        const FilterFree_c& x = alone[static_cast<size_t>(n)]->filter;
        const FilterFree_c& y = batched[static_cast<size_t>(n)]->filter;
        const auto expected = ReadBus(alone[static_cast<size_t>(n)]->out, frames);
        const auto got = ReadBus(batched[static_cast<size_t>(n)]->out, frames);
        for (size_t ch = 0; ch < 2; ++ch) {
          ASSERT_EQ(got[ch].size(), static_cast<size_t>(frames));
          ASSERT_EQ(expected[ch].size(), static_cast<size_t>(frames));
          float peak = 0.0f;
          for (const float v : expected[ch]) peak = std::max(peak, std::fabs(v));
          // -120 dB of the peak where the products are fused, else exact.
          const float tolerance = FilterFreeLanes_c::FusedProducts() ? 1e-6f * peak : 0.0f;
          for (size_t i = 0; i < got[ch].size(); ++i) {
            ASSERT_LE(std::fabs(got[ch][i] - expected[ch][i]), tolerance)
                << "filter " << n << " channel " << ch << " piece " << piece << " frame " << i;
          }
        }
        ASSERT_EQ(y.GetMorphPosition(), x.GetMorphPosition()) << "filter " << n << " piece " << piece;
        ASSERT_EQ(y.GetFrequencyCoefficient(), x.GetFrequencyCoefficient()) << "filter " << n;
        ASSERT_EQ(y.GetFeedback(), x.GetFeedback()) << "filter " << n;
        ASSERT_EQ(y.GetPanState(), x.GetPanState()) << "filter " << n;
      }
    }
  }
  FilterFreeLanes_c::UseTwoLanesOnly(false);
  FilterFreeLanes_c::UseFusedProducts(true);
}

INSTANTIATE_TEST_SUITE_P(SlopesAndVoices, FilterFreeBatchSweepTest,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values(2, 3, 4),
                                            ::testing::Values(kPiece, 37)));

// A pair that does not wait for a flush gives its output at once: the
// batch holds nothing after a pair it cannot keep, and without AVX holds
// nothing at all.
TEST(FilterFreeBatchWaitTest, PairWaitsOnlyWithTheFourLaneLoop) {
  FilterFreeRig a(kRate), b(kRate);
  for (FilterFreeRig* r : {&a, &b}) {
    r->Fill(0.5f, 0.5f, 0.0f);
    r->Start(2);
    r->out.BeginBlock(kPiece);
  }
  std::vector<float> samples(static_cast<size_t>(kPiece), 0.25f);
  WriteBus(a.in, {samples.data()}, kPiece);
  WriteBus(b.in, {samples.data()}, kPiece);
  DravoAlltypeBatch_c batch;
  FilterFreeLanes_c::UseTwoLanesOnly(true);
  ASSERT_TRUE(DravoAlltypeBatch_c::ProcessPair(a.filter, b.filter, kPiece, &batch));
  EXPECT_FALSE(batch.Waiting());
  FilterFreeLanes_c::UseTwoLanesOnly(false);
  // Fed again: with AVX it waits, and the flush renders it.
  WriteBus(a.in, {samples.data()}, kPiece);
  WriteBus(b.in, {samples.data()}, kPiece);
  a.out.BeginBlock(kPiece);
  b.out.BeginBlock(kPiece);
  ASSERT_TRUE(DravoAlltypeBatch_c::ProcessPair(a.filter, b.filter, kPiece, &batch));
  batch.Flush();
  EXPECT_FALSE(batch.Waiting());
  const auto out = ReadBus(a.out, kPiece);
  ASSERT_EQ(out[0].size(), static_cast<size_t>(kPiece));
  EXPECT_NE(out[0][kPiece - 1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Pairs, FilterFreeBatchTest,
                         ::testing::Combine(::testing::ValuesIn(kPairCases), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PairCase, bool, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "TwoLanes" : "FourLanes") +
                                  (std::get<2>(info.param) ? "SharedOutputs" : "");
                         });

}  // namespace

}  // namespace alltype_batch_test
