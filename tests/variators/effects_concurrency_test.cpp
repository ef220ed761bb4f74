// Sample-rate changes, deactivations and activations from another thread
// while an effect plays: the effect's lines are freed or replaced only while
// no block runs in it, so the audio thread never reads freed or half-built
// lines (the thread and address sanitizers watch), every block stays finite,
// and the output resumes afterwards. The threads are ordered by counting
// blocks, never by sleeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "tests/variators/effect_support.h"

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

INSTANTIATE_TEST_SUITE_P(Effects, PlaybackChangeTest, ::testing::Range<size_t>(0, EffectKinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(EffectKinds()[info.param].name);
                         });

}  // namespace
