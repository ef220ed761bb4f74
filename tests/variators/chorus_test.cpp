// The chorus: depth and rate of the sweep measured from the delay of
// impulses over time, taps mirrored left and right, the output mix (wet,
// dry, stereo spread, inversion), the four taps of mode 1, lines long enough
// for the farthest tap at every rate, bounded tap speeds, the embedded LFOs
// driven through their own parameters, readiness, the pull-back and smooth
// reads across the end of the ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "tests/variators/effect_support.h"
#include "variators/Chorus1.h"

namespace {

using namespace fxtest;
using C = Chorus1_c;

// A chorus with its three LFOs registered as module rows of their own, as
// the product registers them.
struct ChorusBench {
  explicit ChorusBench(float rate = kRate) : bench(rate) {
    for (int32_t i = 0; i < C::kLfoCount; ++i) bench.rig.Add(fx.GetLfo(i), nullptr, nullptr);
    bench.Start(fx);
  }
  EffectBench bench;
  C fx;
};

TEST(ChorusParameterTest, DefinitionsKeepTheirNamesRangesAndDefaults) {
  C fx;
  ExpectParameters(fx, "VCH0", 11,
                   {{0, "Version", "", 200, 9900, 2, 200},
                    {1, "OffOn", "", 0, 1, 3, 1},
                    {2, "Chorus Time", "ms", 1, 600, 2, 200},
                    {3, "Chorus TimeSpread", "%", 0, 90, 2, 30},
                    {4, "Chorus Speed", "Hz", 20, 4000, 3, 500},
                    {5, "Chorus SpeedSpread", "%", 0, 90, 2, 30},
                    {6, "Chorus Wet", "%", 0, 100, 2, 60},
                    {7, "Chorus Mode", "", 0, 1, 0, 0},
                    {8, "Invert Signal", "", 0, 1, 3, 0},
                    {9, "Chorus Dry", "%", 0, 100, 2, 100},
                    {10, "Chorus Stereo", "%", 0, 100, 2, 100}});
}

// Mode 0, 2 ms, wet only, taps apart; the LFOs restarted at the new speed.
void Voices(C& fx, int32_t speedMilliHz) {
  Put(fx, C::kTime, 200);
  Put(fx, C::kSpeed, speedMilliHz);
  Put(fx, C::kSpeedSpread, 0);
  Put(fx, C::kTimeSpread, 0);
  Put(fx, C::kWet, 100);
  Put(fx, C::kDry, 0);
  Put(fx, C::kStereo, 100);
  fx.Resume();
}

TEST(ChorusSweepTest, ImpulseDelaysSweepByTwoThirdsOfTheTimeEachWayAtTheSpeed) {
  for (int32_t speed : {1000, 2000}) {
    ChorusBench c;
    Voices(c.fx, speed);
    constexpr int64_t kPeriod = 512;
    constexpr int64_t kCount = 3 * 44100 / kPeriod;
    c.bench.Render(kPeriod * kCount, ImpulseTrain(kPeriod));
    ASSERT_TRUE(c.bench.allFinite);
    const auto a = TrainDelays(c.bench.out[0], kPeriod, kCount - 20, true, 20);
    const auto b = TrainDelays(c.bench.out[1], kPeriod, kCount - 20, true, 20);
    const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
    const double d = 88.2;
    EXPECT_NEAR(*hi - *lo, 2.0 * 0.66666 * d, 0.03 * 2.0 * 0.66666 * d) << "depth at " << speed;
    // A tap lags its target by one tick.
    EXPECT_NEAR((*hi + *lo) * 0.5, d + 8.0, 1.5) << speed;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i] + b[i], 2.0 * d + 16.0, 2.5) << "mirrored taps, " << i;
    const auto cross = Crossings(a, (*hi + *lo) * 0.5, kPeriod);
    ASSERT_GE(cross.size(), 4u) << speed;
    const double halfPeriod = (cross.back() - cross.front()) / static_cast<double>(cross.size() - 1);
    EXPECT_NEAR(44100.0 / (2.0 * halfPeriod), speed / 1000.0, 0.02 * speed / 1000.0) << "rate";
  }
}

