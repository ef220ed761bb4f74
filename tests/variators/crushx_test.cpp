// Bit crusher: the level grid of each resolution, dither and auto volume,
// the three divider modes, the filter's on/off rule and its place before or
// after the divider, the dry/wet mix that overwrites the bus, note-start
// clearing, and the readiness bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "shell/SharedTables.h"
#include "tests/variators/insert_rig.h"
#include "variators/CrushX.h"

namespace {

using namespace vartest;

// A crusher reduced to its quantiser: no auto volume, no dither, no divider,
// filter off, fully wet.
class CrushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r.Start();
    r.Set(CrushX_c::kAutoVolume, 0);
  }
  EffectRig<CrushXR_c> r;
};

struct GridCase {
  const char* name;
  int32_t resolution;  // stored "Resolution", 1/100 bit
  float halfLevels;
};

void PrintTo(const GridCase& c, std::ostream* os) {
  *os << c.name;
}

class CrushGridTest : public CrushTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(CrushGridTest, OutputStepsLieOnTheLevelGrid) {
  const GridCase& c = GetParam();
  r.Set(CrushX_c::kResolution, c.resolution);
  r.TakeChanges();
  EXPECT_FLOAT_EQ(r.fx.GetHalfLevels(), c.halfLevels);
  const double step = 0.999 / c.halfLevels;
  r.drive.Render(4096, Sine(313.0, 0.9), false);
  ASSERT_TRUE(r.drive.allFinite);
  const auto& y = r.drive.captured[0];
  // Between neighbours the output moves by whole level steps; the DC
  // tracker and the 1e-6 offset move it by less than 3e-4 meanwhile.
  int32_t distinct = 0;
  for (size_t i = 1; i < y.size(); ++i) {
    const double levels = (y[i] - y[i - 1]) / step;
    ASSERT_NEAR(levels, std::round(levels), 3e-4 / step) << i;
    distinct += std::round(levels) != 0.0 ? 1 : 0;
  }
  EXPECT_GT(distinct, 0);
}

const GridCase kGrids[] = {
    {"OneBit", 100, 0.5f},
    {"FourBits", 400, 7.5f},
    {"EightBits", 800, 127.5f},
};

INSTANTIATE_TEST_SUITE_P(Resolutions, CrushGridTest, ::testing::ValuesIn(kGrids),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrushTest, OneBitGivesTwoLevels) {
  r.Set(CrushX_c::kResolution, 100);
  r.drive.Render(2048, Sine(200.0, 0.8), false);
  const auto& y = r.drive.captured[0];
  float x = 0.0f, unused = 0.0f;
  for (size_t i = 0; i < y.size(); ++i) {
    Sine(200.0, 0.8)(static_cast<int64_t>(i), &x, &unused);
    if (std::fabs(x) < 0.01f) continue;
    // -0.998 below the middle, 1.0 above (less the slow DC estimate).
    ASSERT_NEAR(y[i], x > 0.0f ? 1.0f : -0.998f, 0.01f) << i;
  }
}

TEST_F(CrushTest, TopResolutionIsNearlyTransparent) {
  r.Set(CrushX_c::kResolution, 1601);
  r.TakeChanges();
  EXPECT_FLOAT_EQ(r.fx.GetHalfLevels(), 32995.5f);
  r.drive.Render(2048, Sine(1000.0, 0.5), false);
  const auto& y = r.drive.captured[0];
  // The grid spans -0.998 .. 1.0 for inputs -1.0001 .. 1: a gain of 0.999
  // and an offset of 0.0011 (which the DC tracker takes off slowly), with
  // steps of 3e-5.
  float x = 0.0f, unused = 0.0f;
  for (size_t i = 0; i < y.size(); ++i) {
    Sine(1000.0, 0.5)(static_cast<int64_t>(i), &x, &unused);
    ASSERT_NEAR(y[i], x, 0.0025f) << i;
  }
  EXPECT_NEAR(ToneAmplitude(y, 0, 1000.0), 0.5, 0.001);
}

