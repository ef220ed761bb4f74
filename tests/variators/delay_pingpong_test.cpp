// The ping-pong delay: echoes that alternate between the sides with the
// feedback applied once per pass through both loop lines, the balance
// between the centre delay and the loop, line lengths (free, synced, halved
// to fit), readiness by sample rate and the release tail.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "tests/variators/effect_support.h"
#include "variators/DelayPingPong.h"

namespace {

using namespace fxtest;
using P = DelayPingPong_c;

TEST(PingPongParameterTest, DefinitionsKeepTheirNamesRangesAndDefaults) {
  P fx;
  ExpectParameters(fx, "VDP1", 12,
                   {{0, "Version", "", 200, 9900, 2, 200},
                    {1, "Time Center", "msec", 1, 1300, 0, 125},
                    {2, "Sync Center", "Notes", 3, 22, 5, 13},
                    {3, "Time Left", "msec", 1, 1300, 0, 125},
                    {4, "Sync Left", "Notes", 3, 22, 5, 7},
                    {5, "Pan Left", "", -100, 100, 2, -100},
                    {6, "Time Right", "msec", 1, 1300, 0, 125},
                    {7, "Sync Right", "Notes", 3, 22, 5, 10},
                    {8, "Pan Right", "", -100, 100, 2, 100},
                    {9, "Feedback L+R", "%", 0, 99, 2, 40},
                    {10, "Balance Pre/LR", "%", 0, 100, 2, 50},
                    {11, "Wet", "%", 0, 100, 2, 15}});
  char text[16] = {};
  fx.GetParameter(0, P::kSyncRight)->GetEntryTextOfValue(text, sizeof text);
  EXPECT_STREQ(text, " 1/8 ");
  fx.SetInt(0, P::kSyncRight, 22);
  fx.GetParameter(0, P::kSyncRight)->GetEntryTextOfValue(text, sizeof text);
  EXPECT_STREQ(text, " 5/8 ");
}

// Free times: centre 100 ms, left 50 ms, right 75 ms; a line of length n
// delays by n + 1 frames: 4411, 2206 and 3309 at 44.1 kHz.
void FreeTimes(P& fx) {
  for (int32_t sync : {P::kSyncCentre, P::kSyncLeft, P::kSyncRight}) Put(fx, sync, 3);
  Put(fx, P::kTimeCentre, 100);
  Put(fx, P::kTimeLeft, 50);
  Put(fx, P::kTimeRight, 75);
  Put(fx, P::kWet, 100);
}

constexpr int64_t kCentre = 4411;
constexpr int64_t kLeft = 2206;
constexpr int64_t kRight = 3309;

struct AlternationCase {
  const char* name;
  int32_t feedback;
};

void PrintTo(const AlternationCase& c, std::ostream* os) {
  *os << c.name;
}

class PingPongAlternationTest : public ::testing::TestWithParam<AlternationCase> {};

TEST_P(PingPongAlternationTest, EchoesAlternateLeftRightWithOneFeedbackPerRound) {
  const AlternationCase& c = GetParam();
  EffectBench bench;
  P fx;
  bench.Start(fx);
  FreeTimes(fx);
  Put(fx, P::kBalance, 100);
  Put(fx, P::kPanLeft, -100);
  Put(fx, P::kPanRight, 100);
  Put(fx, P::kFeedback, c.feedback);
  const double f = c.feedback / 100.0;
  const int64_t round = kLeft + kRight;
  bench.Render(kCentre + 4 * round + 100, Impulse(0));
  ASSERT_TRUE(bench.allFinite);
  const auto& left = bench.out[0];
  const auto& right = bench.out[1];
  EXPECT_LT(WindowPeak(left, 1, kCentre + kLeft - 1), 1e-5) << "nothing before the first left echo";
  EXPECT_LT(WindowPeak(right, 1, kCentre + kLeft + kRight - 1), 1e-5) << "nothing before the first right echo";
  for (int64_t n = 0; n < 3; ++n) {
    const double height = std::pow(f, static_cast<double>(n));
    const auto l = static_cast<size_t>(kCentre + kLeft + n * round);
    const auto r = static_cast<size_t>(kCentre + kLeft + kRight + n * round);
    EXPECT_NEAR(left[l], height, 1e-5) << "left echo " << n;
    EXPECT_NEAR(right[l], 0.0, 1e-5) << "left echo " << n << " stays left";
    EXPECT_NEAR(right[r], height, 1e-5) << "right echo " << n;
    EXPECT_NEAR(left[r], 0.0, 1e-5) << "right echo " << n << " stays right";
  }
}

INSTANTIATE_TEST_SUITE_P(Feedback, PingPongAlternationTest,
                         ::testing::Values(AlternationCase{"NoFeedback", 0}, AlternationCase{"Half", 50},
                                           AlternationCase{"Most", 99}),
                         [](const ::testing::TestParamInfo<AlternationCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PingPongBalanceTest, BalanceCrossfadesBetweenTheCentreDelayAndTheLoop) {
  struct Case {
    int32_t balance;
    double centre;  // the centre echo's height (left input 1, right 0.5)
    double loop;    // the first loop echo's height on the left
  };
  for (const Case& c : {Case{0, 1.0, 0.0}, Case{50, 0.5, 0.5 * 0.75}, Case{100, 0.0, 0.75}}) {
    EffectBench bench;
    P fx;
    bench.Start(fx);
    FreeTimes(fx);
    Put(fx, P::kBalance, c.balance);
    Put(fx, P::kFeedback, 0);
    bench.Render(kCentre + kLeft + 50, Impulse(0, 1.0f, 0.5f));
    EXPECT_NEAR(bench.out[0][kCentre], c.centre, 1e-5) << c.balance;
    EXPECT_NEAR(bench.out[1][kCentre], 0.5 * c.centre, 1e-5) << "each side keeps its own centre line, " << c.balance;
    // The loop takes the centre's mono sum, 0.75, and pans its left line hard left.
    EXPECT_NEAR(bench.out[0][kCentre + kLeft], c.loop, 1e-5) << c.balance;
  }
}

struct LengthCase {
  const char* name;
  float rate;
  int32_t timeMs;
  SyncNoteValue sync;
  float bpm;
  int32_t length;  // trunc(rate x time + 0.5), time halved to fit 16 frames short of the line
};

TEST(PingPongLengthTest, TimesBecomeLineLengths) {
  for (const LengthCase& c : {LengthCase{"Free125", 44100.0f, 125, 3, 120.0f, 5513},
                              LengthCase{"Longest1300HalvedOnce", 44100.0f, 1300, 3, 120.0f, 28665},
                              LengthCase{"Longest1300At48k", 48000.0f, 1300, 3, 120.0f, 31200},
                              LengthCase{"QuarterAt120", 44100.0f, 1, 7, 120.0f, 22050},
                              LengthCase{"FiveSixteenthsAt120", 44100.0f, 1, 19, 120.0f, 27563},
                              LengthCase{"HalfAt60HalvedOnce", 44100.0f, 1, 4, 60.0f, 44100},
                              LengthCase{"ShortestAt96k", 96000.0f, 1, 3, 120.0f, 96}}) {
    EffectBench bench(c.rate);
    P fx;
    bench.Start(fx);
    fx.SetTempo(c.bpm);
    Put(fx, P::kTimeLeft, c.timeMs);
    Put(fx, P::kSyncLeft, c.sync);
    fx.ApplyRecalculateRequest();  // as the next block starts
    EXPECT_EQ(fx.GetLeftLength(), c.length) << c.name;
  }
}

TEST(PingPongLengthTest, AHalvedLongestTimeIsHeardAtItsLength) {
  EffectBench bench;
  P fx;
  bench.Start(fx);
  FreeTimes(fx);
  Put(fx, P::kTimeCentre, 1300);
  Put(fx, P::kBalance, 0);
  ASSERT_EQ(fx.GetLineFrames(), 57330);
  bench.Render(28700, Impulse(0));
  EXPECT_NEAR(bench.out[0][28666], 1.0, 1e-5);
  EXPECT_LT(WindowPeak(bench.out[0], 1, 28666), 1e-5);
}

TEST(PingPongLengthTest, AShorterTimeTakesOverWhenTheIndexWraps) {
  EffectBench bench;
  P fx;
  bench.Start(fx);
  FreeTimes(fx);
  Put(fx, P::kBalance, 0);
  bench.Render(1000, Silence());  // the centre index stands at 1000
  Put(fx, P::kTimeCentre, 10);    // length 441
  bench.Clear();
  bench.Render(2000, Impulse(1));
  EXPECT_NEAR(bench.out[0][443], 1.0, 1e-5) << "index 1000 passed 441 and restarted at 0";
  EXPECT_LT(WindowPeak(bench.out[0], 2, 443), 1e-5);
}

// Lines wrap every 45, 89 and 133 frames (1, 2 and 3 ms), so wraps fall at
// every place within a group of four frames and within a piece. A piece of one
// frame steps frame by frame; longer pieces must give the same bits, also
// across a shrink that leaves the indices past the new lengths.
TEST(PingPongPieceTest, AnyPieceSizeGivesTheBitsOfFrameByFrame) {
  struct Times {
    int32_t centre, left, right;
  };
  const auto render = [](int32_t piece) {
    EffectBench bench;
    // A marked bus in place of its near-silent fill, whose pattern restarts
    // with each piece.
    bench.busMark = 0.25f;
    P fx;
    bench.Start(fx);
    for (int32_t sync : {P::kSyncCentre, P::kSyncLeft, P::kSyncRight}) Put(fx, sync, 3);
    Put(fx, P::kWet, 100);
    Put(fx, P::kFeedback, 99);
    Put(fx, P::kBalance, 50);
    Put(fx, P::kPanLeft, -30);
    Put(fx, P::kPanRight, 70);
    for (const Times& t : {Times{3, 1, 2}, Times{1, 3, 2}, Times{2, 2, 1}}) {
      Put(fx, P::kTimeCentre, t.centre);
      Put(fx, P::kTimeLeft, t.left);
      Put(fx, P::kTimeRight, t.right);
      bench.Render(1001, Noise(0.5f, true), true, piece);
    }
    EXPECT_TRUE(bench.allFinite) << piece;
    return bench.out;
  };
  const Stereo frameByFrame = render(1);
  ASSERT_EQ(frameByFrame[0].size(), 3003u);
  ASSERT_GT(WindowPeak(frameByFrame[0], 2000, 3003), 0.1) << "the loop still rings";
  for (int32_t piece : {2, 3, 4, 5, 7, 8, 37, 64, 256}) {
    const Stereo b = render(piece);
    for (size_t c = 0; c < 2; ++c) {
      ASSERT_EQ(b[c].size(), frameByFrame[c].size()) << piece;
      int64_t firstDifference = -1;
      for (size_t i = 0; i < b[c].size() && firstDifference < 0; ++i) {
        if (std::bit_cast<uint32_t>(b[c][i]) != std::bit_cast<uint32_t>(frameByFrame[c][i]))
          firstDifference = static_cast<int64_t>(i);
      }
      EXPECT_EQ(firstDifference, -1) << "piece " << piece << ", channel " << c;
    }
  }
}

TEST(PingPongReadinessTest, LinesComeWithActivationAndTheEffectRunsAbove22000Hz) {
  struct Case {
    float rate;
    int32_t lineFrames;
    bool ready;
  };
  for (const Case& c : {Case{11000.0f, 0, false}, Case{16000.0f, 20800, false}, Case{22000.0f, 28600, false},
                        Case{22050.0f, 28665, true}, Case{44100.0f, 57330, true}, Case{192000.0f, 249600, true}}) {
    EffectBench bench(c.rate);
    P fx;
    bench.Start(fx);
    EXPECT_EQ(fx.GetLineFrames(), c.lineFrames) << c.rate;
    EXPECT_EQ(fx.IsReady(), c.ready) << c.rate;
    bench.busMark = 3.0f;
    bench.Render(64, Impulse(0));
    EXPECT_FLOAT_EQ(bench.out[0][0], c.ready ? 4.0f : 3.0f) << c.rate;
  }
  P fresh;
  EXPECT_FALSE(fresh.IsActive()) << "a new ping-pong delay starts inactive";
  EXPECT_EQ(fresh.GetLineFrames(), 0);
}

TEST(PingPongTailTest, TailCoversBothLoopLinesAndTheCentre) {
  struct Case {
    int32_t feedback;
    double seconds;
  };
  // Defaults: centre 1/16 (0.125 s), left 1/4 (0.5 s), right 1/8 (0.25 s) at 120 BPM.
  for (const Case& c : {Case{0, 0.75 + 0.1 + 0.125 + 0.1}, Case{40, 0.75 * 10.0546 + 0.1 + 0.125 + 0.1}}) {
    EffectBench bench;
    P fx;
    bench.Start(fx);
    Put(fx, P::kFeedback, c.feedback);
    EXPECT_NEAR(fx.TailSeconds(), c.seconds, 1e-3) << c.feedback;
  }
  P unset;
  EXPECT_FLOAT_EQ(unset.TailSeconds(), 0.0f);
}

}  // namespace
