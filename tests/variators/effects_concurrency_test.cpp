// Sample-rate changes from another thread while an effect plays: the
// effect's lines are replaced only while no block runs in it, so the audio
// thread never reads freed or half-built lines (the thread and address
// sanitizers watch), every block stays finite, and the output resumes at
// the new rate. The threads are ordered by counting blocks, never by sleeps.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/variators/effect_support.h"

namespace {

using namespace fxtest;

class RateChangeTest : public ::testing::TestWithParam<size_t> {};

TEST_P(RateChangeTest, OutputResumesAfterRateChangesDuringPlayback) {
  const EffectKind& kind = EffectKinds()[GetParam()];
  EffectBench bench;
  auto fx = kind.plain();
  StartAny(bench, *fx);
  kind.audible(*fx);

  std::atomic<int64_t> blocks{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    while (!stop.load()) {
      bench.Clear();
      bench.Render(256, Noise(0.5f, true));
      if (!bench.allFinite) finite.store(false);
      blocks.fetch_add(1);
    }
  });
  const auto waitBlocks = [&](int64_t n) {
    const int64_t target = blocks.load() + n;
    while (blocks.load() < target) std::this_thread::yield();
  };
  for (float rate : {48000.0f, 96000.0f, 22050.0f, 192000.0f, 88200.0f, 44100.0f}) {
    waitBlocks(3);
    fx->SetSampleRate(rate);
  }
  waitBlocks(3);
  stop.store(true);
  audio.join();
  EXPECT_TRUE(finite.load());
  EXPECT_FLOAT_EQ(fx->GetSampleRate(), 44100.0f);
  EXPECT_TRUE(fx->IsReady());

  // The effect still shapes its input at the new rate: an impulse comes
  // back as something other than itself.
  bench.Clear();
  bench.Render(8820, Impulse(0));
  EXPECT_TRUE(bench.allFinite);
  EXPECT_GT(WindowPeak(bench.out[0], 1, 8820) + WindowPeak(bench.out[1], 1, 8820), 0.05) << kind.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, RateChangeTest, ::testing::Range<size_t>(0, EffectKinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(EffectKinds()[info.param].name);
                         });

}  // namespace
