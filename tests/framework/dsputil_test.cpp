// The shared sample-loop helpers: the octave curve that turns control values
// into frequency and time ratios.
#include "framework/DspUtil.h"

#include <gtest/gtest.h>

#include <cmath>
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

struct ClampOrZeroCase {
  const char* name;
  float in;
  float expected;
};

class ClampOrZeroTest : public ::testing::TestWithParam<ClampOrZeroCase> {};

TEST_P(ClampOrZeroTest, MapsBrokenValuesIntoTheRange) {
  EXPECT_EQ(dsp::ClampOrZero(GetParam().in, -1.0f, 2.0f), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ClampOrZeroTest,
                         ::testing::Values(ClampOrZeroCase{"inside", 0.5f, 0.5f},
                                           ClampOrZeroCase{"below", -3.0f, -1.0f}, ClampOrZeroCase{"above", 7.0f, 2.0f},
                                           ClampOrZeroCase{"nan", std::nanf(""), 0.0f},
                                           ClampOrZeroCase{"plusInf", INFINITY, 2.0f},
                                           ClampOrZeroCase{"minusInf", -INFINITY, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
