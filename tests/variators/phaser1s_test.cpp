// Phaser: the dry/wet mix and the feedback sign at low frequencies, the
// sweep range of the corner and the stereo offset of the right sweep, the
// rate handed to the embedded LFO, stage counts and their memories, the
// release tail and the restart on resume.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/variators/insert_rig.h"
#include "variators/AvxVectors.h"
#include "variators/Phaser1S.h"

namespace phaser1s_test {

namespace {

using namespace vartest;

class PhaserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.AddRow(r.fx.GetLfo());
    r.Start();
    r.fx.Resume();
  }
  EffectRig<Phaser1SR_c> r;
};

struct MixCase {
  const char* name;
  int32_t wet;
  bool invert;
  double gainDb;  // at 20 Hz, far below the corner
  double tolerance;
};

void PrintTo(const MixCase& c, std::ostream* os) {
  *os << c.name;
}

class PhaserMixTest : public PhaserTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(PhaserMixTest, LowFrequencyLevelFollowsTheMixAndTheSign) {
  const MixCase& c = GetParam();
  // One stage with a high corner: at 20 Hz the chain passes the input
  // nearly unchanged, times the sign (+-0.998), without feedback.
  r.Set(Phaser1S_c::kStages, 1);
  r.Set(Phaser1S_c::kCenter, 10000);
  r.Set(Phaser1S_c::kDepth, 1);
  r.Set(Phaser1S_c::kFeedback, 0);
  r.Set(Phaser1S_c::kWet, c.wet);
  r.Set(Phaser1S_c::kFeedbackInvert, c.invert ? 1 : 0);
  r.drive.Render(65536, Sine(20.0, 0.1), false);
  const double level = ToDb(ToneAmplitude(r.drive.captured[0], 8192, 20.0) / 0.1);
  if (c.gainDb < -60.0)
    EXPECT_LT(level, -30.0);
  else
    EXPECT_NEAR(level, c.gainDb, c.tolerance);
}

// Output = ((2 - wet) x 10) x (wet x 0.05 x 0.998 x sign + 0.05) x input.
const MixCase kMixes[] = {
    {"DryIsTheInput", 0, true, 0.0, 0.01},
    {"DryIsTheInputEitherSign", 0, false, 0.0, 0.01},
    // 10 x 0.0499 + 0.5 = 0.999.
    {"WetInPhase", 100, false, -0.0087, 0.02},
    // 10 x -0.0499 + 0.5 = 0.001.
    {"WetInvertedCancels", 100, true, -99.0, 0.0},
    // 15 x (0.02495 + 0.05) = 1.124.
    {"HalfWetInPhase", 50, false, 1.016, 0.03},
    // 15 x (0.05 - 0.02495) = 0.3758.
    {"HalfWetInverted", 50, true, -8.50, 0.1},
};