// RMS of output minus input after `first`.
double ErrorRms(const Driver& d, const Driver::Input& input, size_t first) {
  const auto& y = d.captured[0];
  double sum = 0.0;
  float x = 0.0f, unused = 0.0f;
  for (size_t i = first; i < y.size(); ++i) {
    input(static_cast<int64_t>(i), &x, &unused);
    sum += (y[i] - x) * (y[i] - x);
  }
  return std::sqrt(sum / static_cast<double>(y.size() - first));
}

TEST_F(CrushTest, AutoVolumeKeepsQuietInputResolved) {
  const auto quiet = Sine(440.0, 0.02);
  r.drive.Render(8192, quiet, false);
  const double plain = ErrorRms(r.drive, quiet, 4096);
  r.Set(CrushX_c::kAutoVolume, 1);
  r.fx.NoteOn(0, Note_c(60, 100), false, false);
  r.drive.Clear();
  r.drive.Render(8192, quiet, false);
  const double followed = ErrorRms(r.drive, quiet, 4096);
  // Four bits over full scale leave a 0.02 sine on one or two levels; over
  // the followed peak it gets all sixteen.
  EXPECT_GT(plain, 0.01);
  EXPECT_LT(followed, plain / 10.0);
  EXPECT_NEAR(ToneAmplitude(r.drive.captured[0], 4096, 440.0), 0.02, 0.002);
}

// 50 Hz level of a slow sine below one level step (four bits: 0.133).
double SmallToneLevel(bool dither, double amplitude) {
  EffectRig<CrushXR_c> r;
  r.Start();
  r.Set(CrushX_c::kAutoVolume, 0);
  r.Set(CrushX_c::kDither, dither ? 1 : 0);
  r.drive.Render(44100, Sine(50.0, amplitude), false);
  return ToneAmplitude(r.drive.captured[0], 8192, 50.0);
}

TEST(CrushDitherTest, DitherKeepsTheLevelOfDetailBelowOneStep) {
  // Undithered, any small sine collapses onto the same two levels around 0.
  const double plainSmall = SmallToneLevel(false, 0.02);
  EXPECT_NEAR(SmallToneLevel(false, 0.1), plainSmall, 1e-3);
  EXPECT_GT(plainSmall, 0.06);
  // The error feedback lets the level through.
  const double small = SmallToneLevel(true, 0.02);
  EXPECT_NEAR(small, 0.02, 0.005);
  EXPECT_GT(SmallToneLevel(true, 0.1), 3.0 * small);
}

TEST_F(CrushTest, StepDividerHoldsEveryFourthSampleForFour) {
  r.Set(CrushX_c::kResolution, 1601);
  r.Set(CrushX_c::kDivider, 4);
  r.Set(CrushX_c::kDividerMode, CrushX_c::kStp);
  r.fx.NoteOn(0, Note_c(60, 100), false, false);
  ASSERT_TRUE(r.fx.IsDividerActive());
  const auto input = Sine(300.0, 0.5);
  r.drive.Render(1000, input, false);
  const auto& y = r.drive.captured[0];
  // The counter starts at 4 after a note: frames 3, 7, 11, ... are taken
  // and held (give or take the alternating 1e-6 offset).
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(y[i], 0.0f, 1e-4f) << i;
  for (size_t start = 3; start + 4 <= y.size(); start += 4) {
    float x = 0.0f, unused = 0.0f;
    input(static_cast<int64_t>(start), &x, &unused);
    ASSERT_NEAR(y[start], x, 1.5e-3f) << start;
    for (size_t k = 1; k < 4; ++k) ASSERT_NEAR(y[start + k], y[start], 3e-6f) << start << "+" << k;
  }
}

