// The shared sample-loop helpers: the octave curve that turns control values
// into frequency and time ratios; bounds for non-finite values; the cubic
// soft clipper's turning-point clamp (without it a feedback loop runs away);
// the denormal flush.
#include "framework/DspUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

double Cents(double ratio) {
  return 1200.0 * std::log2(ratio);
}

TEST(OctaveCurve, IsExactAtZeroAndFollowsFourOctavesPerUnit) {
  EXPECT_EQ(dsp::OctaveCurve(0.0), 1.0);
  // A control value of 1 raises by about 15.9 (four octaves, a little flat).
  EXPECT_NEAR(dsp::OctaveCurve(1.0), 15.9, 0.05);
  // Across the whole control range it stays within 15 cents of 2^(4x).
  for (int i = -480; i <= 480; ++i) {
    const double x = i / 480.0;
    EXPECT_NEAR(Cents(dsp::OctaveCurve(x)), 4800.0 * x, 15.0) << "x = " << x;
  }
}

TEST(OctaveCurve, OneFortyEighthIsAboutOneSemitone) {
  EXPECT_NEAR(Cents(dsp::OctaveCurve(1.0 / 48.0)), 100.0, 2.0);
  EXPECT_NEAR(Cents(dsp::OctaveCurve(-1.0 / 48.0)), -100.0, 2.0);
}

TEST(OctaveCurve, RisesMonotonicallyAcrossTheControlRange) {
  double previous = dsp::OctaveCurve(-1.0);
  for (int i = -999; i <= 1000; ++i) {
    const double value = dsp::OctaveCurve(i / 1000.0);
    ASSERT_GT(value, previous) << "x = " << i / 1000.0;
    previous = value;
  }
}

}  // namespace

