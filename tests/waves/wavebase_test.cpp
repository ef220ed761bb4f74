// Buffer operations of the sample stores on known signals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "waves/WaveBase.h"

namespace {

class WaveBaseTest : public ::testing::Test {
 protected:
  WaveBase_c ops;
};

TEST_F(WaveBaseTest, OffsetRemovalNeedsMoreThanFortyFrames) {
  std::vector<float> forty(40, 0.5f);
  ops.RemoveDcOffset(forty.data(), 40);
  for (float x : forty) EXPECT_EQ(x, 0.5f);

  // 41 frames: ramp of 10 (41 x 0.25 + 0.5 = 10.75, truncated).
  std::vector<float> x(41, 0.5f);
  ops.RemoveDcOffset(x.data(), 41);
  // The offset d is the buffer's sum divided by the frames outside one ramp, 20.5 / 31, and every
  // frame ends scaled by g = 1 / (1 + d).
  const double d = 0.5 * 41 / (41 - 10);
  const double g = 1.0 / (1.0 + d);
  EXPECT_NEAR(x[0], 0.5 * g, 1e-6);         // ramp starts at no offset
  EXPECT_NEAR(x[9], (0.5 - d) * g, 1e-6);   // ramp ends at the full offset
  EXPECT_NEAR(x[20], (0.5 - d) * g, 1e-6);  // middle frame
  EXPECT_NEAR(x[31], (0.5 - d) * g, 1e-6);  // ramp out begins at the full offset
  EXPECT_NEAR(x[40], 0.5 * g, 1e-6);
}

TEST_F(WaveBaseTest, ConstantBufferLosesItsOffset) {
  const float c = 0.3f;
  std::vector<float> x(1000, c);
  ops.RemoveDcOffset(x.data(), 1000);
  // Here the sum of 300 is divided by 900, and frames 100 to 899 carry the full offset before the
  // scaling by 1 / (1 + |d|).
  const double d = 1000.0 * c / 900.0;
  for (int i = 100; i < 900; ++i) ASSERT_NEAR(x[i], (c - d) / (1.0 + std::fabs(d)), 1e-6) << i;
  // Scaled by g, the total that is left is zero: the offset is gone.
  double sum = 0.0;
  for (float v : x) sum += v;
  EXPECT_NEAR(sum, 0.0, 1e-3);
}

TEST_F(WaveBaseTest, OffsetRemovalCentresASineOnAnOffset) {
  const int n = 4800;
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = 0.25f + 0.5f * std::sin(2.0 * M_PI * i / 48.0);
  ops.RemoveDcOffset(x.data(), n);
  // The ramps take half the offset each, which the middle makes up for: the
  // whole buffer sums to zero, the middle is left within 1.5 % of its level.
  double total = 0.0;
  double middle = 0.0;
  for (int i = 0; i < n; ++i) total += x[i];
  for (int i = n / 4; i < 3 * n / 4; ++i) middle += x[i];
  EXPECT_NEAR(total / n, 0.0, 1e-5);
  EXPECT_NEAR(middle / (n / 2), 0.0, 0.015);
}

TEST_F(WaveBaseTest, IntegrateThenDifferentiateRestores) {
  const int n = 2000;
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(i * 0.37) * 0.8);
  const std::vector<float> original = x;
  // Integrate turns x into its running sum in place and returns the last value, the sum of all
  // inputs; Differentiate takes the successive differences back.
  const float last = ops.Integrate(x.data(), n);
  double sum = 0.0;
  for (float v : original) sum += v;
  EXPECT_NEAR(last, sum, 1e-3);
  EXPECT_EQ(x[0], original[0]);
  // x[2] holds x0 + x1 + x2, so each running sum includes its own frame.
  EXPECT_NEAR(x[2], original[0] + original[1] + original[2], 1e-6);
  ops.Differentiate(x.data(), n);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(x[i], original[i], 1e-4) << i;
}

struct PeakCase {
  const char* what;
  std::vector<float> data;
  float expectedGain;  // 1 means unchanged
};

