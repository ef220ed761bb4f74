// The stereo delay: echoes of each line at its own time (free or a note
// value at the tempo, halved to fit), equal decay per second on both sides
// with the feedback link, the stereo width, echoes that wander between the
// lines with crossdelay, the filter pair once per echo or once per repeat,
// the glide and the seat after a reset request, lines that follow the
// sample rate, the tail and the write index stepping back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>

#include "tests/variators/effect_support.h"
#include "variators/DelayStereo.h"

namespace {

using namespace fxtest;
using S = DelayStereo_c;

TEST(StereoDelayParameterTest, DefinitionsKeepTheirNamesRangesAndDefaults) {
  S fx;
  ExpectParameters(fx, "VDS1", 14,
                   {{0, "Version", "", 200, 9900, 2, 200},
                    {1, "OffOn", "", 0, 1, 3, 1},
                    {2, "TimeL", "msec", 1, 1300, 0, 125},
                    {3, "SyncL", "Notes", 3, 22, 5, 13},
                    {4, "TimeR", "msec", 1, 1300, 0, 250},
                    {5, "SyncR", "Notes", 3, 22, 5, 10},
                    {6, "Feed", "%", 0, 99, 2, 40},
                    {7, "CutLo", "Hz", 40, 22000, 0, 22000},
                    {8, "CutHi", "Hz", 8, 11000, 0, 8},
                    {9, "Wet", "%", 0, 100, 2, 15},
                    {10, "Stereo", "%", -100, 100, 2, 100},
                    {11, "Feedback Link", "", 0, 1, 3, 1},
                    {12, "Crossdelay", "", 0, 1, 3, 0},
                    {13, "Filters in Feedback", "", 0, 1, 3, 0}});
}

// Free times in ms, feedback unlinked, open filters, wet 1.
void Prepare(S& fx, int32_t leftMs, int32_t rightMs, int32_t feed) {
  Put(fx, S::kSyncLeft, 3);
  Put(fx, S::kSyncRight, 3);
  Put(fx, S::kTimeLeft, leftMs);
  Put(fx, S::kTimeRight, rightMs);
  Put(fx, S::kFeed, feed);
  Put(fx, S::kFeedbackLink, 0);
  Put(fx, S::kWet, 100);
  fx.RequestReset();
}

// Sum of echo k of a line of `delay` frames (reads take whole frames, so an
// echo may come up to one frame late per pass).
double Echo(const std::vector<float>& y, double delay, int32_t k) {
  const auto at = static_cast<int64_t>(std::floor(delay * k));
  return WindowSum(y, at - 4, at + k + 5);
}

struct DecayCase {
  const char* name;
  bool link;
  double leftFeedback;
  double perSecondRatio;  // left decay per second over right
};

void PrintTo(const DecayCase& c, std::ostream* os) {
  *os << c.name;
}

class StereoDelayDecayTest : public ::testing::TestWithParam<DecayCase> {};

TEST_P(StereoDelayDecayTest, FeedbackLinkMakesBothSidesDecayAlikePerSecond) {
  const DecayCase& c = GetParam();
  EffectBench bench;
  S fx;
  bench.Start(fx);
  Prepare(fx, 125, 250, 40);
  Put(fx, S::kFeedbackLink, c.link ? 1 : 0);
  fx.ApplyRecalculateRequest();  // as the next block starts
  EXPECT_NEAR(fx.GetLeftFeedback(), c.leftFeedback, 1e-3);
  EXPECT_NEAR(fx.GetRightFeedback(), 0.4, 1e-6) << "the longer line keeps the feedback";
  bench.Render(44100 + 2000, Impulse(0));
  ASSERT_TRUE(bench.allFinite);
  // Over the same half second: left echoes 2 -> 6, right echoes 1 -> 3.
  const double leftDrop = Echo(bench.out[0], 5512.5, 6) / Echo(bench.out[0], 5512.5, 2);
  const double rightDrop = Echo(bench.out[1], 11025.0, 3) / Echo(bench.out[1], 11025.0, 1);
  EXPECT_NEAR(rightDrop, 0.16, 0.16 * 0.02) << "0.4 per 250 ms";
  EXPECT_NEAR(std::log(leftDrop) / std::log(rightDrop), c.perSecondRatio, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Link, StereoDelayDecayTest,
                         ::testing::Values(DecayCase{"Linked", true, 0.632, 1.0},
                                           DecayCase{"Unlinked", false, 0.4, 2.0}),
                         [](const ::testing::TestParamInfo<DecayCase>& info) { return std::string(info.param.name); });

TEST(StereoDelayLinkTest, TheShorterRightLineIsRaisedWhenTheLeftIsLonger) {
  EffectBench bench;
  S fx;
  bench.Start(fx);
  Prepare(fx, 400, 100, 50);
  Put(fx, S::kFeedbackLink, 1);
  fx.ApplyRecalculateRequest();  // as the next block starts
  EXPECT_NEAR(fx.GetLeftFeedback(), 0.5, 1e-6);
  EXPECT_NEAR(fx.GetRightFeedback(), std::pow(0.5, 0.25), 1e-3);
}

struct SyncCase {
  const char* name;
  float rate;
  SyncNoteValue left;
  SyncNoteValue right;
  float bpm;
  double leftFrames;  // the note's beats at the tempo, halved until 16 frames short of the line
  double rightFrames;
};

void PrintTo(const SyncCase& c, std::ostream* os) {
  *os << c.name;
}

class StereoDelaySyncTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(StereoDelaySyncTest, EachSideEchoesAfterItsNoteValue) {
  const SyncCase& c = GetParam();
  EffectBench bench(c.rate);
  S fx;
  bench.Start(fx);
  fx.SetTempo(c.bpm);
  Prepare(fx, 100, 300, 0);
  Put(fx, S::kSyncLeft, c.left);
  Put(fx, S::kSyncRight, c.right);
  fx.RequestReset();
  const auto longest = static_cast<int64_t>(std::max(c.leftFrames, c.rightFrames));
  bench.Render(longest + 600, Impulse(0));
  ASSERT_TRUE(bench.allFinite);
  const double frames[2] = {c.leftFrames, c.rightFrames};
  for (size_t side = 0; side < 2; ++side) {
    const auto at = static_cast<int64_t>(std::floor(frames[side]));
    // Whole-frame reads: the echo starts on the frame of its time or the next.
    const int64_t peak = PeakFrame(bench.out[side], 1, longest + 600);
    EXPECT_GE(peak, at) << "side " << side;
    EXPECT_LE(peak, at + 2) << "side " << side;
    // The open low-pass still spreads it over a few frames at 96 kHz.
    EXPECT_NEAR(WindowSum(bench.out[side], at - 4, at + 40), 1.0, 0.015) << "side " << side;
    EXPECT_LT(WindowPeak(bench.out[side], 1, at - 4), 1e-4) << "nothing before the echo, side " << side;
  }
}

// 1/8 and 1/4 at 120 BPM; a quarter and an eighth triplet (0.3333 beats) at
// 90 BPM; 1/2 (2 s) does not fit 65536 - 16 frames at 44.1 kHz and is
// halved once, 5/8 (2.5 beats) likewise.
INSTANTIATE_TEST_SUITE_P(Notes, StereoDelaySyncTest,
                         ::testing::Values(SyncCase{"EighthAndQuarterAt120", 44100.0f, 10, 7, 120.0f, 11025.0, 22050.0},
                                           SyncCase{"QuarterAndEighthTripletAt90_96k", 96000.0f, 7, 11, 90.0f, 64000.0,
                                                    96000.0 * 0.3333 * 60.0 / 90.0},
                                           SyncCase{"HalfAndFiveEighthsAt60HalvedOnce", 44100.0f, 4, 22, 60.0f, 44100.0,
                                                    55125.0}),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

TEST(StereoDelayWidthTest, StereoKeepsSpreadsOrSwapsTheEchoChannels) {
  struct Case {
    int32_t stereo;
    double toLeft;   // the left line's echo on the left output
    double toRight;  // and on the right
  };
  for (const Case& c : {Case{100, 1.0, 0.0}, Case{0, 0.5, 0.5}, Case{-100, 0.0, 1.0}}) {
    EffectBench bench;
    S fx;
    bench.Start(fx);
    Prepare(fx, 100, 300, 0);
    Put(fx, S::kStereo, c.stereo);
    bench.Render(4600, Impulse(0, 1.0f, 0.0f));
    EXPECT_NEAR(Echo(bench.out[0], 4410.0, 1), c.toLeft, 0.01) << c.stereo;
    EXPECT_NEAR(Echo(bench.out[1], 4410.0, 1), c.toRight, 0.01) << c.stereo;
    EXPECT_NEAR(bench.out[1][0], 0.0, 1e-6) << "the dry signal stays on its side";
  }
}

TEST(StereoDelayCrossTest, CrossdelaySendsTheMixBackSoEchoesWanderToTheOtherLine) {
  for (bool cross : {false, true}) {
    EffectBench bench;
    S fx;
    bench.Start(fx);
    Prepare(fx, 100, 250, 50);
    Put(fx, S::kStereo, 50);  // same 0.75, cross 0.25
    Put(fx, S::kCrossdelay, cross ? 1 : 0);
    bench.Render(16000, Impulse(0, 1.0f, 0.0f));
    // The left echo at 100 ms feeds 0.25 x 0.5 into the right line, heard
    // 250 ms later mostly on the right.
    const double wandered = Echo(bench.out[1], 15435.0, 1);
    if (cross)
      EXPECT_NEAR(wandered, 0.125 * 0.75, 0.01);
    else
      EXPECT_NEAR(wandered, 0.0, 1e-3) << "only the high-pass's faint tail";
  }
}

TEST(StereoDelayFilterTest, FiltersInTheLoopDarkenEveryRepeatOutsideItEveryEchoOnce) {
  for (bool inLoop : {false, true}) {
    EffectBench bench;
    S fx;
    bench.Start(fx);
    Prepare(fx, 100, 100, 50);
    Put(fx, S::kCutLow, 2000);
    Put(fx, S::kFiltersInFeedback, inLoop ? 1 : 0);
    bench.Render(4 * 4410 + 600, Impulse(0));
    const auto& y = bench.out[0];
    const double p1 = WindowPeak(y, 4410, 4410 + 300);
    const double p2 = WindowPeak(y, 8820, 8820 + 300);
    const double p3 = WindowPeak(y, 13230, 13230 + 300);
    if (inLoop) {
      EXPECT_LT(p2 / p1, 0.5 * 0.7) << "the second echo passed the low-pass twice";
      EXPECT_LT(p3 / p2, 0.5 * 0.95) << "and each repeat again";
    } else {
      EXPECT_NEAR(p2 / p1, 0.5, 0.005) << "every echo filtered once";
      EXPECT_NEAR(p3 / p2, 0.5, 0.005);
    }
  }
}

TEST(StereoDelayCoefficientTest, OpenCornersGiveOpenFilters) {
  EffectBench bench;
  S fx;
  bench.Start(fx);
  fx.ApplyRecalculateRequest();  // as the first block starts
  EXPECT_FLOAT_EQ(fx.GetLowPassCoefficient(), std::min(2.0f * 22000.0f / 44100.0f, 1.0f));
  EXPECT_NEAR(fx.GetHighPassCoefficient(), 0.00036, 0.000005);
  EffectBench slow(22050.0f);
  S low;
  slow.Start(low);
  low.ApplyRecalculateRequest();
  EXPECT_FLOAT_EQ(low.GetLowPassCoefficient(), 1.0f) << "held to 1";
}

TEST(StereoDelayGlideTest, ATimeChangeGlidesAndAResetRequestSeats) {
  EffectBench bench;
  S fx;
  bench.Start(fx);
  Prepare(fx, 100, 100, 0);
  bench.Render(8192, Silence());
  Put(fx, S::kTimeLeft, 300);
  bench.Clear();
  bench.Render(14000, Impulse(0));
  // The filters smear an echo's tail; its peak marks where it lands.
  const auto early = static_cast<double>(PeakFrame(bench.out[0], 1, 14000));
  EXPECT_GT(early, 4410.0);
  EXPECT_LT(early, 13230.0 - 1000.0) << "still gliding toward 300 ms";

  fx.RequestReset();
  bench.Clear();
  bench.Render(14000, Impulse(0));
  EXPECT_EQ(PeakFrame(bench.out[0], 1, 14000), 13230);
}

// An instance holds lines only for the effects its slots use.
TEST(StereoDelayLineTest, LinesExistWhileActiveAndFollowTheRate) {
  struct Case {
    float rate;
    int32_t length;
    bool ready;
  };
  for (const Case& c : {Case{22000.0f, 0, false}, Case{22050.0f, 32768, true}, Case{44100.0f, 65536, true},
                        Case{96000.0f, 131072, true}, Case{192000.0f, 262144, true}}) {
    vartest::Rig rig(c.rate);
    S fx;
    rig.Add(fx, nullptr, nullptr);
    EXPECT_EQ(fx.GetLength(), 0) << c.rate << ": inactive";
    fx.Activate();
    EXPECT_EQ(fx.GetLength(), c.length) << c.rate;
    EXPECT_EQ(fx.IsReady(), c.ready) << c.rate;
    fx.Deactivate();
    EXPECT_EQ(fx.GetLength(), 0) << c.rate << ": deactivated";
    EXPECT_FALSE(fx.IsReady()) << c.rate;
  }
  EffectBench bench;
  S fx;
  bench.Start(fx);
  Prepare(fx, 100, 100, 90);
  bench.Render(5000, Impulse(0));
  // An active effect's lines follow a rate change.
  fx.SetSampleRate(96000.0f);
  EXPECT_EQ(fx.GetLength(), 131072);
  fx.SetSampleRate(44100.0f);
  EXPECT_EQ(fx.GetLength(), 65536);
  fx.Deactivate();
  fx.SetSampleRate(48000.0f);
  EXPECT_EQ(fx.GetLength(), 0) << "an inactive effect takes the rate alone";
  fx.SetSampleRate(44100.0f);
  fx.Activate();
  EXPECT_EQ(fx.GetLength(), 65536);
  bench.Clear();
  bench.Render(9000, Silence());
  EXPECT_LT(vartest::PeakAbs(bench.out[0]), 1e-5) << "new lines hold nothing of before";
}

TEST(StereoDelayTailTest, TheLongerSideAndTheUnlinkedFeedbackSetTheTail) {
  EffectBench bench;
  S fx;
  bench.Start(fx);
  // Defaults at 120 BPM: left 1/16 (0.125 s), right 1/8 (0.25 s), "Feed" 0.4, linked.
  EXPECT_NEAR(fx.TailSeconds(), 0.25 * 10.0545 + 0.1, 1e-3);
  Put(fx, S::kFeed, 0);
  EXPECT_NEAR(fx.TailSeconds(), 0.35, 1e-4);
  S unset;
  EXPECT_FLOAT_EQ(unset.TailSeconds(), 0.0f);
}

TEST(StereoDelayPullBackTest, TheWriteIndexStepsBackAndTheEchoesKeepTheirTime) {
  EffectBench bench(22050.0f);  // L = 32768: 16 L after 24 s
  S fx;
  bench.Start(fx);
  Prepare(fx, 100, 200, 0);
  ASSERT_EQ(fx.GetLength(), 32768);
  constexpr int64_t kPeriod = 8192;
  bench.Render(kPeriod * 70, ImpulseTrain(kPeriod));
  for (int64_t k = 0; k < 69; ++k) {
    const int64_t at = k * kPeriod;
    EXPECT_EQ(PeakFrame(bench.out[0], at + 1, at + kPeriod) - at, 2205) << k;
    EXPECT_EQ(PeakFrame(bench.out[1], at + 1, at + kPeriod) - at, 4410) << k;
  }
}

// The output does not depend on how the host cuts the block: pieces of one
// frame, of a few and of many give the same samples, for each kernel
// (crossdelay, filters in the loop). Seated at the start, the reads move at
// exactly one frame a frame, so no glide tells the cuts apart.
TEST(StereoDelayPieceTest, OutputDoesNotDependOnThePieceSize) {
  for (int32_t variant = 0; variant < 4; ++variant) {
    const auto render = [&](int32_t piece) {
      EffectBench bench;
      // The replacing twin: the bus's near-silent fill, laid afresh each
      // piece, stays out of the output.
      DelayStereoR_c fx;
      bench.Start(fx);
      Prepare(fx, 3, 5, 70);
      Put(fx, S::kCrossdelay, variant / 2);
      Put(fx, S::kFiltersInFeedback, variant % 2);
      Put(fx, S::kStereo, 30);
      bench.Render(3000, Noise(0.5f, true), true, piece);
      return bench.out;
    };
    const Stereo single = render(1);
    ASSERT_GT(WindowPeak(single[1], 2000, 3000), 0.05);
    for (int32_t piece : {7, 64, 256}) {
      const Stereo cut = render(piece);
      for (size_t side = 0; side < 2; ++side) {
        ASSERT_EQ(cut[side].size(), single[side].size());
        const auto at = std::mismatch(single[side].begin(), single[side].end(), cut[side].begin()).first -
                        single[side].begin();
        EXPECT_EQ(at, static_cast<std::ptrdiff_t>(single[side].size()))
            << "variant " << variant << " piece " << piece << " side " << side << " first differs at " << at;
      }
    }
  }
}

}  // namespace
