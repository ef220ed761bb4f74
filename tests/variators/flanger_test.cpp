// The flanger: depth, rate and phase of the sweep measured from the delay of
// impulses over time, inverted wet and feedback, the pan modulation, the
// dry-only default, the tick lanes against the frame loop, lines that follow
// the rate (both or neither) and hold the longest sweep at every rate, the
// write index stepping back, and the tail.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "tests/variators/effect_support.h"
#include "variators/Flanger2.h"

namespace {

using namespace fxtest;
using F = Flanger2_c;

TEST(FlangerParameterTest, DefinitionsKeepTheirNamesRangesAndDefaults) {
  F fx;
  ExpectParameters(fx, "VFL1", 12,
                   {{0, "Version", "", 200, 9900, 2, 200},
                    {1, "OffOn", "", 0, 1, 3, 1},
                    {2, "Wet", "%", 0, 100, 2, 0},
                    {3, "InvertFeedback", "", 0, 1, 3, 0},
                    {4, "Time", "msec", 1, 8500, 2, 200},
                    {5, "Feed", "%", 0, 999, 3, 100},
                    {6, "InvertFeedback", "", 0, 1, 3, 0},
                    {7, "Phase", "deg", 0, 180, 0, 5},
                    {8, "ModRate", "Hz", 1, 5000, 3, 400},
                    {9, "Frequency", "Notes", -13, 26, 5, 7},
                    {10, "Time Depth", "", 0, 999, 3, 250},
                    {11, "Pan Depth", "", 0, 999, 3, 0}});
  char text[16] = {};
  fx.GetParameter(0, F::kRateNote)->GetEntryTextOfValue(text, sizeof text);
  EXPECT_STREQ(text, " 1/4 ");
}

// 2 ms, wet only, no feedback, no pan, free rate.
void Sweep(F& fx, int32_t depth, int32_t phase, int32_t rateMilliHz, SyncNoteValue note = kNoteValueOff) {
  Put(fx, F::kTime, 200);
  Put(fx, F::kTimeDepth, depth);
  Put(fx, F::kPhase, phase);
  Put(fx, F::kModRate, rateMilliHz);
  Put(fx, F::kRateNote, note);
  Put(fx, F::kFeed, 0);
  Put(fx, F::kWet, 100);
  Put(fx, F::kPanDepth, 0);
}

struct SweepCase {
  const char* name;
  int32_t phase;
  int32_t rateMilliHz;
  SyncNoteValue note;
  double hz;
  bool opposite;  // right sweeps against left
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.name;
}

class FlangerSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FlangerSweepTest, ImpulseDelaysSweepByTheDepthAtTheRate) {
  const SweepCase& c = GetParam();
  EffectBench bench;
  F fx;
  bench.Start(fx);
  Sweep(fx, 500, c.phase, c.rateMilliHz, c.note);
  constexpr int64_t kPeriod = 512;
  constexpr int64_t kCount = 2 * 44100 / kPeriod;
  bench.Render(kPeriod * kCount, ImpulseTrain(kPeriod));
  ASSERT_TRUE(bench.allFinite);
  const auto left = TrainDelays(bench.out[0], kPeriod, kCount - 2, true, 2);
  const auto right = TrainDelays(bench.out[1], kPeriod, kCount - 2, true, 2);
  const auto [lo, hi] = std::minmax_element(left.begin(), left.end());
  const double d = 88.2;
  EXPECT_NEAR(*hi - *lo, 2.0 * 0.5 * d, 0.03 * d) << "depth";
  EXPECT_NEAR((*hi + *lo) * 0.5, d + 8.0, 1.0) << "a tap reaches its target a tick late";
  for (size_t i = 0; i < left.size(); ++i) {
    if (c.opposite)
      EXPECT_NEAR(left[i] + right[i], 2.0 * d + 16.0, 1.5) << i;
    else
      EXPECT_NEAR(left[i], right[i], 0.05) << i;
  }
  const auto cross = Crossings(left, (*hi + *lo) * 0.5, kPeriod);
  ASSERT_GE(cross.size(), 3u);
  const double halfPeriod = (cross.back() - cross.front()) / static_cast<double>(cross.size() - 1);
  EXPECT_NEAR(44100.0 / (2.0 * halfPeriod), c.hz, 0.02 * c.hz) << "rate";
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FlangerSweepTest,
                         ::testing::Values(SweepCase{"Together2Hz", 0, 2000, kNoteValueOff, 2.0, false},
                                           SweepCase{"Opposite2Hz", 180, 2000, kNoteValueOff, 2.0, true},
                                           SweepCase{"OppositeSlow", 180, 1500, kNoteValueOff, 1.5, true},
                                           SweepCase{"EighthsAt120", 0, 1, 10, 4.0, false}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

struct InvertCase {
  const char* name;
  bool invertWet;
  bool invertFeedback;
  double firstEcho;  // per unit input
  double secondOverFirst;
};

TEST(FlangerInvertTest, TheFirstSwitchInvertsTheWetSignalTheSecondTheFeedback) {
  for (const InvertCase& c :
       {InvertCase{"Plain", false, false, 1.0, 0.5 * 0.975}, InvertCase{"FeedbackInverted", false, true, 1.0, -0.5},
        InvertCase{"WetInverted", true, false, -1.0, 0.5 * 0.975}}) {
    EffectBench bench;
    F fx;
    bench.Start(fx);
    Sweep(fx, 0, 0, 400);
    Put(fx, F::kTime, 100);  // 44.1 frames, heard 52.1 frames late
    Put(fx, F::kFeed, 500);
    Put(fx, F::kInvertWet, c.invertWet ? 1 : 0);
    Put(fx, F::kInvertFeedback, c.invertFeedback ? 1 : 0);
    constexpr int64_t kAt = 1024;
    bench.Render(kAt + 200, Impulse(kAt, 0.5f, 0.5f));
    const auto& y = bench.out[0];
    EXPECT_NEAR(y[kAt], 0.5, 1e-5) << c.name << ": the dry signal is never inverted";
    const double first = WindowSum(y, kAt + 49, kAt + 56);
    const double second = WindowSum(y, kAt + 100, kAt + 108);
    EXPECT_NEAR(first, 0.5 * c.firstEcho, 1e-4) << c.name;
    EXPECT_NEAR(second / first, c.secondOverFirst, 1e-3) << c.name;
  }
}

TEST(FlangerPanTest, TheLeftTriangleMovesTheWetSignalBetweenTheSides) {
  EffectBench bench;
  F fx;
  bench.Start(fx);
  Sweep(fx, 0, 0, 1000);
  Put(fx, F::kPanDepth, 999);
  constexpr int64_t kPeriod = 512;
  constexpr int64_t kCount = 44100 / kPeriod;
  bench.Render(kPeriod * kCount, ImpulseTrain(kPeriod));
  double lowest = 2.0;
  double highest = 0.0;
  for (int64_t k = 1; k < kCount; ++k) {
    const int64_t at = k * kPeriod;
    const double l = WindowSum(bench.out[0], at + 1, at + 200);
    const double r = WindowSum(bench.out[1], at + 1, at + 200);
    EXPECT_NEAR(l + r, 2.0, 0.02) << k;
    lowest = std::min(lowest, l);
    highest = std::max(highest, l);
  }
  EXPECT_LT(lowest, 0.1);
  EXPECT_GT(highest, 1.9);
}

TEST(FlangerDefaultTest, WithTheDefaultWetOfZeroOnlyTheDrySignalPasses) {
  EffectBench bench;
  F fx;
  bench.Start(fx);
  bench.Render(4096, Noise(0.5f, true));
  std::vector<float> l(4096), r(4096);
  const Input noise = Noise(0.5f, true);
  for (int64_t i = 0; i < 4096; ++i) noise(i, &l[static_cast<size_t>(i)], &r[static_cast<size_t>(i)]);
  for (size_t i = 0; i < 4096; ++i) {
    ASSERT_NEAR(bench.out[0][i], l[i], 1e-6) << i;
    ASSERT_NEAR(bench.out[1][i], r[i], 1e-6) << i;
  }
}

TEST(FlangerLineTest, LinesFollowTheRateWhileActive) {
  struct Case {
    float rate;
    int32_t length;
  };
  for (const Case& c : {Case{11000.0f, 0}, Case{11025.0f, 2048}, Case{22050.0f, 4096}, Case{44100.0f, 8192},
                        Case{96000.0f, 16384}, Case{192000.0f, 32768}}) {
    EffectBench bench(c.rate);
    F fx;
    bench.Start(fx);
    EXPECT_EQ(fx.GetLength(), c.length) << c.rate;
    EXPECT_EQ(fx.IsReady(), c.length > 0) << c.rate;
  }
  EffectBench bench;
  F fx;
  bench.Start(fx);
  fx.SetSampleRate(96000.0f);
  EXPECT_EQ(fx.GetLength(), 16384);
  fx.Deactivate();
  EXPECT_EQ(fx.GetLength(), 0);
  EXPECT_FALSE(fx.IsReady());
}

// The longest sweep, 85 ms x (1 + 0.999), measured frame by frame from a ramp
// input (a linear read of a ramp gives back exactly the delay it read at). It
// must reach its far end, a tick behind the target, and never jump: a tap
// reading past the line would wrap onto newer data and its delay would drop
// by the line length. At 24083 Hz twice the longest time alone fills 4096
// frames exactly, so a line of that length would be overrun by the tap's lag.
class FlangerReachTest : public ::testing::TestWithParam<float> {};

TEST_P(FlangerReachTest, TheLongestSweepReachesItsFarEndInsideTheLine) {
  const float rate = GetParam();
  EffectBench bench(rate);
  F fx;
  bench.Start(fx);
  Sweep(fx, 999, 180, 1000);  // 1 Hz, the sides in opposite directions
  Put(fx, F::kTime, 8500);
  fx.Resume();
  const int64_t settle = fx.GetLength();
  const int64_t frames = settle + static_cast<int64_t>(1.1 * rate);
  const double slope = 1.0 / static_cast<double>(frames);  // the ramp stays inside -1..1
  bench.Render(frames, [slope](int64_t n, float* l, float* r) { *l = *r = static_cast<float>(n * slope); });
  ASSERT_TRUE(bench.allFinite);
  const double d = 0.085 * rate;
  const double farthest = 1.999 * d + 8.0;
  for (size_t side = 0; side < 2; ++side) {
    double latest = 0.0;
    double previous = -1.0;
    for (int64_t t = settle; t < frames; ++t) {
      const double dry = static_cast<float>(t * slope);
      const double delay = static_cast<double>(t) - (bench.out[side][static_cast<size_t>(t)] - dry) / slope;
      if (previous >= 0.0) {
        ASSERT_NEAR(delay, previous, 2.0) << "side " << side << " frame " << t;
      }
      previous = delay;
      latest = std::max(latest, delay);
    }
    // The triangle is sampled once a tick: its top may be missed by one step.
    EXPECT_GT(latest, farthest - 3.5) << "side " << side;
    EXPECT_LT(latest, farthest + 0.5) << "side " << side;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FlangerReachTest, ::testing::Values(22050.0f, 24083.0f, 44100.0f, 96000.0f, 192000.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return std::to_string(static_cast<int32_t>(info.param));
                         });

// Fails every second allocation: the second line of a pair.
int32_t allocations = 0;
float* FailSecond(int32_t frames) {
  return ++allocations % 2 == 0 ? nullptr : Part_c::AllocBuffer(frames);
}

class FlangerProbe : public Flanger2_c {
 public:
  void SetAllocator(DelayLines<2>::Allocator allocate) { lines_.SetAllocator(allocate); }
};

TEST(FlangerLineTest, AFailedReallocationKeepsBothPreviousLines) {
  EffectBench bench;
  FlangerProbe fx;
  bench.Start(fx);
  Sweep(fx, 0, 0, 400);
  Put(fx, F::kFeed, 500);
  fx.SetAllocator(&FailSecond);
  fx.SetSampleRate(96000.0f);
  EXPECT_EQ(fx.GetLength(), 8192) << "neither line replaced";
  EXPECT_TRUE(fx.IsReady());
  bench.Render(2048, ImpulseTrain(512));
  EXPECT_TRUE(bench.allFinite);
  EXPECT_GT(vartest::PeakAbs(bench.out[0], 1, 512), 0.5) << "still flanging on both sides";
  EXPECT_GT(vartest::PeakAbs(bench.out[1], 1, 512), 0.5);
  fx.SetAllocator(nullptr);
  fx.SetSampleRate(96000.0f);
  EXPECT_EQ(fx.GetLength(), 16384);
}

// After a resume the write index restarts at L/2 with the taps at 0, so a
// long sweep puts them below zero, reading what the lines held before. A read
// there must lie between its two neighbours: with lines of alternating
// +-0.5 no wet sample may pass 0.5 (a truncated negative position would
// extrapolate up to 1.5).
TEST(FlangerResumeTest, TapsBelowZeroReadBetweenTheirNeighbours) {
  EffectBench bench;
  F fx;
  bench.Start(fx);
  Sweep(fx, 999, 0, 5000);  // 5 Hz
  Put(fx, F::kTime, 8500);  // 85 ms: 3748.5 frames
  const Input alternating = [](int64_t n, float* l, float* r) { *l = *r = (n % 2 == 0) ? 0.5f : -0.5f; };
  bench.Render(13232, alternating);  // 1.5 cycles: the triangle at its top, every entry written
  fx.Resume();
  ASSERT_LT(fx.GetLeftReadPosition(), 1.0);
  bench.Clear();
  bool belowZero = false;
  for (int32_t block = 0; block < 12; ++block) {
    bench.Render(250, alternating);
    belowZero = belowZero || fx.GetLeftReadPosition() < -100.0;
  }
  EXPECT_TRUE(belowZero) << "the taps went below zero";
  for (int64_t n = 0; n < 3000; ++n) {
    const float dry = (n % 2 == 0) ? 0.5f : -0.5f;
    ASSERT_LE(std::fabs(bench.out[0][static_cast<size_t>(n)] - dry), 0.5f + 1e-5f) << n;
    ASSERT_LE(std::fabs(bench.out[1][static_cast<size_t>(n)] - dry), 0.5f + 1e-5f) << n;
  }
}

TEST(FlangerPullBackTest, TheWriteIndexStepsBackByWholeLinesAndTheDelayHolds) {
  EffectBench bench(22050.0f);  // L = 4096: 16 L after 3 s
  F fx;
  bench.Start(fx);
  Sweep(fx, 0, 0, 400);
  ASSERT_EQ(fx.GetLength(), 4096);
  constexpr int64_t kPeriod = 4096;
  int32_t highest = 0;
  for (int32_t i = 0; i < 40; ++i) {
    bench.Render(kPeriod, ImpulseTrain(kPeriod));
    highest = std::max(highest, fx.GetWriteIndex());
  }
  EXPECT_LE(highest, 16 * 4096 + 256);
  const auto delays = TrainDelays(bench.out[0], kPeriod, 38, true, 1);
  for (size_t i = 0; i < delays.size(); ++i) EXPECT_NEAR(delays[i], 44.1 + 8.0, 0.05) << i;
}

// Whole ticks read in lanes must give what the frame loop gives, to the bit:
// a moving sweep, pieces that cut ticks short, feedback at both ends, times
// so short that the taps read within a frame of the entries a tick writes,
// inputs past the clamp and not numbers, and a resume that sends the taps
// below zero.
TEST(FlangerLanesTest, LanesMatchTheFrameLoopSampleForSample) {
  struct Case {
    const char* name;
    float rate;
    int32_t time;  // hundredths of a ms
    int32_t depth;
    int32_t rateMilliHz;
    int32_t feed;
    bool invertFeedback;
    int32_t phase;
  };
  const Input wild = [noise = Noise(0.9f, true)](int64_t n, float* l, float* r) {
    noise(n, l, r);
    if (n % 97 == 0) *l = std::numeric_limits<float>::quiet_NaN();
    if (n % 101 == 0) *r = std::numeric_limits<float>::infinity();
    if (n % 89 == 0) *l = -1e30f;
  };
  for (const Case& c : {Case{"LongSweepTopFeedback", 44100.0f, 8500, 999, 5000, 999, false, 180},
                        Case{"InvertedFullFeedback", 44100.0f, 300, 700, 1700, 999, true, 90},
                        Case{"ShortestTime", 44100.0f, 1, 999, 3000, 800, false, 45},
                        Case{"NearTheWrite", 44100.0f, 20, 999, 2500, 500, true, 0},
                        Case{"SmallLinesNoFeedback", 11025.0f, 4000, 999, 4000, 0, false, 180}}) {
    EffectBench lanes(c.rate);
    EffectBench frames(c.rate);
    F a;
    F b;
    b.UseLanes(false);
    for (auto [bench, fx] : {std::pair{&lanes, &a}, std::pair{&frames, &b}}) {
      bench->Start(*fx);
      Sweep(*fx, c.depth, c.phase, c.rateMilliHz);
      Put(*fx, F::kTime, c.time);
      Put(*fx, F::kFeed, c.feed);
      Put(*fx, F::kInvertFeedback, c.invertFeedback ? 1 : 0);
      Put(*fx, F::kPanDepth, 600);
      for (const int32_t piece : {256, 7, 64, 1, 13, 128, 3, 200}) bench->Render(8 * piece, wild, true, piece);
      fx->Resume();
      for (const int32_t piece : {5, 256, 31, 64}) bench->Render(16 * piece, wild, true, piece);
    }
    for (size_t side = 0; side < 2; ++side) {
      ASSERT_EQ(lanes.out[side].size(), frames.out[side].size());
      for (size_t i = 0; i < lanes.out[side].size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(lanes.out[side][i]), std::bit_cast<uint32_t>(frames.out[side][i]))
            << c.name << " side " << side << " frame " << i;
    }
  }
}

TEST(FlangerTailTest, TailCoversTheEchoesDownToMinus100Db) {
  struct Case {
    int32_t feed;
    double seconds;
    double tolerance;
  };
  for (const Case& c :
       {Case{0, 0.002 * 1.25 + 0.1, 1e-5}, Case{100, 0.002 * 5.00217 + 0.1, 1e-5}, Case{999, 25.673, 0.01}}) {
    EffectBench bench;
    F fx;
    bench.Start(fx);
    Put(fx, F::kFeed, c.feed);
    EXPECT_NEAR(fx.TailSeconds(), c.seconds, c.tolerance) << c.feed;
  }
  F unset;
  EXPECT_FLOAT_EQ(unset.TailSeconds(), 0.0f);
}

}  // namespace