TEST_F(WaveBaseTest, NormalizeFollowsThePeakRule) {
  // The gain is 1 / largest magnitude, so 0.8 gives 1.25 and 0.25 gives 4, and a peak above 1
  // comes down; a 0.995 peak is left alone, and zeros stay zero under any gain.
  const std::vector<PeakCase> cases = {
      {"asymmetric peaks: the negative one wins", {0.5f, -0.8f, 0.1f}, 1.25f},
      {"positive peak", {0.25f, -0.1f}, 4.0f},
      {"near full scale stays", {0.995f, -0.5f}, 1.0f},
      {"above full scale comes down", {2.0f, -1.0f}, 0.5f},
      {"silence stays silent", {0.0f, 0.0f}, 1000.0f},
  };
  for (const PeakCase& c : cases) {
    std::vector<float> x = c.data;
    ops.Normalize(x.data(), static_cast<int32_t>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(x[i], c.data[i] * c.expectedGain) << c.what;
  }
}

TEST_F(WaveBaseTest, NormalizeStereoAlwaysScalesBothByOneGain) {
  // Unlike Normalize, the 0.995 peak here is still raised to 1, and b takes the same 1 / 0.995.
  std::vector<float> a = {0.995f, 0.1f};
  std::vector<float> b = {-0.5f, 0.2f};
  ops.NormalizeStereo(a.data(), b.data(), 2);
  EXPECT_FLOAT_EQ(a[0], 1.0f);
  EXPECT_FLOAT_EQ(b[0], -0.5f / 0.995f);
  // A missing second buffer changes nothing.
  std::vector<float> c = {0.5f};
  ops.NormalizeStereo(c.data(), nullptr, 1);
  EXPECT_EQ(c[0], 0.5f);
}

TEST_F(WaveBaseTest, LimitPeakOnlyActsOutsideTheRange) {
  std::vector<float> inRange = {0.5f, -1.0f, 1.0f};
  // Magnitudes up to 1 are kept; past that the buffer is divided by its peak, 4, giving 1 and
  // -0.5.
  ops.LimitPeak(inRange.data(), 3);
  EXPECT_EQ(inRange[0], 0.5f);
  std::vector<float> loud = {4.0f, -2.0f};
  ops.LimitPeak(loud.data(), 2);
  EXPECT_FLOAT_EQ(loud[0], 1.0f);
  EXPECT_FLOAT_EQ(loud[1], -0.5f);
}

TEST_F(WaveBaseTest, TrimLeadingSilence) {
  std::vector<float> x = {0.0f, 0.0005f, 0.002f, 0.5f};
  // -60 dB is an amplitude of 0.001: 0 and 0.0005 fall below it and 0.002 does not, so 2 frames
  // are dropped and the rest moved to the front.
  EXPECT_EQ(ops.TrimLeadingSilence(x.data(), 4, -60.0f), 2);
  EXPECT_EQ(x[0], 0.002f);
  EXPECT_EQ(x[1], 0.5f);
  // The freed tail keeps its old values.
  EXPECT_EQ(x[2], 0.002f);
  EXPECT_EQ(x[3], 0.5f);

  std::vector<float> quiet = {0.0f, 0.0001f};
  // When every frame is below the threshold, nothing is trimmed and 0 comes back.
  EXPECT_EQ(ops.TrimLeadingSilence(quiet.data(), 2, -60.0f), 0);
  EXPECT_EQ(quiet[1], 0.0001f);
}

TEST_F(WaveBaseTest, NullAndEmptyBuffersAreIgnored) {
  EXPECT_EQ(ops.RemoveDcOffset(nullptr, 100), 0.0f);
  EXPECT_EQ(ops.Integrate(nullptr, 100), 0.0f);
  ops.Differentiate(nullptr, 100);
  ops.Normalize(nullptr, 100);
  ops.LimitPeak(nullptr, 100);
  ops.NormalizeStereo(nullptr, nullptr, 100);
  EXPECT_EQ(ops.TrimLeadingSilence(nullptr, 100, -60.0f), 0);
  float one = 0.5f;
  // A zero count leaves the buffer alone even with a valid pointer.
  ops.Normalize(&one, 0);
  EXPECT_EQ(one, 0.5f);
}

TEST_F(WaveBaseTest, ExtremeInputsStayFinite) {
  std::vector<float> x = {3.0e38f, -3.0e38f, 1.0e-38f, 0.0f};
  for (int i = 0; i < 100; ++i) x.push_back(i % 2 ? 1.0e30f : -1.0e30f);
  // Near-maximum floats must not overflow to infinity in the offset sum or the gain; afterwards
  // every value lies within ±1.
  ops.RemoveDcOffset(x.data(), static_cast<int32_t>(x.size()));
  ops.Normalize(x.data(), static_cast<int32_t>(x.size()));
  for (float v : x) ASSERT_TRUE(std::isfinite(v));
  for (float v : x) ASSERT_LE(std::fabs(v), 1.0f + 1e-6f);
}

}  // namespace