struct MixCase {
  const char* name;
  int32_t wet;
  int32_t stereo;
  int32_t dry;
  bool invert;
  double dryGain;
  double same;   // tap A on the left, tap B on the right
  double cross;  // tap B on the left, tap A on the right
};

void PrintTo(const MixCase& c, std::ostream* os) {
  *os << c.name;
}

class ChorusMixTest : public ::testing::TestWithParam<MixCase> {};

TEST_P(ChorusMixTest, WetDryStereoAndInversionSetTheTapGains) {
  const MixCase& m = GetParam();
  ChorusBench c;
  Voices(c.fx, 250);  // slow, so a tap passes an impulse at unit speed
  Put(c.fx, C::kWet, m.wet);
  Put(c.fx, C::kStereo, m.stereo);
  Put(c.fx, C::kDry, m.dry);
  Put(c.fx, C::kInvert, m.invert ? 1 : 0);
  // A quarter cycle in, tap A is at (1 + 2/3) x 88.2 + 8 = 155 frames, tap B at 37.
  constexpr int64_t kAt = 44100;
  c.bench.Render(kAt + 400, Impulse(kAt));
  const auto& left = c.bench.out[0];
  const auto& right = c.bench.out[1];
  EXPECT_NEAR(left[kAt], m.dryGain, 1e-5);
  EXPECT_NEAR(right[kAt], m.dryGain, 1e-5);
  EXPECT_NEAR(WindowSum(left, kAt + 100, kAt + 220), m.same, 1e-3);
  EXPECT_NEAR(WindowSum(left, kAt + 15, kAt + 90), m.cross, 1e-3);
  EXPECT_NEAR(WindowSum(right, kAt + 100, kAt + 220), m.cross, 1e-3);
  EXPECT_NEAR(WindowSum(right, kAt + 15, kAt + 90), m.same, 1e-3);
}

