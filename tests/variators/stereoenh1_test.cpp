// Stereo enhancer: a table of inputs and settings checked frame by frame
// (direct level, echoes and their feedback signs, the mid/side balance),
// line lengths per rate with the echo never meeting its own write, readiness
// and the clearing on deactivation.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/variators/insert_rig.h"
#include "variators/StereoEnh1.h"

namespace stereoenh1_test {

namespace {

using namespace vartest;

// An input made of two impulse trains or constants per side.
struct Frame {
  int32_t frame;
  float left;
  float right;
};

struct EnhCase {
  const char* name;
  int32_t wet;       // stored, 1/100
  int32_t roomsize;  // stored, 1/10 ms
  int32_t factor;    // stored, 1/10
  bool mono;         // mono input (left only)
  float inLeft;      // impulse height at frame 0 (or constant when steady)
  float inRight;
  bool steady;
  std::vector<Frame> expected;
};

void PrintTo(const EnhCase& c, std::ostream* os) {
  *os << c.name;
}

class EnhTableTest : public ::testing::TestWithParam<EnhCase> {};

TEST_P(EnhTableTest, OutputMatchesAtTheListedFrames) {
  const EnhCase& c = GetParam();
  EffectRig<StereoEnh1R_c> r;
  r.Start();
  r.Set(StereoEnh1_c::kWet, c.wet);
  r.Set(StereoEnh1_c::kRoomsize, c.roomsize);
  r.Set(StereoEnh1_c::kFactor, c.factor);
  r.drive.Render(
      1024,
      [&c](int64_t frame, float* l, float* rr) {
        const bool on = c.steady || frame == 0;
        *l = on ? c.inLeft : 0.0f;
        *rr = on ? c.inRight : 0.0f;
      },
      !c.mono);
  ASSERT_TRUE(r.drive.allFinite);
  for (const Frame& f : c.expected) {
    // The lines start filled with +-1e-7: echoes of the fill stay below 1e-6.
    EXPECT_NEAR(r.drive.captured[0][static_cast<size_t>(f.frame)], f.left, 2e-6f) << "left at " << f.frame;
    EXPECT_NEAR(r.drive.captured[1][static_cast<size_t>(f.frame)], f.right, 2e-6f) << "right at " << f.frame;
  }
}

// Wet 1.00: echo level a = 0.45, direct level c = 1 - 0.8a = 0.64. Roomsize
// 5.0 ms at 44.1 kHz is 220 frames. The left echo feeds back with -0.5, the
// right one with +0.5 and enters with the opposite sign.
const EnhCase kEnhCases[] = {
    {"DryAtFactorOneIsTheInput", 0, 50, 10, false, 0.7f, -0.3f, true, {{0, 0.7f, -0.3f}, {500, 0.7f, -0.3f}}},
    {"MonoAtFactorTwoIsHalfLevel", 0, 50, 20, true, 0.8f, 0.0f, true, {{0, 0.4f, 0.4f}, {700, 0.4f, 0.4f}}},
    {"FactorFourWidensTheSide", 0, 50, 40, false, 1.0f, 0.0f, true, {{0, 2.125f, -1.875f}, {300, 2.125f, -1.875f}}},
    {"LeftEchoesInvertEachRound",
     100,
     50,
     10,
     false,
     1.0f,
     0.0f,
     false,
     {{0, 0.64f, 0.0f},
      {1, 0.0f, 0.0f},
      {219, 0.0f, 0.0f},
      {220, 0.45f, 0.0f},
      {440, -0.225f, 0.0f},
      {660, 0.1125f, 0.0f}}},
    {"RightEchoesKeepTheirSign",
     100,
     50,
     10,
     false,
     0.0f,
     1.0f,
     false,
     {{0, 0.0f, 0.64f}, {220, 0.0f, -0.45f}, {440, 0.0f, -0.225f}, {660, 0.0f, -0.1125f}}},
    {"ShortRoomHalfWet",
     50,
     5,
     10,
     false,
     1.0f,
     0.0f,
     false,
     // 0.5 ms is 22 frames; a = 0.225, c = 0.82.
     {{0, 0.82f, 0.0f}, {22, 0.225f, 0.0f}, {44, -0.1125f, 0.0f}}},
};

INSTANTIATE_TEST_SUITE_P(Table, EnhTableTest, ::testing::ValuesIn(kEnhCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
  const char* name;
  float rate;
  int32_t length;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

class EnhLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(EnhLengthTest, LinesAreLongerThanTheLongestEcho) {
  const LengthCase& c = GetParam();
  EffectRig<StereoEnh1R_c> r(c.rate);
  r.Start();
  EXPECT_EQ(r.fx.GetLength(), c.length);
  // The longest room: its echo arrives a full 10 ms later, never at once.
  r.Set(StereoEnh1_c::kWet, 100);
  r.Set(StereoEnh1_c::kRoomsize, 100);
  r.Set(StereoEnh1_c::kFactor, 10);
  r.TakeChanges();
  const auto delay = static_cast<int32_t>(10.0f * c.rate * 0.001f);
  EXPECT_EQ(r.fx.GetDelay(), delay);
  ASSERT_LT(delay, c.length);
  r.drive.Render(delay + 16, ImpulseOf(1.0f), false);
  const auto& left = r.drive.captured[0];
  EXPECT_NEAR(left[0], 0.64f, 2e-6f);
  EXPECT_NEAR(left[static_cast<size_t>(delay) - 1], 0.0f, 2e-6f);
  EXPECT_NEAR(left[static_cast<size_t>(delay)], 0.45f, 2e-6f);
}

const LengthCase kLengths[] = {
    {"At44k1", 44100.0f, 512},
    {"At48k", 48000.0f, 512},
    {"At96k", 96000.0f, 1024},
    // 10 ms here are exactly 512 frames: a line of 512 would read the echo
    // where it was just written.
    {"At51k2", 51200.0f, 1024},
};

INSTANTIATE_TEST_SUITE_P(Rates, EnhLengthTest, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EnhTest, FiveMillisecondsAre220FramesWithTheirTail) {
  EffectRig<StereoEnh1R_c> r;
  r.Start();
  r.TakeChanges();
  EXPECT_EQ(r.fx.GetDelay(), 220);
  // 5.0 x 0.01329 + 0.1.
  EXPECT_NEAR(r.fx.TailSeconds(), 0.16645f, 1e-6f);
}

TEST(EnhTest, AtOrBelow22kHzNothingIsWritten) {
  EffectRig<StereoEnh1R_c> r(22000.0f);
  r.Start();
  EXPECT_FALSE(r.fx.IsReady());
  r.drive.Render(kPiece, Constant(0.5f), true);
  EXPECT_EQ(r.out.GetWriteState(), InBuffer2_c::kNotWritten);
}

TEST(EnhTest, DeactivationClearsTheEchoes) {
  EffectRig<StereoEnh1R_c> r;
  r.Start();
  r.Set(StereoEnh1_c::kWet, 100);
  r.drive.Render(100, ImpulseOf(1.0f), true);
  r.fx.Deactivate();
  r.fx.Activate();
  r.drive.Clear();
  r.drive.Render(1024, Constant(0.0f), true);
  EXPECT_LT(PeakAbs(r.drive.captured[0]), 1e-6f);
  EXPECT_LT(PeakAbs(r.drive.captured[1]), 1e-6f);
}

TEST(EnhTest, RateChangeKeepsTheEchoInPlace) {
  EffectRig<StereoEnh1R_c> r;
  r.Start();
  r.Set(StereoEnh1_c::kWet, 100);
  r.Set(StereoEnh1_c::kFactor, 10);
  r.drive.Render(100, ImpulseOf(1.0f), true);
  r.fx.SetSampleRate(96000.0f);
  r.TakeChanges();
  EXPECT_EQ(r.fx.GetLength(), 1024);
  EXPECT_EQ(r.fx.GetDelay(), 480);
  r.drive.Clear();
  // The old echoes are gone; a new impulse echoes 5 ms later at the new rate.
  r.drive.Render(1024, ImpulseOf(1.0f), true);
  const auto& left = r.drive.captured[0];
  EXPECT_NEAR(left[200], 0.0f, 2e-6f);
  EXPECT_NEAR(left[480], 0.45f, 2e-6f);
}

}  // namespace

}  // namespace stereoenh1_test