INSTANTIATE_TEST_SUITE_P(Table, PhaserMixTest, ::testing::ValuesIn(kMixes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhaserTest, DryIsTheInputSampleBySample) {
  r.Set(Phaser1S_c::kWet, 0);
  const auto input = Sine(1234.0, 0.7);
  r.drive.Render(4096, input, false);
  float x = 0.0f, unused = 0.0f;
  for (size_t i = 0; i < r.drive.captured[0].size(); ++i) {
    input(static_cast<int64_t>(i), &x, &unused);
    ASSERT_NEAR(r.drive.captured[0][i], x, 1e-6f) << i;
  }
}

// The corner coefficients seen at every 8-frame tick over `seconds`.
struct Sweep {
  float minLeft = 1e9f, maxLeft = -1e9f;
  float minRight = 1e9f, maxRight = -1e9f;
  float minSum = 1e9f, maxSum = -1e9f;
};

Sweep Track(EffectRig<Phaser1SR_c>& r, double seconds) {
  Sweep s;
  r.drive.beforePiece = [&](int64_t first, int32_t) {
    if (first == 0) return;
    const float l = r.fx.GetLeftCoefficient();
    const float rr = r.fx.GetRightCoefficient();
    s.minLeft = std::min(s.minLeft, l);
    s.maxLeft = std::max(s.maxLeft, l);
    s.minRight = std::min(s.minRight, rr);
    s.maxRight = std::max(s.maxRight, rr);
    s.minSum = std::min(s.minSum, l + rr);
    s.maxSum = std::max(s.maxSum, l + rr);
  };
  r.drive.Render(static_cast<int64_t>(seconds * kRate), Constant(0.0f), false, false, 8);
  r.drive.beforePiece = nullptr;
  return s;
}

TEST_F(PhaserTest, CornerSweepsAroundTheCentreByTheDepth) {
  // Defaults: 1760 Hz, depth 0.60, 0.4 Hz: one cycle in 2.5 s.
  const Sweep s = Track(r, 3.0);
  EXPECT_NEAR(s.minLeft, 0.0319f, 0.0002f);
  EXPECT_NEAR(s.maxLeft, 0.1277f, 0.0002f);
  // Without a stereo offset the right side follows the left.
  EXPECT_NEAR(s.minRight, s.minLeft, 1e-6f);
  EXPECT_NEAR(s.maxRight, s.maxLeft, 1e-6f);
}

TEST_F(PhaserTest, FullStereoPutsTheRightSweepHalfACycleBehind) {
  r.Set(Phaser1S_c::kStereo, 100);
  const Sweep s = Track(r, 3.0);
  EXPECT_NEAR(s.minRight, 0.0319f, 0.0002f);
  EXPECT_NEAR(s.maxRight, 0.1277f, 0.0002f);
  // Half a triangle cycle apart the two sweeps mirror each other around
  // the centre: their sum stays at twice the centre's coefficient.
  const float centre = 2.0f * 1760.0f * 2.0f / kRate;
  EXPECT_NEAR(s.minSum, centre, 0.002f);
  EXPECT_NEAR(s.maxSum, centre, 0.002f);
}

TEST_F(PhaserTest, SpeedAndNoteValueReachTheLfo) {
  r.Set(Phaser1S_c::kSpeed, 290);
  r.Set(Phaser1S_c::kRateNote, 7);
  EXPECT_EQ(r.fx.GetLfo().GetInt(0, LFOSimp_c::kFrequency), 29);
  EXPECT_EQ(r.fx.GetLfo().GetInt(0, LFOSimp_c::kNoteValue), 7);
  r.Set(Phaser1S_c::kRateNote, kNoteValueOff);
  r.Set(Phaser1S_c::kSpeed, 1000);
  // The running quarter cycle ends at the old rate (0.625 s), then 1 Hz
  // takes the corner down to the other end by 1.125 s.
  const Sweep s = Track(r, 1.5);
  EXPECT_NEAR(s.minLeft, 0.0319f, 0.0005f);
  EXPECT_NEAR(s.maxLeft, 0.1277f, 0.0005f);
}

TEST_F(PhaserTest, UnusedStagesKeepTheirMemory) {
  r.Set(Phaser1S_c::kStages, 9);
  r.drive.Render(2048, Sine(500.0, 0.8), true);
  const float seventh = r.fx.GetStageMemory(0, 6);
  ASSERT_NE(seventh, 0.0f);
  r.Set(Phaser1S_c::kStages, 3);
  r.drive.Render(2048, Sine(500.0, 0.8), true);
  EXPECT_EQ(r.fx.GetStageMemory(0, 6), seventh);
  EXPECT_NE(r.fx.GetStageMemory(0, 2), 0.0f);
}

TEST_F(PhaserTest, MoreStagesMoreNotches) {
  // Without feedback and fully wet, every two stages add a notch where the
  // chain turns the phase by a further 360 degrees.
  r.Set(Phaser1S_c::kWet, 100);
  r.Set(Phaser1S_c::kFeedback, 0);
  r.Set(Phaser1S_c::kFeedbackInvert, 0);
  r.Set(Phaser1S_c::kDepth, 1);
  r.Set(Phaser1S_c::kCenter, 1000);
  const auto notches = [&](int32_t stages) {
    r.Set(Phaser1S_c::kStages, stages);
    int32_t count = 0;
    double previous = 0.0, beforePrevious = 0.0;
    for (double f = 50.0; f < 20000.0; f *= 1.05) {
      r.drive.Clear();
      r.drive.Render(8192, Sine(f, 0.1), false);
      const double level = ToneAmplitude(r.drive.captured[0], 4096, f);
      if (f > 60.0 && previous < beforePrevious && previous < level && previous < 0.05) ++count;
      beforePrevious = previous;
      previous = level;
    }
    return count;
  };
  EXPECT_EQ(notches(2), 1);
  EXPECT_EQ(notches(6), 3);
}

TEST_F(PhaserTest, MaximumFeedbackOnAFullScaleSineStaysBounded) {
  for (int32_t invert : {0, 1}) {
    r.Set(Phaser1S_c::kFeedback, 99);
    r.Set(Phaser1S_c::kFeedbackInvert, invert);
    r.Set(Phaser1S_c::kStages, 9);
    r.Set(Phaser1S_c::kWet, 100);
    r.Set(Phaser1S_c::kDepth, 99);
    r.Set(Phaser1S_c::kCenter, 10000);
    r.Set(Phaser1S_c::kSpeed, 1000);
    r.drive.Clear();
    r.drive.Render(static_cast<int64_t>(10.0 * kRate), Sine(1000.0, 1.0), true, false);
    EXPECT_TRUE(r.drive.allFinite) << invert;
    // The clipped chain stays within 0.943 (its turning point): at most
    // 10 x 0.943 + 0.5 x 1 comes out.
    r.drive.Clear();
    r.drive.Render(8192, Sine(1000.0, 1.0), true);
    EXPECT_LT(PeakAbs(r.drive.captured[0]), 9.95f) << invert;
    EXPECT_GT(PeakAbs(r.drive.captured[0]), 1.0f) << invert;
  }
}

// The chains with fused multiply-adds (where the processor has them)
// against the exact ones: the same sound far below hearing, through a
// resonant feedback loop, its inverted sign, a full stereo sweep and a mono
// input, for stage counts that fill the vector of eight differently.
struct FusedCase {
  const char* name;
  int32_t stages;
  int32_t feedback;
  bool invert;
  bool stereoInput;
};

void PrintTo(const FusedCase& c, std::ostream* os) {
  *os << c.name;
}

class PhaserFusedTest : public ::testing::TestWithParam<FusedCase> {};

TEST_P(PhaserFusedTest, FusedChainSoundsAsTheExactOne) {
  if (!variator::ProcessorHasAvx2Fma()) GTEST_SKIP() << "no AVX2 with FMA here";
  const FusedCase& c = GetParam();
  std::vector<float> outputs[2][2];
  for (int32_t exact = 0; exact < 2; ++exact) {
    Phaser1S_c::UseExactChain(exact == 1);
    EffectRig<Phaser1SR_c> rig;
    rig.AddRow(rig.fx.GetLfo());
    rig.Start();
    rig.fx.Resume();
    rig.Set(Phaser1S_c::kStages, c.stages);
    rig.Set(Phaser1S_c::kFeedback, c.feedback);
    rig.Set(Phaser1S_c::kFeedbackInvert, c.invert ? 1 : 0);
    rig.Set(Phaser1S_c::kStereo, 100);
    rig.Set(Phaser1S_c::kWet, 100);
    rig.Set(Phaser1S_c::kSpeed, 1000);
    rig.drive.Render(static_cast<int64_t>(kRate / 2), Sine(220.0, 0.8), c.stereoInput);
    for (int32_t ch = 0; ch < 2; ++ch) outputs[exact][ch] = Channel(rig.drive, ch);
  }
  Phaser1S_c::UseExactChain(false);
  for (int32_t ch = 0; ch < 2; ++ch) {
    const float peak = PeakAbs(outputs[1][ch]);
    ASSERT_GT(peak, 0.3f) << c.name;
    ASSERT_EQ(outputs[0][ch].size(), outputs[1][ch].size());
    float worst = 0.0f;
    for (size_t i = 0; i < outputs[0][ch].size(); ++i)
      worst = std::max(worst, std::fabs(outputs[0][ch][i] - outputs[1][ch][i]));
    // -94 dB of the peak: a loop that resonates at 99 % feedback carries
    // the roundings of many frames (about -100 dB of it here).
    EXPECT_LE(worst, peak * 2e-5f) << c.name << ", channel " << ch;
  }
}

constexpr FusedCase kFusedCases[] = {
    {"FourStages", 4, 90, false, true},
    {"FiveStagesInverted", 5, 99, true, true},
    {"SixStagesMono", 6, 70, false, false},
    {"SevenStages", 7, 99, false, true},
};
INSTANTIATE_TEST_SUITE_P(Table, PhaserFusedTest, ::testing::ValuesIn(kFusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TailCase {
  const char* name;
  int32_t feedback;
  float seconds;
};

void PrintTo(const TailCase& c, std::ostream* os) {
  *os << c.name;
}

class PhaserTailTest : public PhaserTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(PhaserTailTest, TailFollowsTheFeedback) {
  r.Set(Phaser1S_c::kFeedback, GetParam().feedback);
  EXPECT_NEAR(r.fx.TailSeconds(), GetParam().seconds, GetParam().seconds * 0.002f);
}

const TailCase kTails[] = {
    {"NoFeedback", 0, 0.1f},
    {"AtTheBend", 90, 0.1f},
    // (-4 / log10 0.95)^2 x 0.0002 + 0.1.
    {"NinetyFive", 95, 6.5486f},
    {"Maximum", 99, 168.06f},
};

INSTANTIATE_TEST_SUITE_P(Feedback, PhaserTailTest, ::testing::ValuesIn(kTails),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhaserNoSetTest, NoTailWithoutACurrentSet) {
  Phaser1S_c p;
  EXPECT_EQ(p.TailSeconds(), 0.0f);
}

TEST_F(PhaserTest, ResumeRestartsTheSweepAndClearsTheStages) {
  r.drive.Render(30000, Sine(300.0, 0.5), true);
  ASSERT_NE(r.fx.GetStageMemory(0, 0), 0.0f);
  r.fx.Resume();
  for (int32_t k = 0; k < Phaser1S_c::kMaxStages; ++k) EXPECT_EQ(r.fx.GetStageMemory(1, k), 0.0f);
  // The triangle starts again at 0 heading up: the first ticks sit just
  // above the centre.
  const Sweep s = Track(r, 0.01);
  const float centre = 1760.0f * 2.0f / kRate;
  EXPECT_GE(s.minLeft, centre);
  EXPECT_LT(s.maxLeft, centre * 1.05f);
}

// A one-channel input processed in place (the effect reads and writes one
// bus): the right side takes in what the left side has just put out, as it
// always has (factory programs sound so). The same phaser on two buses, fed
// the input on the left and that left output on the right, gives both
// sides sample for sample.
TEST(PhaserInPlaceTest, RightSideTakesInTheLeftOutput) {
  const auto configure = [](Phaser1S_c& fx) {
    for (const auto& [index, value] : {std::pair{Phaser1S_c::kStages, 5}, std::pair{Phaser1S_c::kFeedback, 70},
                                       std::pair{Phaser1S_c::kWet, 100}, std::pair{Phaser1S_c::kStereo, 50}}) {
      fx.SetInt(0, index, value);
      fx.Recalculate(1, 0, index);
    }
  };
  constexpr int32_t kFrames = 4 * kPiece;
  const Driver::Input input = Sine(440.0, 0.5);
  Rig rig;
  InBuffer2_c bus;
  MakeBus(bus, "EffBuf0", 2);
  Phaser1SR_c inPlace;
  rig.Add(inPlace, &bus, &bus);
  int32_t row = -1;
  rig.table.RegisterModuleRow(&row, &inPlace.GetLfo(), 0, 1, 0);
  ASSERT_GE(row, 0);
  inPlace.NoteOn(0, Note_c(60, 100), false, false);
  inPlace.ParameterChanged(0, -1);
  inPlace.Update();
  inPlace.Resume();
  configure(inPlace);
  std::vector<float> left;
  std::vector<float> right;
  std::vector<float> x(kPiece);
  std::vector<float> unused(kPiece);
  for (int32_t done = 0; done < kFrames; done += kPiece) {
    for (int32_t i = 0; i < kPiece; ++i) input(done + i, &x[static_cast<size_t>(i)], &unused[static_cast<size_t>(i)]);
    WriteBus(bus, {x.data()}, kPiece);
    inPlace.Process(kPiece);
    const auto out = ReadBus(bus, kPiece);
    ASSERT_EQ(out[0].size(), static_cast<size_t>(kPiece));
    left.insert(left.end(), out[0].begin(), out[0].end());
    right.insert(right.end(), out[1].begin(), out[1].end());
  }

  EffectRig<Phaser1SR_c> apart;
  apart.AddRow(apart.fx.GetLfo());
  apart.Start();
  apart.fx.Resume();
  configure(apart.fx);
  apart.drive.Render(
      kFrames,
      [&](int64_t frame, float* l, float* r) {
        input(frame, l, r);
        *r = left[static_cast<size_t>(frame)];
      },
      true);
  // The left output differs from the input, so the right side's input says something.
  ASSERT_GT(PeakAbs(left), 0.05f);
  ASSERT_NE(left, std::vector<float>(x.begin(), x.end()));
  for (size_t side = 0; side < 2; ++side) {
    const auto& expected = side == 0 ? left : right;
    const auto& got = apart.drive.captured[side];
    ASSERT_EQ(got.size(), expected.size());
    const auto at = std::mismatch(expected.begin(), expected.end(), got.begin()).first - expected.begin();
    EXPECT_EQ(at, static_cast<std::ptrdiff_t>(expected.size())) << "side " << side << " first differs at frame " << at;
  }
}

}  // namespace

}  // namespace phaser1s_test
