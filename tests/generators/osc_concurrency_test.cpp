// The analog oscillator playing on one thread while another changes the
// parameters its block reads through derived values, as a host or the
// editor does while the audio thread renders. Every block must run on one
// whole set: a waveform taken half from one setting and half from another
// leaves the wave's range, and spread copies tuned from two spread amounts
// lose their fixed detuning ratios. The thread sanitizer run reports any
// derived value written by the changing thread while a block reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "generators/OscAnalog4.h"
#include "tests/framework/block_race.h"
#include "tests/generators/generator_support.h"

namespace {

constexpr int32_t kKey = 81;  // 880 Hz: five cycles in a block of 256 at 44.1 kHz
constexpr int32_t kChanges = 4000;

class OscRaceRig : public gen_test::Rig {
 public:
  // A note plays with parameter `index` at `first`; the race moves the
  // parameter back and forth between `second` and `first`.
  OscRaceRig(int32_t index, int32_t first, int32_t second) : index_(index), values_{first, second} {
    Bind(osc);
    osc.BuildEdgeTable();
    osc.SetInt(0, OscAnalog4_c::kPulseWidth, 100);
    osc.SetInt(0, index, first);
    osc.NoteOn(0, Note_c(kKey, 100), false, false);
  }

  // Renders blocks on a thread of its own while this one makes kChanges
  // changes, as the shell's value core makes them, the last one back to
  // `first`; each block goes to `check` on the audio thread. Returns the
  // blocks rendered, the last two after the last change.
  long Race(const std::function<void(const std::vector<float>&)>& check) {
    race_test::BlockRace race([&] {
      const std::vector<float> block = Render(osc, 256);
      if (!gen_test::AllFinite(block)) notFinite.fetch_add(1);
      check(block);
    });
    for (int32_t i = 0; i < kChanges; ++i) {
      osc.SetInt(0, index_, values_[i % 2 == 0 ? 1 : 0]);
      osc.Recalculate(1, 0, index_);
      // Now and then the changes wait for a block, so the two overlap all along.
      if (i % 50 < 2) race.WaitBlocks(1);
    }
    return race.Stop();
  }

  OscAnalog4_c osc;
  std::atomic<long> notFinite{0};

 private:
  const int32_t index_;
  const int32_t values_[2];
};

// Waveform morph w and its complement 1 - w come from one setting: the first
// segment runs 1 .. w and the second -w .. -1, so the wave stays within
// -1..1 and reaches -1 in every block. A block with w from 100 % and 1 - w
// from 0 % would fall to -2; one with both from the other ends would sit at 0.
TEST(OscConcurrency, EveryBlockPlaysAWaveOfOneWaveformSetting) {
  OscRaceRig rig(OscAnalog4_c::kWaveform, 0, 100);
  std::atomic<long> outside{0};
  std::atomic<long> shallow{0};
  const long blocks = rig.Race([&](const std::vector<float>& block) {
    const auto [low, high] = std::minmax_element(block.begin(), block.end());
    if (*low < -1.0001f || *high > 1.0001f) outside.fetch_add(1);
    if (*low > -0.9f) shallow.fetch_add(1);
  });
  EXPECT_GT(blocks, kChanges / 50);
  EXPECT_EQ(rig.notFinite.load(), 0);
  EXPECT_EQ(outside.load(), 0) << "a block left the wave's range";
  EXPECT_EQ(shallow.load(), 0) << "a block never reached the bottom of the wave";
}

// The five copies' base increments follow one spread amount: copy c runs at
// its fixed factor of copy 0 for the amount the block reports.
TEST(OscConcurrency, EveryBlocksCopiesAreTunedFromOneSpreadAmount) {
  OscRaceRig rig(OscAnalog4_c::kSpread, 1000, 5000);
  std::atomic<long> mixed{0};
  std::atomic<long> amounts[2] = {0, 0};
  const long blocks = rig.Race([&](const std::vector<float>&) {
    // Read on the audio thread between its blocks, as the next block reads them.
    const float spread = rig.osc.GetSpreadAmount();
    if (spread == 10.0f || spread == 50.0f) amounts[spread == 50.0f ? 1 : 0].fetch_add(1);
    for (int32_t c = 1; c < Generator_c::kCopies; ++c) {
      const double ratio = rig.osc.GetBaseIncrement(c) / rig.osc.GetBaseIncrement(0);
      if (std::fabs(ratio - OscAnalog4_c::OscSpreadFactor(c, spread)) > 1e-9) mixed.fetch_add(1);
    }
  });
  EXPECT_GT(blocks, kChanges / 50);
  EXPECT_EQ(rig.notFinite.load(), 0);
  EXPECT_EQ(mixed.load(), 0) << "copies tuned from two spread amounts";
  EXPECT_GT(amounts[0].load(), 0);
  EXPECT_GT(amounts[1].load(), 0);
  EXPECT_FLOAT_EQ(rig.osc.GetSpreadAmount(), 10.0f) << "the last change is taken";
}

}  // namespace