namespace {

struct NanAsZeroCase {
  const char* name;
  float in;
  float expected;
};

class ClampFiniteNanAsZeroTest : public ::testing::TestWithParam<NanAsZeroCase> {};

TEST_P(ClampFiniteNanAsZeroTest, MapsBrokenValuesIntoTheRange) {
  EXPECT_EQ(dsp::ClampFinite(GetParam().in, -1.0f, 2.0f, 0.0f), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ClampFiniteNanAsZeroTest,
                         ::testing::Values(NanAsZeroCase{"inside", 0.5f, 0.5f},
                                           NanAsZeroCase{"below", -3.0f, -1.0f}, NanAsZeroCase{"above", 7.0f, 2.0f},
                                           NanAsZeroCase{"nan", std::nanf(""), 0.0f},
                                           NanAsZeroCase{"plusInf", INFINITY, 2.0f},
                                           NanAsZeroCase{"minusInf", -INFINITY, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct BoundCase {
  const char* name;
  float in;
  float clampFinite;  // ClampFinite (x, -1, 2)
  float sample;       // ClampSample (x)
};

void PrintTo(const BoundCase& c, std::ostream* os) {
  *os << c.name;
}

class BoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundTest, MapsToABound) {
  const BoundCase& c = GetParam();
  EXPECT_EQ(dsp::ClampFinite(c.in, -1.0f, 2.0f), c.clampFinite);
  EXPECT_EQ(dsp::ClampSample(c.in), c.sample);
}

INSTANTIATE_TEST_SUITE_P(Values, BoundTest,
                         ::testing::Values(BoundCase{"Inside", 0.5f, 0.5f, 0.5f},
                                           BoundCase{"Large", 3e5f, 2.0f, dsp::kSignalLimit},
                                           BoundCase{"LargeNegative", -3e5f, -1.0f, -dsp::kSignalLimit},
                                           BoundCase{"PlusInfinity", kInf, 2.0f, dsp::kSignalLimit},
                                           BoundCase{"MinusInfinity", -kInf, -1.0f, -dsp::kSignalLimit},
                                           BoundCase{"NotANumber", kNaN, 2.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

TEST(SoftClipCubicTest, SmallValuesPassAndTheCurveIsMonotonic) {
  EXPECT_NEAR(dsp::SoftClipCubic(0.01f), 0.01f, 1e-6f);
  float last = dsp::SoftClipCubic(-10.0f);
  for (float x = -10.0f; x <= 10.0f; x += 0.01f) {
    const float y = dsp::SoftClipCubic(x);
    EXPECT_GE(y, last) << x;
    last = y;
  }
  // The plateau beyond the turning point is the curve's value there: 2 sqrt(2) / 3.
  EXPECT_NEAR(dsp::SoftClipCubic(1e6f), 0.9428090f, 1e-6f);
  EXPECT_NEAR(dsp::SoftClipCubic(-1e6f), -0.9428090f, 1e-6f);
  EXPECT_NEAR(dsp::SoftClipCubic(1e6, 0.166666), 1.4142136 - 2.8284271 * 0.166666, 1e-6) << "double form";
}

TEST(SoftClipCubicTest, FeedbackThroughItStaysBounded) {
  // y = clip (g x + 3 y): a loop gain of 3 drives an unclamped cubic to
  // infinity within a few samples.
  double y = 0.0;
  for (int i = 0; i < 1000; ++i) y = dsp::SoftClipCubic(0.5 + 3.0 * y, 1.0 / 6.0);
  EXPECT_TRUE(std::isfinite(y));
  EXPECT_LE(std::fabs(y), 0.9428091);
}

TEST(FlushDenormalTest, TinyValuesBecomeZero) {
  EXPECT_EQ(dsp::FlushDenormal(1e-20f), 0.0f);
  EXPECT_EQ(dsp::FlushDenormal(-1e-20), 0.0);
  EXPECT_EQ(dsp::FlushDenormal(1e-10f), 1e-10f);
  EXPECT_EQ(dsp::FlushDenormal(-1e-10), -1e-10);
}

// Delay-line reads: a tap position below zero must take its left neighbour
// (the floor), not the one toward zero, or the read extrapolates.
TEST(DelayLineReadTest, NegativePositionsReadBetweenTheirTrueNeighbours) {
  EXPECT_EQ(dsp::FloorToInt(2.5), 2);
  EXPECT_EQ(dsp::FloorToInt(-0.25), -1);
  EXPECT_EQ(dsp::FloorToInt(-3.0), -3);
  EXPECT_EQ(dsp::FloorToInt(-3.5), -4);
  // A ring of 8 holding its index: position p reads between floor(p) and the
  // next entry, both wrapped.
  float ring[8 + 17] = {};
  for (int i = 0; i < 8; ++i) ring[i] = static_cast<float>(i);
  struct Case {
    double position;
    float expected;
  };
  for (const Case& c : {Case{2.25, 2.25f}, Case{-0.25, 7.0f * 0.25f + 0.0f * 0.75f}, Case{-3.5, 4.5f}, Case{-8.0, 0.0f},
                        Case{7.5, 3.5f}, Case{15.75, 7.0f * 0.25f}}) {
    EXPECT_FLOAT_EQ(dsp::ReadRing(ring, 7, c.position), c.expected) << c.position;
  }
}

TEST(DelayLineSizeTest, PowersOfTwoCoverTheRequestedLength) {
  struct Case {
    int64_t n;
    int32_t length;
  };
  for (const Case& c : {Case{-5, 1}, Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{530, 1024}, Case{29988, 32768},
                        Case{32768, 32768}, Case{57330, 65536}, Case{int64_t{1} << 40, 1 << 30}})
    EXPECT_EQ(dsp::PowerOfTwoAtLeast(c.n), c.length) << c.n;
  float x[5] = {};
  dsp::FillAlternating(x, 4, 1e-7f);
  EXPECT_EQ(x[0], 1e-7f);
  EXPECT_EQ(x[1], -1e-7f);
  EXPECT_EQ(x[3], -1e-7f);
  EXPECT_EQ(x[4], 0.0f) << "nothing past n";
}

TEST(HalveToFitTest, HalvesUntilTheTimeFitsAndEndsWithoutRoom) {
  // 2 s at 44.1 kHz into 32768 frames: halved twice.
  EXPECT_DOUBLE_EQ(dsp::HalveToFit(2.0, 44100.0, 32768.0), 0.5);
  EXPECT_DOUBLE_EQ(dsp::HalveToFit(0.68, 44100.0, 32768.0), 0.68) << "fits as it is";
  // 1.3 s fills 57330 frames exactly: not 16 short of them, so halved once.
  EXPECT_DOUBLE_EQ(dsp::HalveToFit(1.3, 44100.0, 57330.0 - 16.0), 0.65);
  // No room at all: the loop would never end; it gives 0 at once.
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  for (double frames : {0.0, -1.0, kNaN}) EXPECT_EQ(dsp::HalveToFit(0.5, 44100.0, frames), 0.0) << frames;
  for (double seconds : {0.0, -1.0, kNaN, kInf}) EXPECT_EQ(dsp::HalveToFit(seconds, 44100.0, 1000.0), 0.0);
  EXPECT_EQ(dsp::HalveToFit(0.5, kInf, 1000.0), 0.0);
  EXPECT_LT(dsp::HalveToFit(1e300, 44100.0, 1000.0) * 44100.0, 1000.0);
}

TEST(GlideReadSpeedTest, SteadyAtTheTargetAndHeldToAQuarterAndFourTimes) {
  // The target is 8 frames ahead of where the tap is when on time.
  EXPECT_DOUBLE_EQ(dsp::GlideReadSpeed(108.0, 100.0), 1.0);
  // 800 frames late: 0.15 % of the gap per 8-frame tick.
  EXPECT_DOUBLE_EQ(dsp::GlideReadSpeed(908.0, 100.0), 1.15);
  EXPECT_DOUBLE_EQ(dsp::GlideReadSpeed(1e7, 0.0), 4.0);
  EXPECT_DOUBLE_EQ(dsp::GlideReadSpeed(-1e7, 0.0), 0.25);
}

TEST(SoftClipCubicTest, OwnTurningPointIsTheCurvesMaximum) {
  // 0.02 turns at 1 / sqrt (0.06): the curve rises up to there and holds
  // its value (2 / 3 of the turning point) beyond.
  constexpr double kTurn = 4.08248290463863;
  double last = dsp::SoftClipCubic(-100.0, 0.02, kTurn);
  for (double x = -100.0; x <= 100.0; x += 0.05) {
    const double y = dsp::SoftClipCubic(x, 0.02, kTurn);
    ASSERT_GE(y, last) << x;
    last = y;
  }
  EXPECT_NEAR(dsp::SoftClipCubic(1e9, 0.02, kTurn), kTurn * 2.0 / 3.0, 1e-9);
  EXPECT_NEAR(dsp::SoftClipCubic(0.5, 0.02, kTurn), 0.5 - 0.0025, 1e-12);
}

struct ModCase {
  double x;
  double m;
  double want;
};

TEST(PositiveModTest, StaysOnTheGridForEitherSign) {
  const ModCase cases[] = {{7.0, 5.0, 2.0},   {-1.0, 5.0, 4.0},         {-5.0, 5.0, 0.0},
                           {0.0, 5.0, 0.0},   {-9000.0, 6000.0, 3000.0}, {95999.5, 96000.0, 95999.5},
                           {-1e-300, 5.0, 0.0}};
  for (const ModCase& c : cases) {
    const double r = dsp::PositiveMod(c.x, c.m);
    EXPECT_DOUBLE_EQ(r, c.want) << c.x << " mod " << c.m;
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, c.m);
  }
}

// The phases that call it rely on the library's result to the last bit: a
// sample at a wrap must not move when the call is left out.
TEST(ExactFmodTest, AgreesWithTheLibraryToTheBit) {
  const double values[] = {0.0,     -0.0,         127.999999999,   128.0,  128.0000001, 255.99999999999997,
                           256.0,   1000.3,       -0.25,           -128.0, -300.7,      1.0e-310,
                           -7.0e9,  6.0e11 + 0.5, 3.0e15,          1.0e300, std::nextafter(384.0, 0.0),
                           std::nextafter(64.0, 128.0)};
  for (const double x : values) {
    const double want128 = std::fmod(x, 128.0);
    const double want64 = std::fmod(x, 64.0);
    const double got128 = dsp::ExactFmod<128>(x);
    const double got64 = dsp::ExactFmod<64>(x);
    EXPECT_EQ(got128, want128) << x;
    EXPECT_EQ(got64, want64) << x;
    EXPECT_EQ(std::signbit(got128), std::signbit(want128)) << x;
  }
  EXPECT_TRUE(std::isnan(dsp::ExactFmod<128>(std::numeric_limits<double>::infinity())));
}

}  // namespace
