// Zones reloaded, shared, reversed and cleared on one thread while another
// thread plays them the way the loop sampler does: select at note start,
// then try-lock each cell, read, leave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "tests/waves/waveram_test_support.h"
#include "waves/WaveRAM2.h"

namespace {

using Z = WaveRAM2_c;

TEST(WaveRAM2ConcurrencyTest, ReloadedZonesAreOnlyReadWhenConsistent) {
  wavetest::TempDir dir;
  wavetest::ScriptedSink sink;
  const std::string a = dir.File("a.wav");
  const std::string b = dir.File("b.wav");
  ASSERT_TRUE(wavetest::WriteWav16(a, {wavetest::Sine(3000, 40.0, 0.5f)}, 44100));
  ASSERT_TRUE(wavetest::WriteWav16(b, {wavetest::Sine(700, 25.0, 0.9f), wavetest::Sine(700, 30.0, 0.4f)}, 48000));

  WaveRAM2_c part;
  part.SetupParameters(nullptr, 1);
  part.SetSampleRate(44100.0f);
  // Zones 0..3 cover the key; 2 and 3 alternate with 1.
  part.SetInt(0, Z::ZoneParam(2, Z::kAlterne), 1);
  part.SetInt(0, Z::ZoneParam(3, Z::kAlterne), 1);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> bad{0};

  std::thread audio([&] {
    while (!done.load()) {
      SampleSelection sel;
      ZoneGains gains;
      part.SelectZones(0, Note_c(60, 100), sel, gains);
      for (WaveSample_c* zone : sel.cells) {
        if (zone == nullptr) break;
        if (!zone->lock_.TryEnter()) continue;  // busy: skip it this block
        const int32_t frames = zone->frameCount_;
        const float* first = zone->data1_;
        const float* second = zone->channelCount_ > 1 ? zone->data2_ : nullptr;
        if (frames > 0) {
          if (first == nullptr || (frames != 3000 && frames != 700)) ++bad;
          double sum = 0.0;
          // Past the end: the zero tail of the arrays.
          for (int32_t i = 0; i < frames + 16; ++i) sum += first[i] + (second ? second[i] : 0.0f);
          if (!std::isfinite(sum)) ++bad;
          ++reads;
        }
        zone->lock_.Leave();
      }
      std::this_thread::yield();
    }
  });

  for (int round = 0; round < 40; ++round) {
    const std::string& path = round % 2 ? b : a;
    for (int z = 0; z < 4; ++z) part.SetText(0, Z::ZoneParam(z, Z::kFilename), path.c_str());
    part.SetInt(0, Z::ZoneParam(round % 4, Z::kReverse), round % 3 == 0);
    if (round % 5 == 0) part.SetText(0, Z::ZoneParam(0, Z::kFilename), "");
    std::this_thread::yield();
  }
  for (int z = 0; z < 4; ++z) part.SetText(0, Z::ZoneParam(z, Z::kFilename), a.c_str());
  for (int spin = 0; spin < 2000 && reads.load() == 0; ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
