// A voice's two band-pass or two high-pass paths rendered with their chains
// in one loop (FilterMoogSI_c::ProcessMonoPair) against each filter rendered
// alone.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/variators/moog_rig.h"
#include "tests/variators/variator_support.h"
#include "variators/FilterMoogSI.h"

namespace {

using namespace moogtest;

// Keeps two rigs per filter index, rendering the paired ones through one ProcessMonoPair call and
// the alone ones each through Process, with identical inputs and streams every piece, so any
// differing output bit fails the test.
template <class Filter>
void ExpectPairAsAlone(int32_t response) {
  // Odd pieces among the whole ones, up to the longest a call renders.
  const int32_t kFrames[] = {64, 1, 7, 13, 256, 3, 64, 255, 16, 9, 33, 64, 5, 128, 64, 17};
  // Each rig is held by pointer, so growing a vector never moves a rig.
  std::vector<std::unique_ptr<MoogRigOf<Filter>>> paired, alone;
  for (int32_t n = 0; n < 2; ++n) {
    // Index n gets one paired and one alone rig, started with the same response.
    for (auto* list : {&paired, &alone}) {
      list->push_back(std::make_unique<MoogRigOf<Filter>>(kRate));
      list->back()->Start(response);
    }
  }
  for (int32_t piece = 0; piece < static_cast<int32_t>(std::size(kFrames)); ++piece) {
    const int32_t frames = kFrames[piece];
    SCOPED_TRACE("piece " + std::to_string(piece) + " of " + std::to_string(frames) + " frames");
    for (int32_t n = 0; n < 2; ++n) {
      const std::vector<float> x = BrokenSine(n, piece, frames);
      for (auto* list : {&paired, &alone}) {
        MoogRigOf<Filter>& rig = *(*list)[static_cast<size_t>(n)];
        // Cutoffs that move every step, each filter its own way.
        for (int32_t i = 0; i < kStreamValues; ++i) {
          // Each filter's cutoff follows its own phase, kept within 0.05 to 0.95: at piece 0, step
          // 0 it is 0.5 for filter 0 and about 0.5 + 0.45 x 0.841 = 0.879 for filter 1.
          rig.cutoff[i] = static_cast<float>(0.5 + 0.45 * std::sin(0.3 * (piece * 8 + i) + n));
          rig.resonance[i] = n == 0 ? 0.7f : 0.95f;
          rig.pan[i] = n == 0 ? -0.4f : 0.6f;
        }
        // The same mono piece goes into both rigs of index n, and each output bus is opened for
        // the piece before rendering.
        WriteBus(rig.in, {x.data()}, frames);
        rig.out.BeginBlock(frames);
      }
    }
    // Both filters must accept the pair for either response; a refusal stops this piece's
    // comparison at once.
    ASSERT_TRUE(FilterMoogSI_c::ProcessMonoPair(paired[0]->filter, paired[1]->filter, frames));
    alone[0]->filter.Process(frames);
    alone[1]->filter.Process(frames);
    for (size_t n = 0; n < 2; ++n) {
      const auto p = ReadBus(paired[n]->out, frames), a = ReadBus(alone[n]->out, frames);
      if (piece == 0) {
        // On the first piece the lone output must carry signal, or two silent outputs would match
        // trivially.
        ASSERT_GT(PeakAbs(a[0]), 0.0f);
      }
      for (size_t ch : {0u, 1u}) {
        for (int32_t i = 0; i < frames; ++i) {
          const size_t at = static_cast<size_t>(i);
          // Comparing bit patterns also separates +0 from -0, which a float equality would let
          // pass.
          ASSERT_EQ(std::bit_cast<uint32_t>(p[ch][at]), std::bit_cast<uint32_t>(a[ch][at]))
              << "filter " << n << " channel " << ch << " frame " << i << ": " << p[ch][at] << " alone "
              << a[ch][at];
        }
      }
    }
  }
}

TEST(MoogMonoPairTest, APairSoundsAsEachFilterAloneBitForBit) {
  for (const int32_t response : {FilterMoogSI_c::kBp24, FilterMoogSI_c::kHp12}) {
    SCOPED_TRACE(response == FilterMoogSI_c::kBp24 ? "band-pass adding" : "high-pass adding");
    ExpectPairAsAlone<FilterMoogSI_c>(response);
  }
}

// The same check with StoringMoog rigs in place of FilterMoogSI_c.
TEST(MoogMonoPairTest, AStoringPairSoundsAsEachFilterAloneBitForBit) {
  for (const int32_t response : {FilterMoogSI_c::kBp24, FilterMoogSI_c::kHp12}) {
    SCOPED_TRACE(response == FilterMoogSI_c::kBp24 ? "band-pass storing" : "high-pass storing");
    ExpectPairAsAlone<StoringMoog>(response);
  }
}

// A pair that is not two band-passes or two high-passes on mono input into
// buses of their own is refused and nothing is written.
TEST(MoogMonoPairTest, OtherPairsAreRefusedUntouched) {
  using F = FilterMoogSI_c;
  // stereoB writes two channels into the second filter's input; bReadsA points the second filter's
  // bus A at the first filter's output.
  const struct {
    const char* name;
    int32_t a, b;
    bool stereoB;
    bool bReadsA;
    bool pairs;
  } kCases[] = {
      {"BothBandPass", F::kBp24, F::kBp24, false, false, true},
      {"BothHighPass", F::kHp12, F::kHp12, false, false, true},
      {"BothLowPass", F::kLp24, F::kLp24, false, false, false},
      {"LowPassFirst", F::kLp24, F::kBp24, false, false, false},
      {"BandPassThenHighPass", F::kBp24, F::kHp12, false, false, false},
      {"StereoInputOnSecond", F::kBp24, F::kBp24, true, false, false},
      {"SecondReadsFirstsOutput", F::kBp24, F::kBp24, false, true, false},
  };
  constexpr int32_t kFrames = 24;
  const std::vector<float> x = BrokenSine(0, 0, kFrames);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MoogRig a(kRate), b(kRate);
    a.Start(c.a);
    b.Start(c.b);
    // The second filter then reads the first's output bus instead of its own input.
    if (c.bReadsA) b.filter.SetBusA(&a.out);
    WriteBus(a.in, {x.data()}, kFrames);
    if (c.stereoB)
      WriteBus(b.in, {x.data(), x.data()}, kFrames);
    else
      WriteBus(b.in, {x.data()}, kFrames);
    a.out.BeginBlock(kFrames);
    b.out.BeginBlock(kFrames);
    // Acceptance must match the case's pairs flag exactly.
    ASSERT_EQ(F::ProcessMonoPair(a.filter, b.filter, kFrames), c.pairs);
    for (MoogRig* r : {&a, &b}) {
      // On a refusal both outputs must stay at or below 1e-3, since nothing was written; on
      // acceptance both must rise above it.
      const auto out = ReadBus(r->out, kFrames);
      // A bus nobody wrote holds the silence's tiny offset.
      ASSERT_EQ(PeakAbs(out[0]) > 1e-3f, c.pairs) << PeakAbs(out[0]);
    }
  }
}

}  // namespace
