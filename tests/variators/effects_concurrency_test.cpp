// Sample-rate changes, deactivations and activations from another thread
// while an effect plays: the effect's lines are freed or replaced only while
// no block runs in it, so the audio thread never reads freed or half-built
// lines (the thread and address sanitizers watch), every block stays finite,
// and the output resumes afterwards. Parameter changes from another thread
// while it plays: the values a block derives from them are written by the
// audio thread alone, at the block's start, so every block runs on one
// whole set. The threads are ordered by counting blocks, never by sleeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>

#include "tests/framework/block_race.h"
#include "tests/variators/effect_support.h"
#include "variators/Delay2.h"

namespace {

using namespace fxtest;

class PlaybackChangeTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    fx_ = Kind().plain();
    StartAny(bench_, *fx_);
    Kind().audible(*fx_);
  }

  const EffectKind& Kind() const { return EffectKinds()[GetParam()]; }

  // Blocks of noise on a thread of their own, as the host's audio thread.
  void Play() {
    audio_ = std::thread([this] {
      while (!stop_.load()) {
        bench_.Clear();
        bench_.Render(256, Noise(0.5f, true));
        if (!bench_.allFinite) finite_.store(false);
        blocks_.fetch_add(1);
      }
    });
  }
  void WaitBlocks(int64_t n) {
    const int64_t target = blocks_.load() + n;
    while (blocks_.load() < target) std::this_thread::yield();
  }
  void Stop() {
    WaitBlocks(3);
    stop_.store(true);
    audio_.join();
    EXPECT_TRUE(finite_.load());
  }

  // The effect still shapes its input: the output differs clearly from
  // the input somewhere.
  void ExpectItShapesItsInput() {
    bench_.Clear();
    const Input noise = Noise(0.5f, true);
    bench_.Render(8820, noise);
    EXPECT_TRUE(bench_.allFinite);
    double change = 0.0;
    for (int64_t i = 0; i < bench_.Frames(); ++i) {
      float l = 0.0f, r = 0.0f;
      noise(i, &l, &r);
      change = std::max({change, std::fabs(static_cast<double>(bench_.out[0][static_cast<size_t>(i)] - l)),
                         std::fabs(static_cast<double>(bench_.out[1][static_cast<size_t>(i)] - r))});
    }
    EXPECT_GT(change, 0.05) << Kind().name;
  }

  EffectBench bench_;
  std::unique_ptr<VariatorInst_c> fx_;

 private:
  std::thread audio_;
  std::atomic<int64_t> blocks_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> finite_{true};
};

TEST_P(PlaybackChangeTest, OutputResumesAfterRateChangesDuringPlayback) {
  Play();
  for (float rate : {48000.0f, 96000.0f, 22050.0f, 192000.0f, 88200.0f, 44100.0f}) {
    WaitBlocks(3);
    fx_->SetSampleRate(rate);
  }
  Stop();
  EXPECT_FLOAT_EQ(fx_->GetSampleRate(), 44100.0f);
  EXPECT_TRUE(fx_->IsReady());
  ExpectItShapesItsInput();
}

// Deactivation frees the lines of most effects and activation brings them
// back: the one must wait for the block in flight before freeing, the other
// must not let a block see the part active before its lines are there.
TEST_P(PlaybackChangeTest, OutputResumesAfterDeactivationsDuringPlayback) {
  Play();
  for (int32_t round = 0; round < 4; ++round) {
    WaitBlocks(2);
    fx_->Deactivate();
    WaitBlocks(2);
    fx_->Activate();
  }
  Stop();
  EXPECT_TRUE(fx_->IsActive());
  EXPECT_TRUE(fx_->IsReady());
  fx_->Resume();
  ExpectItShapesItsInput();
}

// Any parameter to any value, as a host's automation or the editor moves
// them, while the effect plays.
TEST_P(PlaybackChangeTest, ParameterChangesFromAnotherThreadWhilePlaying) {
  // The gate's patterns are texts, taken on the changing thread.
  if (std::string(Kind().name) == "Gate") GTEST_SKIP() << "the gate keeps its patterns on the parameter side";
  Play();
  std::mt19937 random(static_cast<uint32_t>(GetParam() + 1));
  const int32_t count = fx_->GetParaSet()->GetCount();
  for (int32_t change = 0; change < 3000; ++change) {
    const auto i = static_cast<int32_t>(1 + random() % static_cast<uint32_t>(count - 1));
    const Parameter_c* p = fx_->GetParameter(0, i);
    const int32_t span = p->GetMax() - p->GetMin() + 1;
    Put(*fx_, i, p->GetMin() + static_cast<int32_t>(random() % static_cast<uint32_t>(span)));
    if (change % 100 == 0) WaitBlocks(1);
  }
  Stop();
}

INSTANTIATE_TEST_SUITE_P(Effects, PlaybackChangeTest, ::testing::Range<size_t>(0, EffectKinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(EffectKinds()[info.param].name);
                         });

// The delay's loop filter comes from one parameter as three values (on,
// low-pass or high-pass, coefficient); the time and the feedback from their
// own. Read on the audio thread after every block, each group holds the
// values of one setting: -1.00 is the darkest low-pass (0.04 at 44.1 kHz),
// +1.00 the strongest high-pass (0.125).
TEST(DelayConcurrency, EveryBlockRunsOnOneSettingOfEachGroup) {
  EffectBench bench;
  Delay2_c fx;
  StartAny(bench, fx);
  Put(fx, Delay2_c::kWet, 100);
  Put(fx, Delay2_c::kFilter, -100);
  std::atomic<long> mixed{0};
  std::atomic<long> lowPassBlocks{0};
  race_test::BlockRace race([&] {
    bench.Clear();
    bench.Render(256, Noise(0.5f, true));
    const bool low = fx.IsLowPass();
    const float c = fx.GetFilterCoefficient();
    const bool filterWhole = fx.IsFiltered() && std::fabs(c - (low ? 0.04f : 0.125f)) < 1e-6f;
    const float d = fx.GetDelaySamples();
    const float feedback = fx.GetFeedback();
    const bool timeWhole = std::fabs(d - 4410.0f) < 0.01f || std::fabs(d - 13230.0f) < 0.01f;
    const bool feedbackWhole = std::fabs(feedback - 0.2f) < 1e-6f || std::fabs(feedback - 0.45f) < 1e-6f;
    if (!filterWhole || !timeWhole || !feedbackWhole || !bench.allFinite) mixed.fetch_add(1);
    if (low) lowPassBlocks.fetch_add(1);
  });
  for (int32_t change = 0; change < 3000; ++change) {
    const bool second = change % 2 == 0;
    Put(fx, Delay2_c::kFilter, second ? 100 : -100);
    Put(fx, Delay2_c::kTime, second ? 3000 : 1000);
    Put(fx, Delay2_c::kFeed, second ? 90 : 40);
    if (change % 50 < 2) race.WaitBlocks(1);
  }
  const long blocks = race.Stop();
  EXPECT_EQ(mixed.load(), 0) << "of " << blocks << " blocks";
  EXPECT_GT(lowPassBlocks.load(), 0);
  EXPECT_LT(lowPassBlocks.load(), blocks);
  EXPECT_TRUE(fx.IsLowPass()) << "the last change is taken";
  EXPECT_NEAR(fx.GetDelaySamples(), 4410.0f, 0.01f);
}

}  // namespace