TEST_F(CrushTest, SlideDividerMovesInStraightLines) {
  r.Set(CrushX_c::kResolution, 1601);
  r.Set(CrushX_c::kDivider, 8);
  r.Set(CrushX_c::kDividerMode, CrushX_c::kSld);
  r.fx.NoteOn(0, Note_c(60, 100), false, false);
  r.drive.Render(2048, Sine(900.0, 0.5), false);
  const auto& y = r.drive.captured[0];
  // A new slope every 8 frames (frames 7, 15, ...), a constant one between.
  size_t bends = 0;
  for (size_t i = 2; i < y.size(); ++i) {
    const float second = (y[i] - y[i - 1]) - (y[i - 1] - y[i - 2]);
    if (std::fabs(second) > 1e-4f) {
      ++bends;
      ASSERT_EQ(i % 8, 7u) << i;
    }
  }
  EXPECT_GT(bends, 100u);
}

TEST_F(CrushTest, AverageDividerIsALowPass) {
  r.Set(CrushX_c::kResolution, 1601);
  r.Set(CrushX_c::kDivider, 8);
  r.Set(CrushX_c::kDividerMode, CrushX_c::kAvg);
  const auto level = [&](double f) {
    r.drive.Clear();
    r.drive.Render(16384, Sine(f, 0.5), false);
    return ToDb(ToneAmplitude(r.drive.captured[0], 4096, f) / 0.5);
  };
  EXPECT_NEAR(level(50.0), 0.0, 0.3);
  EXPECT_LT(level(10000.0), -10.0);
}

TEST_F(CrushTest, DividerOfOneDoesNothing) {
  r.Set(CrushX_c::kResolution, 1601);
  r.Set(CrushX_c::kDivider, 1);
  for (int32_t mode : {CrushX_c::kAvg, CrushX_c::kStp, CrushX_c::kSld}) {
    r.Set(CrushX_c::kDividerMode, mode);
    EXPECT_FALSE(r.fx.IsDividerActive());
    r.drive.Clear();
    r.drive.Render(1024, Sine(5000.0, 0.5), false);
    EXPECT_NEAR(ToneAmplitude(r.drive.captured[0], 0, 5000.0), 0.5, 0.005) << mode;
  }
}

struct FilterSwitchCase {
  const char* name;
  int32_t cutoff;
  int32_t resonance;
  int32_t type;
  bool active;
};

