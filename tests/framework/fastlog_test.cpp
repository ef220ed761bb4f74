// The in-line logarithm the control-rate coefficients use: it must give the
// library's value to well inside a float's rounding over the whole positive
// range (a coefficient one unit off is inaudible; a wrong octave is not),
// be exact where the logarithm is, and hand the edges to the library.
#include "framework/FastLog.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Distance in units of the last place between two finite floats.
int64_t UnitsApart(float a, float b) {
  const auto ordered = [](float x) {
    const auto bits = static_cast<int64_t>(std::bit_cast<int32_t>(x));
    return bits < 0 ? -(bits & 0x7fffffff) : bits;
  };
  return std::llabs(ordered(a) - ordered(b));
}

TEST(FastLog, FollowsTheDoubleLogarithmAcrossEveryBinade) {
  // Every 9973rd float from the smallest normal to the largest finite: all
  // exponents, mantissas spread over each binade.
  double worst = 0.0;
  for (uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 9973u) {
    const float x = std::bit_cast<float>(bits);
    const double exact = std::log(static_cast<double>(x));
    const double error = std::fabs(dsp::NaturalLog(x) - exact);
    // Relative where the logarithm is away from zero, absolute near x = 1.
    worst = std::fmax(worst, error / std::fmax(std::fabs(exact), 1e-3));
    ASSERT_LE(UnitsApart(dsp::LogFloat(x), static_cast<float>(exact)), 1) << "x = " << x;
    ASSERT_LE(UnitsApart(dsp::Log10Float(x), static_cast<float>(std::log10(static_cast<double>(x)))), 1) << "x = " << x;
  }
  EXPECT_LT(worst, 1e-9);
}

struct ExactCase {
  const char* name;
  float x;
  double ln;
};

class FastLogExact : public ::testing::TestWithParam<ExactCase> {};

// Powers of two are k ln 2 up to the constant's rounding; one is zero; the
// neighbours of one keep their tiny logarithm to full relative accuracy
// (where a table step and the series could cancel); the split's ends and
// the widest step of the series stay far inside a float's rounding.
TEST_P(FastLogExact, GivesTheKnownValue) {
  const ExactCase& c = GetParam();
  const double got = dsp::NaturalLog(c.x);
  if (c.ln == 0.0)
    EXPECT_EQ(got, 0.0);
  else
    EXPECT_NEAR(got, c.ln, std::fabs(c.ln) * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Points, FastLogExact,
                         ::testing::Values(ExactCase{"One", 1.0f, 0.0}, ExactCase{"Two", 2.0f, 0.6931471805599453},
                                           ExactCase{"Half", 0.5f, -0.6931471805599453},
                                           ExactCase{"TwoTo100", 0x1p100f, 100.0 * 0.6931471805599453},
                                           ExactCase{"SmallestNormal", std::numeric_limits<float>::min(),
                                                     -126.0 * 0.6931471805599453},
                                           ExactCase{"AboveOne", 0x1.000002p0f, std::log1p(0x1p-23)},
                                           ExactCase{"BelowOne", 0x1.fffffep-1f, std::log1p(-0x1p-24)},
                                           ExactCase{"SplitBottom", 0.703125f, std::log(0.703125)},
                                           ExactCase{"SplitTop", 0x1.67fffep0f, std::log(0x1.67fffep0)},
                                           ExactCase{"WidestStepAboveOne", 0x1.03fffep0f, std::log(0x1.03fffep0)}),
                         [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

struct EdgeCase {
  const char* name;
  float x;
};

class FastLogEdge : public ::testing::TestWithParam<EdgeCase> {};

// Inputs outside the positive normal floats give what the library gives:
// -inf at zero, not a number below it, +inf at +inf, the subnormals' finite
// values.
TEST_P(FastLogEdge, KeepsTheLibrarysValue) {
  const float x = GetParam().x;
  const float expected = std::log(x);
  const float got = dsp::LogFloat(x);
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(got));
  else
    EXPECT_EQ(got, expected);
  const float expected10 = std::log10(x);
  const float got10 = dsp::Log10Float(x);
  if (std::isnan(expected10))
    EXPECT_TRUE(std::isnan(got10));
  else if (std::isinf(expected10))
    EXPECT_EQ(got10, expected10);
  else
    EXPECT_LE(UnitsApart(got10, expected10), 1);
}

INSTANTIATE_TEST_SUITE_P(Edges, FastLogEdge,
                         ::testing::Values(EdgeCase{"Zero", 0.0f}, EdgeCase{"NegativeZero", -0.0f},
                                           EdgeCase{"Negative", -2.0f},
                                           EdgeCase{"Infinity", std::numeric_limits<float>::infinity()},
                                           EdgeCase{"NegativeInfinity", -std::numeric_limits<float>::infinity()},
                                           EdgeCase{"NotANumber", std::numeric_limits<float>::quiet_NaN()},
                                           EdgeCase{"Subnormal", std::numeric_limits<float>::denorm_min() * 3.0f}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace
