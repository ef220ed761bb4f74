// Global filter effect: the four responses, the level control on dry and
// wet, the saturation and resonance ends, the LFO sweep of +-3 octaves with
// the coefficient's limit, the release tail (and its frame count at high
// rates), and resume keeping the filter memories.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "tests/variators/insert_rig.h"
#include "variators/GloFil.h"

namespace glofil_test {

namespace {

using namespace vartest;

class GloFilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.AddRow(r.fx.GetLfo());
    r.Start();
    r.fx.Resume();
  }
  // A linear filter: no saturation, no sweep.
  void Linear() {
    r.Set(GloFil_c::kSaturation, 0);
    r.Set(GloFil_c::kModDepth, 0);
  }
  double LevelDb(double f) {
    r.drive.Clear();
    r.drive.Render(16384, Sine(f, 0.1), false);
    return ToDb(ToneAmplitude(r.drive.captured[0], 8192, f) / 0.1);
  }
  EffectRig<GloFilR_c> r;
};

struct ResponseCase {
  const char* name;
  int32_t type;
  double pass;
  double stop;
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
  *os << c.name;
}

class GloFilResponseTest : public GloFilTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(GloFilResponseTest, PassesOneBandAndStopsTheOther) {
  const ResponseCase& c = GetParam();
  Linear();
  r.Set(GloFil_c::kType, c.type);
  // "Cutoff" 3142 sets the coefficient 0.1425, which puts the filter's
  // centre where 2 sin (pi f / rate) equals it: about 1000 Hz.
  r.Set(GloFil_c::kCutoff, 3142);
  EXPECT_GT(LevelDb(c.pass), -3.5);
  // Low-pass plus high-pass of this filter only dips by 17 dB at the centre.
  EXPECT_LT(LevelDb(c.stop), c.type == GloFil_c::kBr12 ? -14.0 : -24.0);
}

const ResponseCase kResponses[] = {
    {"LowPass", GloFil_c::kLp12, 100.0, 12000.0},
    {"HighPass", GloFil_c::kHp12, 12000.0, 60.0},
    {"BandPass", GloFil_c::kBp12, 1000.0, 30.0},
    {"Notch", GloFil_c::kBr12, 100.0, 1000.0},
};