void PrintTo(const FilterSwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class CrushFilterSwitchTest : public CrushTest, public ::testing::WithParamInterface<FilterSwitchCase> {};

TEST_P(CrushFilterSwitchTest, FilterIsOffOnlyWideOpenWithoutResonance) {
  const FilterSwitchCase& c = GetParam();
  r.Set(CrushX_c::kCutoff, c.cutoff);
  r.Set(CrushX_c::kResonance, c.resonance);
  r.Set(CrushX_c::kFilterType, c.type);
  r.TakeChanges();
  EXPECT_EQ(r.fx.IsFilterActive(), c.active);
}

const FilterSwitchCase kFilterSwitches[] = {
    {"WideOpenLowPass", 20000, 0, CrushX_c::kLp12, false},
    {"CutoffJustBelow", 19998, 0, CrushX_c::kLp12, true},
    {"ResonanceTenPercent", 20000, 10, CrushX_c::kLp12, false},
    {"ResonanceElevenPercent", 20000, 11, CrushX_c::kLp12, true},
    {"HighPass", 20000, 0, CrushX_c::kHp12, true},
    {"BandPass", 20000, 0, CrushX_c::kBp12, true},
    {"Notch", 20000, 0, CrushX_c::kBr12, true},
};

INSTANTIATE_TEST_SUITE_P(Settings, CrushFilterSwitchTest, ::testing::ValuesIn(kFilterSwitches),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResponseCase {
  const char* name;
  int32_t type;
  int32_t cutoff;
  double pass;  // Hz
  double stop;  // Hz
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
  *os << c.name;
}

class CrushResponseTest : public CrushTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(CrushResponseTest, PassesOneBandAndStopsTheOther) {
  const ResponseCase& c = GetParam();
  r.Set(CrushX_c::kResolution, 1601);
  r.Set(CrushX_c::kFilterType, c.type);
  r.Set(CrushX_c::kCutoff, c.cutoff);
  const auto level = [&](double f) {
    r.drive.Clear();
    r.drive.Render(16384, Sine(f, 0.5), false);
    return ToDb(ToneAmplitude(r.drive.captured[0], 8192, f) / 0.5);
  };
  EXPECT_GT(level(c.pass), -4.0);
  EXPECT_LT(level(c.stop), c.type == CrushX_c::kBr12 ? -14.0 : -20.0);
}

const ResponseCase kResponses[] = {
    {"LowPass", CrushX_c::kLp12, 500, 60.0, 8000.0},
    {"HighPass", CrushX_c::kHp12, 2000, 8000.0, 100.0},
    // The state-variable filter peaks where 2 sin (pi fc / rate) equals its
    // coefficient (965 Hz for a "Cutoff" of 3142); its notch, low-pass plus
    // high-pass, is a shallow one there (-17 dB).
    {"BandPass", CrushX_c::kBp12, 3142, 965.0, 40.0},
    {"Notch", CrushX_c::kBr12, 3142, 60.0, 965.0},
};

INSTANTIATE_TEST_SUITE_P(Types, CrushResponseTest, ::testing::ValuesIn(kResponses),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames at which the output holds its previous value, of all frames.
double HeldShare(const std::vector<float>& y) {
  size_t held = 0;
  for (size_t i = 1; i < y.size(); ++i) held += std::fabs(y[i] - y[i - 1]) < 1e-5f ? 1 : 0;
  return static_cast<double>(held) / static_cast<double>(y.size() - 1);
}

TEST_F(CrushTest, FilterAfterTheDividerSmoothsTheSteps) {
  r.Set(CrushX_c::kResolution, 1601);
  r.Set(CrushX_c::kDivider, 8);
  r.Set(CrushX_c::kDividerMode, CrushX_c::kStp);
  r.Set(CrushX_c::kCutoff, 2000);
  r.drive.Render(4096, Sine(300.0, 0.5), false);
  // Filtered first, the divider still holds 7 of every 8 frames.
  EXPECT_GT(HeldShare(r.drive.captured[0]), 0.8);
  r.Set(CrushX_c::kFilterPostDiv, 1);
  r.drive.Clear();
  r.drive.Render(4096, Sine(300.0, 0.5), false);
  EXPECT_LT(HeldShare(r.drive.captured[0]), 0.05);
}

TEST(CrushMixTest, DryOnlyPassesTheInputAndOverwritesTheBus) {
  // The plain class: its mix stores, whatever the bus held.
  EffectRig<CrushX_c> r;
  r.Start();
  r.Set(CrushX_c::kWet, 0);
  r.drive.beforePiece = [&](int64_t, int32_t frames) {
    float* y = nullptr;
    ASSERT_TRUE(r.out.BeginMonoWrite(&y, false));
    for (int32_t i = 0; i < frames; ++i) y[i] = 0.5f;
    r.out.EndMonoWrite();
  };
  const auto input = Sine(700.0, 0.3);
  r.drive.Render(3 * kPiece, input, false);
  const auto& y = r.drive.captured[0];
  ASSERT_EQ(y.size(), static_cast<size_t>(3 * kPiece));
  float x = 0.0f, unused = 0.0f;
  for (size_t i = 0; i < y.size(); ++i) {
    input(static_cast<int64_t>(i), &x, &unused);
    // The offset flips before every sample, from +1e-6.
    const float offset = i % 2 == 0 ? -1e-6f : 1e-6f;
    ASSERT_NEAR(y[i], x + offset, 1e-7f) << i;
  }
}

TEST(CrushMixTest, OffsetRunsOnFromTheLeftIntoTheRight) {
  EffectRig<CrushXR_c> r;
  r.Start();
  r.Set(CrushX_c::kWet, 0);
  // An odd block: the right channel's first offset follows the left's last.
  r.drive.Render(5, Constant(0.0f), true, true, 5);
  const auto& left = r.drive.captured[0];
  const auto& right = r.drive.captured[1];
  const float expectL[5] = {-1e-6f, 1e-6f, -1e-6f, 1e-6f, -1e-6f};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(left[static_cast<size_t>(i)], expectL[i]) << i;
    EXPECT_FLOAT_EQ(right[static_cast<size_t>(i)], -expectL[i]) << i;
  }
}

TEST_F(CrushTest, NoteStartClearsTheChannelsUnlessLegato) {
  r.Set(CrushX_c::kDither, 1);
  r.Set(CrushX_c::kDivider, 4);
  r.Set(CrushX_c::kDividerMode, CrushX_c::kSld);
  r.Set(CrushX_c::kCutoff, 1000);
  r.drive.Render(1000, Constant(0.3f), true);
  const auto busy = [&](int32_t c) {
    const CrushX_c::Channel& s = r.fx.GetChannel(c);
    return s.dc != 0.0f && s.low != 0.0 && s.held != 0.0f;
  };
  ASSERT_TRUE(busy(0) && busy(1));
  r.fx.NoteOn(0, Note_c(60, 100), true, true);
  EXPECT_TRUE(busy(0) && busy(1)) << "legato keeps the states";
  r.fx.NoteOn(0, Note_c(60, 100), false, false);
  for (int32_t c = 0; c < 2; ++c) {
    const CrushX_c::Channel& s = r.fx.GetChannel(c);
    EXPECT_EQ(s.error, 0.0f);
    EXPECT_EQ(s.low + s.high + s.band, 0.0);
    EXPECT_EQ(s.held, 0.0f);
    EXPECT_EQ(s.slope, 0.0f);
    EXPECT_EQ(s.dc, 0.0f);
    EXPECT_EQ(s.counter, 4);
  }
}

TEST(CrushRateTest, SampleRateSetsPeakDecayAndCutoffScale) {
  for (float rate : {44100.0f, 96000.0f, 22050.0f}) {
    EffectRig<CrushXR_c> r(rate);
    // Halves in 25 ms.
    EXPECT_NEAR(std::pow(r.fx.GetPeakDecay(), rate * 0.025f), 0.5, 1e-3) << rate;
    EXPECT_FLOAT_EQ(r.fx.GetCutoffScale(), std::min(1.0f, 44100.0f / rate)) << rate;
  }
}

TEST(CrushRateTest, AtOrBelow11000HzNothingIsWritten) {
  EffectRig<CrushXR_c> r(11000.0f);
  r.Start();
  EXPECT_FALSE(r.fx.IsReady());
  r.drive.Render(kPiece, Constant(0.5f), true);
  EXPECT_EQ(r.out.GetWriteState(), InBuffer2_c::kNotWritten);
  EffectRig<CrushXR_c> ready(11025.0f);
  ready.Start();
  EXPECT_TRUE(ready.fx.IsReady());
}

TEST(CrushBlockTest, LongCallsStayInsideTheWorkBuffer) {
  // Buses far longer than a piece: a call of 1000 frames renders one
  // 256-frame piece and leaves the rest of the bus as it was.
  Rig rig;
  InBuffer2_c in, out;
  in.Create("EffBuf0", 1024, 2, SilenceTemplate.data(), true, false);
  out.Create("EffBuf1", 1024, 2, SilenceTemplate.data(), true, false);
  CrushXR_c fx;
  rig.Add(fx, &in, &out);
  fx.NoteOn(0, Note_c(60, 100), false, false);
  fx.Update();
  std::vector<float> x(1000, 0.25f);
  WriteBus(in, {x.data(), x.data()}, 1000);
  out.BeginBlock(1000);
  fx.Process(1000);
  const auto y = ReadBus(out, 1000);
  for (size_t i = 0; i < 1000; ++i) {
    if (i < 256)
      ASSERT_GT(std::fabs(y[0][i]), 0.05f) << i;
    else
      ASSERT_LT(std::fabs(y[0][i]), 1e-6f) << i;
  }
}

}  // namespace