// k = 1 - 0.43 |w| - 0.19 |w| st scales everything; same (0.5 + st/2) w k,
// cross (0.5 - st/2) w k, dry "Dry" x k.
INSTANTIATE_TEST_SUITE_P(Gains, ChorusMixTest,
                         ::testing::Values(MixCase{"FullWetApart", 100, 100, 100, false, 0.38, 0.38, 0.0},
                                           MixCase{"InvertedWetOnly", 100, 100, 100, true, 0.38, -0.38, 0.0},
                                           MixCase{"EveryTapBothSides", 100, 0, 100, false, 0.57, 0.285, 0.285},
                                           MixCase{"DryOnly", 0, 100, 100, false, 1.0, 0.0, 0.0},
                                           MixCase{"Partial", 60, 50, 40, false, 0.274, 0.30825, 0.10275}),
                         [](const ::testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

TEST(ChorusModeTest, ModeOneAddsTapsOnTheSpreadTimes) {
  ChorusBench c;
  Voices(c.fx, 20);  // the LFOs barely move
  Put(c.fx, C::kTimeSpread, 50);
  Put(c.fx, C::kMode, 1);
  constexpr int64_t kAt = 8192;
  c.bench.Render(kAt + 400, Impulse(kAt));
  const auto& left = c.bench.out[0];
  const auto& right = c.bench.out[1];
  // D = 88.2; D1 = 1.615 D = 142.4; D2 = 0.28 D = 24.7; each one tick late.
  EXPECT_NEAR(WindowSum(left, kAt + 80, kAt + 115), 0.38, 0.01) << "tap A";
  EXPECT_NEAR(WindowSum(left, kAt + 135, kAt + 170), 0.38, 0.01) << "tap C";
  EXPECT_NEAR(WindowSum(right, kAt + 80, kAt + 115), 0.38, 0.01) << "tap B";
  EXPECT_NEAR(WindowSum(right, kAt + 20, kAt + 50), 0.38, 0.01) << "tap E";
}

struct LineCase {
  float rate;
  int32_t length;
};

class ChorusLineTest : public ::testing::TestWithParam<LineCase> {};

// The farthest tap, C at 6 ms with spread 0.9 and the full sweep, reaches
// 22.1 ms plus a tick; a read past the line would bring that echo back
// early, wrapped by the line length.
TEST_P(ChorusLineTest, TheFarthestTapStaysInsideTheLine) {
  const LineCase& l = GetParam();
  ChorusBench c(l.rate);
  EXPECT_EQ(c.fx.GetLength(), l.length);
  EXPECT_GE(c.fx.GetLength(), 0.0222 * l.rate + 2.0);
  Put(c.fx, C::kMode, 1);
  Put(c.fx, C::kTime, 600);
  Put(c.fx, C::kTimeSpread, 90);
  Put(c.fx, C::kSpeed, 4000);
  Put(c.fx, C::kSpeedSpread, 90);  // LFO 1 at 0.4 Hz: its far end after 1.9 s
  Put(c.fx, C::kWet, 100);
  Put(c.fx, C::kDry, 0);
  Put(c.fx, C::kStereo, 100);
  c.fx.Resume();
  const auto period = static_cast<int64_t>(c.fx.GetLength());
  const auto count = static_cast<int64_t>(2.0 * l.rate) / period;
  c.bench.Render(period * count, ImpulseTrain(period));
  ASSERT_TRUE(c.bench.allFinite);
  const double d = 0.006 * l.rate;
  const double farthest = 1.75 * 2.107 * d + 8.0;
  double latest = 0.0;
  for (int64_t k = 4; k < count; ++k) {
    const int64_t at = k * period;
    ASSERT_LT(WindowPeak(c.bench.out[0], at + 1, at + static_cast<int64_t>(0.3 * d)), 1e-4)
        << "no wrapped echo after impulse " << k;
    for (int64_t i = at + period - 1; i > at; --i) {
      if (std::fabs(c.bench.out[0][static_cast<size_t>(i)]) > 1e-3) {
        latest = std::max(latest, static_cast<double>(i - at));
        break;
      }
    }
  }
  EXPECT_GT(latest, 0.97 * farthest) << "the sweep reached its far end";
  EXPECT_LT(latest, farthest + 2.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChorusLineTest,
                         ::testing::Values(LineCase{22050.0f, 512}, LineCase{44100.0f, 1024}, LineCase{48000.0f, 2048},
                                           LineCase{96000.0f, 4096}, LineCase{192000.0f, 8192}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return std::to_string(static_cast<int32_t>(info.param.rate));
                         });

TEST(ChorusTapTest, AfterAClearTheTapsFollowAtBoundedSpeed) {
  ChorusBench c;
  Voices(c.fx, 20);
  Put(c.fx, C::kTime, 600);  // a target far behind the cleared taps
  c.fx.Reset();
  ASSERT_EQ(c.fx.GetWriteIndex(), 100);
  double previous = c.fx.GetTapPosition(0);
  for (int32_t block = 0; block < 40; ++block) {
    c.bench.Render(256, Silence());
    const double speed = (c.fx.GetTapPosition(0) - previous) / 256.0;
    EXPECT_GE(speed, 0.7937 - 1e-9) << block;
    EXPECT_LE(speed, 1.26 + 1e-9) << block;
    previous = c.fx.GetTapPosition(0);
  }
  EXPECT_NEAR(c.fx.GetWriteIndex() - c.fx.GetTapPosition(0), 264.6 + 8.0, 6.0) << "settled on its target";
}

// The taps read across the end of the ring many times: a smooth tone stays
// smooth there in both modes (a stale neighbour past the last entry shows
// as a step of about the tone's level once a pass).
TEST(ChorusTapTest, ReadsAcrossTheEndOfTheRingStaySmooth) {
  for (int32_t mode : {0, 1}) {
    ChorusBench c;
    Voices(c.fx, 1000);
    Put(c.fx, C::kMode, mode);
    c.bench.Render(8 * c.fx.GetLength(), vartest::Sine(220.0, 0.5));
    for (int32_t side = 0; side < 2; ++side) {
      const auto& y = c.bench.out[static_cast<size_t>(side)];
      ASSERT_GT(vartest::PeakAbs(y, 2000), 0.1f) << "mode " << mode;
      float roughest = 0.0f;
      for (size_t n = 2000; n + 1 < y.size(); ++n) roughest = std::max(roughest, std::fabs(y[n + 1] - 2.0f * y[n] + y[n - 1]));
      // A 220 Hz tone of level 1 or less bends by at most (2 pi 220 / 44100)^2 = 0.001.
      EXPECT_LT(roughest, 0.005f) << "mode " << mode << " side " << side;
    }
  }
}

TEST(ChorusLfoTest, TheChorusDrivesItsLfosThroughTheirParameters) {
  ChorusBench c;
  for (int32_t i = 0; i < C::kLfoCount; ++i) c.fx.GetLfo(i).SetInt(0, LFOSimp_c::kWaveform, LFOSimp_c::kSine);
  Put(c.fx, C::kSpeed, 500);
  Put(c.fx, C::kSpeedSpread, 30);
  c.fx.Resume();
  const int32_t expected[C::kLfoCount] = {50, 35, 65};
  for (int32_t i = 0; i < C::kLfoCount; ++i) {
    LFOSimp_c& lfo = c.fx.GetLfo(i);
    EXPECT_EQ(lfo.GetInt(0, LFOSimp_c::kFrequency), expected[i]) << i;
    EXPECT_EQ(lfo.GetInt(0, LFOSimp_c::kNoteValue), kNoteValueOff) << i;
    EXPECT_EQ(lfo.GetInt(0, LFOSimp_c::kWaveform), LFOSimp_c::kTriangle) << "a resume restarts the triangle";
  }
  Put(c.fx, C::kSpeed, 20);
  Put(c.fx, C::kSpeedSpread, 90);
  EXPECT_EQ(c.fx.GetLfo(1).GetInt(0, LFOSimp_c::kFrequency), 1) << "held to the LFO's range";
  EXPECT_FLOAT_EQ(c.fx.TailSeconds(), 0.01f);
}

TEST(ChorusReadinessTest, RunsAbove22000HzAndRefusesARateItCannotHold) {
  for (float rate : {22000.0f, 22050.0f}) {
    ChorusBench c(rate);
    EXPECT_EQ(c.fx.IsReady(), rate > 22000.0f);
    c.bench.busMark = 3.0f;
    c.bench.Render(64, Impulse(0));
    // Defaults: dry 1 x k, k = 1 - 0.6 x 0.43 - 0.6 x 0.19 = 0.628.
    EXPECT_NEAR(c.bench.out[0][0], rate > 22000.0f ? 3.628f : 3.0f, 1e-5);
  }
  ChorusBench c;
  c.fx.SetSampleRate(1e9f);
  EXPECT_FALSE(c.fx.IsReady());
  EXPECT_FLOAT_EQ(c.fx.GetSampleRate(), 44100.0f) << "the rate is not taken";
  c.bench.busMark = 3.0f;
  c.bench.Render(64, Impulse(0));
  EXPECT_FLOAT_EQ(c.bench.out[0][0], 3.0f);
  c.fx.SetSampleRate(48000.0f);
  EXPECT_TRUE(c.fx.IsReady());
  EXPECT_EQ(c.fx.GetLength(), 2048);
}

TEST(ChorusPullBackTest, TheWriteIndexIsPulledBackAndTheTapsKeepTheirDelay) {
  ChorusBench c;
  Voices(c.fx, 20);
  constexpr int64_t kPeriod = 4096;
  int32_t highest = 0;
  for (int32_t i = 0; i < 260; ++i) {
    c.bench.Render(kPeriod, ImpulseTrain(kPeriod));
    highest = std::max(highest, c.fx.GetWriteIndex());
  }
  EXPECT_LE(highest, 1000000 + 256);
  EXPECT_LT(c.fx.GetWriteIndex(), 100000) << "pulled back once";
  const auto a = TrainDelays(c.bench.out[0], kPeriod, 250, true, 10);
  for (size_t i = 1; i < a.size(); ++i) EXPECT_NEAR(a[i], a[i - 1], 0.5) << i;
}

}  // namespace