INSTANTIATE_TEST_SUITE_P(Types, GloFilResponseTest, ::testing::ValuesIn(kResponses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GloFilTest, DryOnlyIsTheInputAtTheLevel) {
  Linear();
  r.Set(GloFil_c::kWet, 0);
  // -6 dB in 1/5 dB steps: a gain of 2^(-30/30) = 0.5.
  r.Set(GloFil_c::kLevel, -30);
  const auto input = Sine(3000.0, 0.8);
  r.drive.Render(2048, input, true);
  float x = 0.0f, unused = 0.0f;
  for (size_t i = 0; i < r.drive.captured[0].size(); ++i) {
    input(static_cast<int64_t>(i), &x, &unused);
    ASSERT_NEAR(r.drive.captured[0][i], 0.5f * x, 1e-6f) << i;
    ASSERT_NEAR(r.drive.captured[1][i], 0.5f * x, 1e-6f) << i;
  }
}

TEST_F(GloFilTest, LowestLevelSilencesDryAndWet) {
  r.Set(GloFil_c::kWet, 50);
  r.Set(GloFil_c::kLevel, -91);
  EXPECT_EQ(r.fx.GetWetGain(), 0.0f);
  EXPECT_EQ(r.fx.GetDryGain(), 0.0f);
  r.drive.Render(4096, Sine(440.0, 0.9), true);
  EXPECT_EQ(PeakAbs(r.drive.captured[0]), 0.0f);
  EXPECT_EQ(PeakAbs(r.drive.captured[1]), 0.0f);
}

TEST_F(GloFilTest, SaturationAndResonanceEnds) {
  r.Set(GloFil_c::kSaturation, 0);
  r.TakeChanges();
  EXPECT_FLOAT_EQ(r.fx.GetSaturation(), 0.000001f);
  r.Set(GloFil_c::kSaturation, 100);
  r.TakeChanges();
  EXPECT_FLOAT_EQ(r.fx.GetSaturation(), 0.999999f);
  r.Set(GloFil_c::kResonance, 100);
  r.TakeChanges();
  EXPECT_DOUBLE_EQ(r.fx.GetResonanceTerm(), 1.0);  // damping 0
  r.Set(GloFil_c::kResonance, 0);
  r.TakeChanges();
  EXPECT_DOUBLE_EQ(r.fx.GetResonanceTerm(), 0.0);  // damping 1
}

TEST_F(GloFilTest, FullSaturationSquashesLoudInput) {
  r.Set(GloFil_c::kModDepth, 0);
  r.Set(GloFil_c::kSaturation, 100);
  r.Set(GloFil_c::kCutoff, 20000);
  // The input stage tends to 0.35 x in / (|in| + 0.001): the crests of a
  // low tone come out near 0.35, whatever its level.
  constexpr double kPeriod = kRate / 60.0;
  for (double amplitude : {0.5, 1.0}) {
    r.drive.Clear();
    r.drive.Render(8192, Sine(60.0, amplitude), false);
    for (int32_t k = 1; k < 10; ++k) {
      const auto crest = static_cast<size_t>(kPeriod * (k + 0.25));
      EXPECT_NEAR(r.drive.captured[0][crest], 0.35f, 0.01f) << amplitude << " crest " << k;
    }
  }
}

TEST_F(GloFilTest, FullDepthSweepsThreeOctavesEachWay) {
  r.Set(GloFil_c::kModDepth, 100);
  double low = 1e9, high = -1e9;
  r.drive.beforePiece = [&](int64_t first, int32_t) {
    if (first == 0) return;
    low = std::min(low, r.fx.GetFrequencyCoefficient());
    high = std::max(high, r.fx.GetFrequencyCoefficient());
  };
  // 1 Hz: a whole cycle in 1 s.
  r.drive.Render(static_cast<int64_t>(1.2 * kRate), Constant(0.0f), false, false, 8);
  // At 10000 Hz the top of the sweep (x 8) reaches the limit 1.
  EXPECT_DOUBLE_EQ(high, 1.0);
  EXPECT_NEAR(low, 10000.0 * 2.0 / kRate / 8.0, 10000.0 * 2.0 / kRate / 8.0 * 0.03);
}

TEST_F(GloFilTest, SpeedAndNoteValueReachTheLfo) {
  r.Set(GloFil_c::kModSpeed, 250);
  r.Set(GloFil_c::kRateNote, 20);
  EXPECT_EQ(r.fx.GetLfo().GetInt(0, LFOSimp_c::kFrequency), 250);
  EXPECT_EQ(r.fx.GetLfo().GetInt(0, LFOSimp_c::kNoteValue), 20);
}

TEST_F(GloFilTest, SelfOscillationOnAFullScaleSineStaysBounded) {
  r.Set(GloFil_c::kResonance, 100);
  r.Set(GloFil_c::kModDepth, 100);
  r.Set(GloFil_c::kModSpeed, 400);
  for (int32_t type : {GloFil_c::kLp12, GloFil_c::kHp12, GloFil_c::kBp12, GloFil_c::kBr12}) {
    for (int32_t saturation : {0, 100}) {
      r.Set(GloFil_c::kType, type);
      r.Set(GloFil_c::kSaturation, saturation);
      r.drive.Clear();
      r.drive.Render(static_cast<int64_t>(10.0 * kRate), Sine(1000.0, 1.0), true, false);
      EXPECT_TRUE(r.drive.allFinite) << type << " " << saturation;
      r.drive.Clear();
      r.drive.Render(8192, Sine(1000.0, 1.0), true);
      // The band limit holds the resonance: the output stays a few times
      // the input, never running away.
      EXPECT_LT(PeakAbs(r.drive.captured[0]), 20.0f) << type << " " << saturation;
    }
  }
}

struct TailCase {
  const char* name;
  int32_t resonance;
  float seconds;
};

void PrintTo(const TailCase& c, std::ostream* os) {
  *os << c.name;
}

class GloFilTailTest : public GloFilTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(GloFilTailTest, TailFollowsTheResonance) {
  r.Set(GloFil_c::kResonance, GetParam().resonance);
  EXPECT_NEAR(r.fx.TailSeconds(), GetParam().seconds, GetParam().seconds * 1e-4f);
}

const TailCase kTails[] = {
    {"NoResonance", 0, 0.1f},
    {"BelowTheBend", 95, 0.1f},
    // (0.98 - 0.94)^2 x 10000 + 0.1.
    {"Ringing", 98, 16.1f},
    {"SelfOscillating", 100, 3600.0f},
};

INSTANTIATE_TEST_SUITE_P(Resonance, GloFilTailTest, ::testing::ValuesIn(kTails),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GloFilTailFramesTest, HourLongTailFitsTheFrameCountAtAnyRate) {
  for (float rate : {44100.0f, 768000.0f}) {
    EffectRig<GloFilR_c> r(rate);
    r.Start();
    r.Set(GloFil_c::kResonance, 100);
    ASSERT_TRUE(r.fx.Run(true, 256));
    // 3600 s at 768 kHz are more frames than an int32 counts: held there.
    ASSERT_TRUE(r.fx.Run(false, 256));
    const double want = std::min(3600.0 * rate, 2147483647.0) - 256.0;
    EXPECT_EQ(r.fx.GetTailFrames(), static_cast<int32_t>(want)) << rate;
    EXPECT_TRUE(r.fx.Run(false, 256));
  }
}

TEST_F(GloFilTest, ResumeKeepsTheFilterMemories) {
  Linear();
  r.Set(GloFil_c::kCutoff, 500);
  r.drive.Render(4096, Constant(0.5f), true);
  const double low = r.fx.GetChannel(0).low;
  ASSERT_GT(std::fabs(low), 0.1);
  r.fx.Resume();
  EXPECT_EQ(r.fx.GetChannel(0).low, low);
  r.fx.ClearState();
  EXPECT_EQ(r.fx.GetChannel(0).low, 0.0);
  EXPECT_EQ(r.fx.GetFrequencyCoefficient(), 0.0);
}

TEST(GloFilReadyTest, ReadyOnlyWithACurrentSetAbove1000Hz) {
  EffectRig<GloFilR_c> none;
  none.fx.Update();
  EXPECT_FALSE(none.fx.IsReady()) << "no note yet";
  EffectRig<GloFilR_c> low(1000.0f);
  low.Start();
  EXPECT_FALSE(low.fx.IsReady());
  EffectRig<GloFilR_c> ok(8000.0f);
  ok.Start();
  EXPECT_TRUE(ok.fx.IsReady());
}

}  // namespace

}  // namespace glofil_test
