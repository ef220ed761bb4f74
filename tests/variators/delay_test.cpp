// The modulated delay: echoes at the delay time with the feedback's decay
// (free and tempo-synced, halved to fit the line), taps pushed apart by the
// LFO at its free or tempo-synced rate in blocks of any length, the
// tape-like glide after a time change and the seat after a resume, the three
// loop filters, folding of the older parameters, readiness by sample rate,
// the release tail, and the write index stepping back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "tests/variators/effect_support.h"
#include "variators/Delay2.h"

namespace delay_test {

namespace {

using namespace fxtest;
using D = Delay2_c;

// Feedback 0, wet 1, unfiltered, unmodulated, 100 ms free.
void Plain(D& fx) {
  Put(fx, D::kFeed, 0);
  Put(fx, D::kWet, 100);
  Put(fx, D::kModDepth, 0);
  Put(fx, D::kFilter, 0);
}

struct EchoCase {
  const char* name;
  float rate;
  int32_t timeTenthsMs;
  SyncNoteValue note;  // 3 = free time
  float bpm;
  bool stereoInput;
  double delayFrames;  // rate x the time, halved until it fits the line
};

void PrintTo(const EchoCase& c, std::ostream* os) {
  *os << c.name;
}

class DelayEchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(DelayEchoTest, EchoesArriveEveryDelayWithTheFeedbacksDecay) {
  const EchoCase& c = GetParam();
  EffectBench bench(c.rate);
  D fx;
  bench.Start(fx);
  fx.SetTempo(c.bpm);
  Plain(fx);
  Put(fx, D::kFeed, 50);
  Put(fx, D::kTime, c.timeTenthsMs);
  Put(fx, D::kTimeNote, c.note);
  fx.RequestReset();
  const auto d = static_cast<int64_t>(std::llround(c.delayFrames));
  bench.Render(3 * d + 600, Impulse(0), c.stereoInput);
  ASSERT_TRUE(bench.allFinite);
  for (size_t side = 0; side < 2; ++side) {
    const auto& y = bench.out[side];
    EXPECT_NEAR(y[0], 1.0, 1e-5) << "the dry signal at full level";
    for (int64_t k = 1; k <= 3; ++k) {
      const double height = std::pow(0.5, static_cast<double>(k - 1));
      EXPECT_NEAR(WindowSum(y, k * d - 3, k * d + 4), height, 2e-3) << "echo " << k << " side " << side;
      EXPECT_NEAR(Centroid(y, k * d - 3, k * d + 4), static_cast<double>(k) * c.delayFrames, 0.05)
          << "echo " << k << " side " << side;
      EXPECT_LT(WindowPeak(y, (k - 1) * d + 10, k * d - 10), 1e-4) << "silence before echo " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Times, DelayEchoTest,
                         ::testing::Values(EchoCase{"Free100ms44k", 44100.0f, 1000, 3, 120.0f, true, 4410.0},
                                           EchoCase{"Free100ms96kMono", 96000.0f, 1000, 3, 120.0f, false, 9600.0},
                                           EchoCase{"Free680msFitsAt44k", 44100.0f, 6800, 3, 120.0f, true, 29988.0},
                                           EchoCase{"EighthAt120_44k", 44100.0f, 1000, 10, 120.0f, false, 11025.0},
                                           EchoCase{"EighthAt120_96k", 96000.0f, 1000, 10, 120.0f, true, 24000.0},
                                           EchoCase{"QuarterAt90_44k", 44100.0f, 1000, 7, 90.0f, true, 29400.0},
                                           EchoCase{"QuarterAt90_96k", 96000.0f, 1000, 7, 90.0f, false, 64000.0},
                                           EchoCase{"HalfAt60HalvedTwice44k", 44100.0f, 1000, 4, 60.0f, true, 22050.0},
                                           EchoCase{"HalfAt60HalvedTwice96k", 96000.0f, 1000, 4, 60.0f, true, 48000.0}),
                         [](const ::testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// A stereo input keeps its sides apart in the dry signal while the loop takes
// their mean, in pieces of 1, 7, 16 and 64 frames with the wet level moved
// between pieces: an echo carries the wet level of the piece it sounds in.
TEST(DelayStereoInputTest, EachSideKeepsItsDryAndTheLoopTakesTheirMean) {
  EffectBench bench;
  D fx;
  bench.Start(fx);
  Plain(fx);
  Put(fx, D::kTime, 1000);
  fx.RequestReset();
  constexpr int64_t kDelay = 4410;
  constexpr int64_t kAt = 5;
  constexpr float kLeft = 0.8f;
  constexpr float kRight = -0.3f;
  const int32_t pieces[] = {1, 7, 16, 64};
  std::vector<float> wetAt;  // per frame, the wet level its piece ran with
  for (int32_t p = 0; bench.Frames() < kDelay + 200; ++p) {
    const int32_t n = pieces[p % 4];
    const int32_t wet = p % 3 == 0 ? 100 : (p % 3 == 1 ? 50 : 25);
    Put(fx, D::kWet, wet);
    bench.Render(n, Impulse(kAt, kLeft, kRight), true, n);
    wetAt.insert(wetAt.end(), static_cast<size_t>(n), static_cast<float>(wet) / 100.0f);
  }
  ASSERT_TRUE(bench.allFinite);
  EXPECT_NEAR(bench.out[0][kAt], kLeft, 1e-5) << "left dry";
  EXPECT_NEAR(bench.out[1][kAt], kRight, 1e-5) << "right dry";
  const float echo = (kLeft + kRight) * 0.5f;
  for (size_t side = 0; side < 2; ++side) {
    const auto& y = bench.out[side];
    EXPECT_LT(WindowPeak(y, kAt + 1, kAt + kDelay - 3), 1e-4) << "nothing between, side " << side;
    for (int64_t k = kAt + kDelay - 3; k < kAt + kDelay + 4; ++k) {
      const auto f = static_cast<size_t>(k);
      // The echo is read linearly between two line entries: each frame holds
      // at most the full echo, scaled by its own piece's wet level.
      EXPECT_LE(std::fabs(y[f]), std::fabs(echo) * wetAt[f] + 1e-4f) << "frame " << k << " side " << side;
    }
    double sum = 0.0;
    for (int64_t k = kAt + kDelay - 3; k < kAt + kDelay + 4; ++k)
      sum += static_cast<double>(y[static_cast<size_t>(k)]) / wetAt[static_cast<size_t>(k)];
    EXPECT_NEAR(sum, echo, 2e-3) << "side " << side;
  }
}

// The delay each tap reads at every frame, from a ramp input: the echo of
// x(n) = n x slope read at frame t is (t - delay) x slope, and a linear read
// of a ramp is exact.
struct Sweep {
  std::vector<double> left;
  std::vector<double> right;
};

struct LfoSetting {
  int32_t rateHundredthsHz = 100;  // 1 Hz
  SyncNoteValue note = kNoteValueOff;
  float bpm = 120.0f;
  int32_t piece = vartest::kPiece;
};

Sweep MeasureSweep(int32_t depth, int64_t frames, const LfoSetting& lfo = {}) {
  constexpr double kSlope = 1e-4;
  EffectBench bench;
  D fx;
  bench.Start(fx);
  fx.SetTempo(lfo.bpm);
  Plain(fx);
  Put(fx, D::kModDepth, depth);
  Put(fx, D::kModRate, lfo.rateHundredthsHz);
  Put(fx, D::kRateNote, lfo.note);
  bench.Render(
      frames, [](int64_t n, float* l, float* r) { *l = *r = static_cast<float>(n * kSlope); }, true, lfo.piece);
  Sweep s;
  for (int64_t t = 8000; t < frames; ++t) {
    const double dry = static_cast<double>(static_cast<float>(t * kSlope));
    s.left.push_back(t - (bench.out[0][static_cast<size_t>(t)] - dry) / kSlope);
    s.right.push_back(t - (bench.out[1][static_cast<size_t>(t)] - dry) / kSlope);
  }
  return s;
}

TEST(DelayModulationTest, WithoutDepthBothTapsReadTheSameDelay) {
  const Sweep s = MeasureSweep(0, 30000);
  for (size_t i = 0; i < s.left.size(); ++i) {
    ASSERT_NEAR(s.left[i], 4410.0, 0.1) << i;
    ASSERT_NEAR(s.right[i], 4410.0, 0.1) << i;
  }
}

TEST(DelayModulationTest, DepthMakesTheLeftTapLaterAndTheRightEarlierByTheSameAmount) {
  const Sweep s = MeasureSweep(500, 88200);
  double largest = 0.0;
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double l = s.left[i] - 4410.0;
    const double r = s.right[i] - 4410.0;
    ASSERT_NEAR(l + r, 0.0, 0.1) << "mirror images at frame " << i + 8000;
    largest = std::max(largest, std::fabs(l));
  }
  // 0.25 s in: the first half of the sine cycle has lengthened the left tap.
  EXPECT_GT(s.left[11025 - 8000] - 4410.0, 100.0);
  EXPECT_GT(largest, 500.0) << "the sweep is audible";
  EXPECT_LE(largest, 0.5 * 4410.0) << "never beyond depth x D";
}

struct LfoRateCase {
  const char* name;
  LfoSetting lfo;
  double hz;
};

void PrintTo(const LfoRateCase& c, std::ostream* os) {
  *os << c.name;
}

class DelayLfoRateTest : public ::testing::TestWithParam<LfoRateCase> {};

// The taps lag their moving targets (the glide), which shrinks and delays
// the sweep but keeps its rate: the rate is read from where the left tap's
// delay crosses the nominal 100 ms, after the first second. Blocks of 100
// frames cut every 13th tick short; the LFO must still keep its rate.
TEST_P(DelayLfoRateTest, TheTapsSweepAtTheFreeOrSynchronisedRate) {
  const LfoRateCase& c = GetParam();
  const Sweep s = MeasureSweep(500, 4 * 44100, c.lfo);
  const std::vector<double> settled(s.left.begin() + (44100 - 8000), s.left.end());
  const auto cross = Crossings(settled, 4410.0, 1.0);
  ASSERT_GE(cross.size(), 4u);
  const double halfPeriod = (cross.back() - cross.front()) / static_cast<double>(cross.size() - 1);
  EXPECT_NEAR(44100.0 / (2.0 * halfPeriod), c.hz, 0.005 * c.hz);
}

// ModRate in 1/100 Hz; note values 7 (1/4) and 8 (1/4T, 0.6666 beats).
INSTANTIATE_TEST_SUITE_P(
    Rates, DelayLfoRateTest,
    ::testing::Values(LfoRateCase{"Free1Hz", {100, kNoteValueOff, 120.0f, 256}, 1.0},
                      LfoRateCase{"Free1HzInBlocksOf100", {100, kNoteValueOff, 120.0f, 100}, 1.0},
                      LfoRateCase{"Free1Point5HzInBlocksOf1", {150, kNoteValueOff, 120.0f, 1}, 1.5},
                      LfoRateCase{"QuarterAt120", {20, 7, 120.0f, 256}, 2.0},
                      LfoRateCase{"QuarterTripletAt90InBlocksOf100", {20, 8, 90.0f, 100}, 90.0 / 60.0 / 0.6666}),
    [](const ::testing::TestParamInfo<LfoRateCase>& info) { return std::string(info.param.name); });

TEST(DelayGlideTest, ATimeChangeGlidesAtBoundedSpeedAndAResumeSeatsAtOnce) {
  EffectBench bench;
  D fx;
  bench.Start(fx);
  Plain(fx);
  bench.Render(4096, Silence());
  EXPECT_NEAR(fx.GetWriteIndex() - fx.GetLeftReadPosition(), 4410.0, 0.01);
  Put(fx, D::kTime, 5000);
  double previous = fx.GetWriteIndex() - fx.GetLeftReadPosition();
  double previousPosition = fx.GetLeftReadPosition();
  for (int32_t block = 0; block < 400; ++block) {
    bench.Render(256, Silence());
    const double delay = fx.GetWriteIndex() - fx.GetLeftReadPosition();
    const double speed = (fx.GetLeftReadPosition() - previousPosition) / 256.0;
    EXPECT_GE(speed, 0.25 - 1e-9) << block;
    EXPECT_LE(speed, 1.0 + 1e-9) << block;
    EXPECT_GE(delay, previous - 1e-6) << "the delay only grows toward the new time, block " << block;
    previous = delay;
    previousPosition = fx.GetLeftReadPosition();
  }
  EXPECT_NEAR(previous, 22050.0, 0.01 * 22050.0) << "settled after about 2.3 s";
  EXPECT_LT(previous, 22050.0 + 1.0);

  // A shorter time, then a resume: the next echo comes at the new time.
  Put(fx, D::kTime, 2000);
  fx.Resume();
  bench.Clear();
  bench.Render(9000, Impulse(0));
  EXPECT_NEAR(Centroid(bench.out[0], 1, 9000), 8820.0, 0.05);
}

struct FilterCase {
  const char* name;
  float rate;
  int32_t filter;  // stored "Fil " (index 10)
  double first;    // first sample of the echo
  double second;   // the sample after it
  double sum;      // the echo's first 300 samples
  double sumTolerance;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class DelayFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DelayFilterTest, LoopFilterShapesTheEcho) {
  const FilterCase& c = GetParam();
  EffectBench bench(c.rate);
  D fx;
  bench.Start(fx);
  Plain(fx);
  Put(fx, D::kFilter, c.filter);
  fx.RequestReset();
  const auto d = static_cast<int64_t>(std::llround(c.rate * 0.1));
  bench.Render(d + 400, Impulse(0, 0.5f, 0.5f));
  ASSERT_TRUE(bench.allFinite);
  const auto& y = bench.out[0];
  EXPECT_NEAR(y[static_cast<size_t>(d)], 0.5 * c.first, 1e-5);
  EXPECT_NEAR(y[static_cast<size_t>(d + 1)], 0.5 * c.second, 1e-5);
  EXPECT_NEAR(WindowSum(y, d, d + 300), 0.5 * c.sum, 0.5 * c.sumTolerance);
}

// One-pole responses: the low-pass starts at its coefficient c and falls by
// (1 - c) per sample with a DC gain of 1; the high-pass passes the impulse
// and falls to -c next, with no DC. Coefficients 0.04 and 0.125 at 44.1 kHz,
// scaled by 44100 / rate elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DelayFilterTest,
    ::testing::Values(FilterCase{"None", 44100.0f, 0, 1.0, 0.0, 1.0, 1e-4},
                      FilterCase{"DarkestLowPass44k", 44100.0f, -100, 0.04, 0.04 * 0.96, 1.0, 0.05},
                      FilterCase{"DarkestLowPass96k", 96000.0f, -100, 0.018375, 0.018375 * (1.0 - 0.018375), 1.0, 0.05},
                      FilterCase{"StrongestHighPass44k", 44100.0f, 100, 1.0, -0.125, 0.0, 0.01},
                      FilterCase{"StrongestHighPass96k", 96000.0f, 100, 1.0, -0.057421875, 0.0, 0.01}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(DelayParameterTest, OlderFilterAndSyncSettingsFoldIntoTheCurrentOnes) {
  EffectBench bench;
  D fx;
  bench.Start(fx);
  fx.GetParameter(0, D::kFilterOld)->SetInt(50);
  fx.GetParameter(0, D::kFilter)->SetInt(0);
  fx.GetParameter(0, D::kSyncOld)->SetBool(false);
  fx.GetParameter(0, D::kTimeNote)->SetInt(10);
  fx.ParameterChanged(0, -1);
  EXPECT_EQ(fx.GetInt(0, D::kFilter), -50);
  EXPECT_EQ(fx.GetInt(0, D::kFilterOld), 0);
  EXPECT_TRUE(fx.GetBool(0, D::kSyncOld));
  EXPECT_EQ(fx.GetInt(0, D::kTimeNote), 3);
  char text[16] = {};
  fx.GetParameter(0, D::kTimeNote)->GetEntryTextOfValue(text, sizeof text);
  EXPECT_STREQ(text, " Off ");

  // A single change of the older filter folds too; a synced time stays while Sync is on.
  fx.GetParameter(0, D::kTimeNote)->SetInt(10);
  fx.SetInt(0, D::kFilterOld, -30);
  EXPECT_EQ(fx.GetInt(0, D::kFilter), 30);
  EXPECT_EQ(fx.GetInt(0, D::kFilterOld), 0);
  fx.ParameterChanged(0, -1);
  EXPECT_EQ(fx.GetInt(0, D::kTimeNote), 10);
}

TEST(DelayParameterTest, DefaultProgramIsAlreadyInTheFormALoadGivesIt) {
  // A fresh effect whose parameters were never announced: what a new
  // instance saves. A program load announces them all; nothing may change.
  D fx;
  fx.SetupParameters(nullptr, 1);
  ASSERT_NE(fx.GetParaSet(), nullptr);
  std::vector<int32_t> before;
  for (int32_t i = 0; i < D::kCount; ++i) before.push_back(fx.GetInt(0, i));
  fx.ParameterChanged(0, -1);
  for (int32_t i = 0; i < D::kCount; ++i) EXPECT_EQ(fx.GetInt(0, i), before[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(fx.GetInt(0, D::kTimeNote), 3);  // " Off ": the free time in ms
}

struct RateCase {
  float rate;
  bool ready;
  int32_t length;
};

TEST(DelayReadinessTest, TheLineFollowsTheRateAndTheEffectIsSilentAtOrBelow11000Hz) {
  for (const RateCase& c :
       {RateCase{11000.0f, false, 0}, RateCase{11025.0f, true, 8192}, RateCase{44100.0f, true, 32768},
        RateCase{48000.0f, true, 32768}, RateCase{96000.0f, true, 65536}, RateCase{192000.0f, true, 131072}}) {
    EffectBench bench(c.rate);
    D fx;
    bench.Start(fx);
    Plain(fx);
    EXPECT_EQ(fx.IsReady(), c.ready) << c.rate;
    EXPECT_EQ(fx.GetLength(), c.length) << c.rate;
    bench.busMark = 3.0f;
    bench.Render(256, Impulse(0));
    EXPECT_FLOAT_EQ(bench.out[0][0], c.ready ? 4.0f : 3.0f) << "a silent effect leaves its bus alone, " << c.rate;
  }
}

TEST(DelayReadinessTest, LinesExistOnlyWhileActive) {
  EffectBench bench;
  D fx;
  vartest::Rig& rig = bench.rig;
  rig.Add(fx, &bench.inBus, &bench.outBus);
  fx.NoteOn(0, Note_c(60, 100), false, false);
  EXPECT_FALSE(fx.IsActive()) << "a new delay starts inactive";
  EXPECT_EQ(fx.GetLength(), 0);
  fx.SetSampleRate(48000.0f);
  EXPECT_EQ(fx.GetLength(), 0) << "no line for an inactive part";
  fx.Activate();
  EXPECT_EQ(fx.GetLength(), 32768);
  EXPECT_TRUE(fx.IsReady());
  fx.SetSampleRate(96000.0f);
  EXPECT_EQ(fx.GetLength(), 65536);
  EXPECT_TRUE(fx.IsActive());
  fx.Deactivate();
  EXPECT_EQ(fx.GetLength(), 0);
  EXPECT_FALSE(fx.IsReady());
}

struct TailCase {
  const char* name;
  int32_t feed;
  int32_t timeTenthsMs;
  SyncNoteValue note;
  float bpm;
  double seconds;
  double tolerance;
};

TEST(DelayTailTest, TailCoversTheEchoesDownToMinus80Db) {
  for (const TailCase& c : {TailCase{"NoFeedback500ms", 0, 5000, 3, 120.0f, 0.6, 1e-4},
                            TailCase{"Feed99At500ms", 99, 5000, 3, 120.0f, 462.9, 0.5},
                            TailCase{"Feed40At100ms", 40, 1000, 3, 120.0f, 0.1 * 10.05 + 0.1, 0.01},
                            TailCase{"HalfAt60HalvedFirst", 0, 1000, 4, 60.0f, 0.6, 1e-4}}) {
    EffectBench bench;
    D fx;
    bench.Start(fx);
    fx.SetTempo(c.bpm);
    Put(fx, D::kFeed, c.feed);
    Put(fx, D::kTime, c.timeTenthsMs);
    Put(fx, D::kTimeNote, c.note);
    EXPECT_NEAR(fx.TailSeconds(), c.seconds, c.tolerance) << c.name;
  }
}

TEST(DelayTailTest, WithoutALineTheTailIsTheFixedPartAndNoSetGivesNone) {
  EffectBench bench;
  D fx;
  bench.Start(fx);
  fx.Deactivate();
  ASSERT_EQ(fx.GetLength(), 0);
  EXPECT_FLOAT_EQ(fx.TailSeconds(), 0.1f) << "no line: the time counts as 0";
  D unset;
  EXPECT_FLOAT_EQ(unset.TailSeconds(), 0.0f);
}

TEST(DelayTailTest, RunKeepsTheLastEchoAudibleThroughTheTail) {
  EffectBench bench;
  D fx;
  bench.Start(fx);
  Plain(fx);  // tail 0.2 s = 8820 frames = 35 pieces of 256
  bench.Render(256, Impulse(100));
  const auto sounding = bench.RenderGated(256 * 40, Silence(), false);
  for (size_t i = 0; i < sounding.size(); ++i) EXPECT_EQ(sounding[i], i < 35) << "piece " << i;
  EXPECT_NEAR(bench.out[0][4510], 1.0, 1e-5) << "the echo inside the tail";
}

TEST(DelayPullBackTest, TheWriteIndexStepsBackAndTheEchoesKeepTheirTime) {
  EffectBench bench(22050.0f);  // L = 16384: the index reaches 32 L after 24 s
  D fx;
  bench.Start(fx);
  Plain(fx);
  ASSERT_EQ(fx.GetLength(), 16384);
  constexpr int64_t kPeriod = 4096;
  int32_t highest = 0;
  for (int32_t i = 0; i < 140; ++i) {
    bench.Render(kPeriod, ImpulseTrain(kPeriod));
    highest = std::max(highest, fx.GetWriteIndex());
  }
  EXPECT_LE(highest, 32 * 16384 + 256);
  EXPECT_LT(fx.GetWriteIndex(), 16 * 16384) << "stepped back at least once";
  const auto delays = TrainDelays(bench.out[0], kPeriod, 139, true);
  for (size_t i = 0; i < delays.size(); ++i) EXPECT_NEAR(delays[i], 2205.0, 0.01) << i;
}

// Whole ticks run four or eight frames to a vector unless a tap reads what the tick
// writes; either way the output is the frame-by-frame walk's, sample for
// sample: with a tap gliding across the write, through the ring's wrap, in
// pieces that cut ticks short, and for each loop filter and output kind,
// with the baseline ticks and the wider ones.
struct TickCase {
  const char* name;
  float rate;
  int32_t timeTenthsMs;
  int32_t laterTimeTenthsMs;  // set halfway through
  int32_t depth;
  int32_t modRate;  // hundredths of a Hz
  int32_t filter;
  bool stereoInput;
  bool replacing;
  int32_t piece;
};

void PrintTo(const TickCase& c, std::ostream* os) {
  *os << c.name;
}

class DelayTickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(DelayTickTest, VectorTicksMatchTheFrameLoop) {
  const TickCase& c = GetParam();
  // The line (8192 at 11025 Hz .. 32768 at 44100 Hz) wraps at least once.
  constexpr int64_t frames = 40000;
  const auto render = [&](bool frameLoop, bool baselineTicks) {
    D::UseFrameLoop(frameLoop);
    D::UseBaselineTicks(baselineTicks);
    EffectBench bench(c.rate);
    std::unique_ptr<D> fx = c.replacing ? std::make_unique<Delay2R_c>() : std::make_unique<D>();
    bench.Start(*fx);
    Put(*fx, D::kFeed, 90);
    Put(*fx, D::kWet, 70);
    Put(*fx, D::kModRate, c.modRate);
    Put(*fx, D::kModDepth, c.depth);
    Put(*fx, D::kFilter, c.filter);
    Put(*fx, D::kTime, c.timeTenthsMs);
    fx->RequestReset();
    const Input noise = Noise(0.5f, true);
    bench.Render(frames / 2, noise, c.stereoInput, c.piece);
    Put(*fx, D::kTime, c.laterTimeTenthsMs);
    bench.Render(frames - frames / 2, [&](int64_t frame, float* l, float* r) { noise(frame + frames / 2, l, r); },
                 c.stereoInput, c.piece);
    D::UseFrameLoop(false);
    D::UseBaselineTicks(false);
    EXPECT_TRUE(bench.allFinite);
    return bench.out;
  };
  const Stereo reference = render(true, true);
  for (const bool baselineTicks : {false, true}) {
    const Stereo vectors = render(false, baselineTicks);
    for (size_t side = 0; side < 2; ++side) {
      const auto& a = reference[side];
      const auto& b = vectors[side];
      ASSERT_EQ(a.size(), static_cast<size_t>(frames));
      ASSERT_EQ(b.size(), a.size());
      // The echoes are there, so equal outputs say something.
      ASSERT_GT(WindowPeak(a, frames - 4000, frames), 0.5);
      const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
      EXPECT_EQ(at, static_cast<std::ptrdiff_t>(a.size()))
          << "side " << side << (baselineTicks ? " baseline" : " wide") << " ticks, first differs at frame " << at;
    }
  }
}

// Depth 0.99 on 10 ms at 11025 Hz brings the right tap's target within
// 1.1 frames of the write; swept slowly the tap follows it there, so ticks
// read what they write. Depth 0 keeps the taps at normal speed, where a
// tick reads runs of the line, except across the ring's end and while a
// new time glides.
constexpr TickCase kTicks[] = {
    {"SteadyTapsThroughTheWrap", 44100.0f, 503, 503, 0, 100, 0, true, false, 256},
    {"SteadyThenGlidingMonoTwinPiece64", 22050.0f, 300, 700, 0, 100, -40, false, true, 64},
    {"TapCloserThanATick11k", 11025.0f, 100, 100, 990, 10, 0, true, false, 256},
    {"TimeChangeMonoPiece61", 22050.0f, 1000, 200, 300, 200, 0, false, false, 61},
    {"LowPassTwinPiece200", 22050.0f, 2000, 3000, 300, 200, -60, true, true, 200},
    {"HighPassPiece13", 44100.0f, 500, 50, 100, 200, 100, true, false, 13},
    {"HighPassMonoTwinClose", 11025.0f, 100, 100, 990, 10, 80, false, true, 256},
};
INSTANTIATE_TEST_SUITE_P(Ticks, DelayTickTest, ::testing::ValuesIn(kTicks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace delay_test
