// A slot's sample replaced, cleared and reversed on one thread while another
// thread plays it the way the samplers do: try-lock, read, leave.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "tests/waves/waveram_test_support.h"
#include "waves/WaveRAM.h"

namespace {

TEST(WaveRAMConcurrencyTest, ReplacedSampleIsOnlyReadWhenConsistent) {
  wavetest::TempDir dir;
  const std::string a = dir.File("a.wav");
  const std::string b = dir.File("b.wav");
  ASSERT_TRUE(wavetest::WriteWav16(a, {wavetest::Sine(3000, 40.0, 0.5f)}, 44100));
  ASSERT_TRUE(wavetest::WriteWav16(b, {wavetest::Sine(700, 25.0, 0.9f), wavetest::Sine(700, 30.0, 0.4f)}, 48000));

  WaveRAM_c slot;
  slot.SetupParameters(nullptr, 1);
  WaveSample_c& sample = slot.GetSample();
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> bad{0};

  std::thread audio([&] {
    while (!done.load()) {
      SampleSelection sel;
      slot.SelectSamples(0, Note_c(60, 100), sel);
      if (!sample.lock_.TryEnter()) continue;  // busy: skip this block
      const int32_t frames = sample.frameCount_;
      const float* first = sample.data1_;
      const float* second = sample.channelCount_ > 1 ? sample.data2_ : nullptr;
      if (frames > 0) {
        if (first == nullptr || (frames != 3000 && frames != 700)) ++bad;
        double sum = 0.0;
        // Past the end: the zero tail of the arrays.
        for (int32_t i = 0; i < frames + 16; ++i) sum += first[i] + (second ? second[i] : 0.0f);
        if (!std::isfinite(sum)) ++bad;
        ++reads;
      }
      sample.lock_.Leave();
      std::this_thread::yield();
    }
  });

  for (int round = 0; round < 60; ++round) {
    slot.LoadSample(0, round % 2 ? b.c_str() : a.c_str());
    slot.SetBool(0, WaveRAM_c::kReverse, round % 3 == 0);
    if (round % 5 == 0) slot.ClearSample(0);
    std::this_thread::yield();
  }
  // Let the reader see a loaded sample at least once.
  slot.LoadSample(0, a.c_str());
  for (int spin = 0; spin < 2000 && reads.load() == 0; ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
