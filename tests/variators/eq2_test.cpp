// Equaliser: the gain at a band's frequency is the band's gain, both bands in
// series, bypass within 0.1 dB, the alternating offset on a flat setting,
// separate channel memories, and silence below 22 kHz.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "tests/variators/insert_rig.h"
#include "variators/EQ2.h"

namespace {

using namespace vartest;

constexpr double kAmplitude = 0.25;
// Measurement skips the first kSettle frames of channel 0 so the start-up transient has passed;
// the next kMeasure frames give the tone's amplitude.
constexpr int64_t kSettle = 16384;
constexpr int64_t kMeasure = 16384;

// Output level at f of a sine of kAmplitude at f, in dB.
template <class Effect>
double GainAtDb(EffectRig<Effect>& r, double f) {
  // Each call clears the capture and renders a new tone with the current settings, then compares
  // the amplitude found after kSettle with kAmplitude, so 0 dB means the level passed unchanged.
  r.drive.Clear();
  r.drive.Render(kSettle + kMeasure, Sine(f, kAmplitude), false);
  EXPECT_TRUE(r.drive.allFinite);
  return ToDb(ToneAmplitude(r.drive.captured[0], static_cast<size_t>(kSettle), f) / kAmplitude);
}

struct PeakCase {
  const char* name;
  int32_t band;    // 0 or 1
  int32_t freqHz;  // stored "Freq"
  // Gain is in tenths of a decibel, so 60 is +6.0 dB; Q is in hundredths, so 100 is 1.0.
  int32_t gainTenthDb;
  int32_t qHundredths;
};

void PrintTo(const PeakCase& c, std::ostream* os) {
  *os << c.name;
}

class EqPeakTest : public ::testing::TestWithParam<PeakCase> {};

TEST_P(EqPeakTest, GainAtTheBandFrequencyIsTheBandGain) {
  const PeakCase& c = GetParam();
  EffectRig<EQ2R_c> r;
  r.Start();
  // Band parameters sit three apart, so kFreq1 + 3 * band reaches band 1's Freq, and the same
  // offset gives its Gain and Q.
  r.Set(EQ2_c::kFreq1 + 3 * c.band, c.freqHz);
  r.Set(EQ2_c::kGain1 + 3 * c.band, c.gainTenthDb);
  r.Set(EQ2_c::kQ1 + 3 * c.band, c.qHundredths);
  // The expected level is the stored gain in dB (60 gives 6.0), within 0.1 dB.
  EXPECT_NEAR(GainAtDb(r, c.freqHz), c.gainTenthDb * 0.1, 0.1);
}

// Band2Plus02At1k stores 2, the smallest gain above the 0.1 dB bypass, so it checks a band that
// has only just been switched in.
const PeakCase kPeaks[] = {
    {"Band1Plus6At1k", 0, 1000, 60, 100},     {"Band1Minus12At100Q05", 0, 100, -120, 50},
    {"Band1Plus18At5kQ4", 0, 5000, 180, 400}, {"Band1Minus18At440Q12", 0, 440, -180, 1200},
    {"Band1Plus9At20Q033", 0, 20, 90, 33},    {"Band2Minus6At11k", 1, 11000, -60, 200},
    {"Band2Plus3At2500Q07", 1, 2500, 30, 70}, {"Band2Plus02At1k", 1, 1000, 2, 100},
};

INSTANTIATE_TEST_SUITE_P(Table, EqPeakTest, ::testing::ValuesIn(kPeaks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EqTest, BandsInSeriesAddTheirGainsFarApart) {
  EffectRig<EQ2R_c> r;
  r.Start();
  r.Set(EQ2_c::kFreq1, 200);
  r.Set(EQ2_c::kGain1, 120);
  r.Set(EQ2_c::kQ1, 800);
  r.Set(EQ2_c::kFreq2, 6000);
  r.Set(EQ2_c::kGain2, -120);
  r.Set(EQ2_c::kQ2, 800);
  // Narrow bands four octaves apart barely touch each other.
  EXPECT_NEAR(GainAtDb(r, 200), 12.0, 0.15);
  EXPECT_NEAR(GainAtDb(r, 6000), -12.0, 0.15);
  // 1100 Hz lies near the geometric middle of 200 and 6000 Hz (about 1095 Hz), where both narrow
  // bands should add almost nothing.
  EXPECT_NEAR(GainAtDb(r, 1100), 0.0, 0.3);
}

// With both bands inactive, the output is the input plus a tiny alternating offset; the 4e-8
// tolerance is below the 1e-7 offset, so a missing or wrongly signed offset fails.
TEST(EqTest, FlatSettingPassesTheInputWithTheAlternatingOffset) {
  EffectRig<EQ2R_c> r;
  r.Start();
  ASSERT_FALSE(r.fx.IsBandActive(0));
  ASSERT_FALSE(r.fx.IsBandActive(1));
  const auto input = Sine(997.0, 0.5);
  r.drive.Render(3 * kPiece, input, true);
  const auto& left = r.drive.captured[0];
  const auto& right = r.drive.captured[1];
  ASSERT_EQ(left.size(), static_cast<size_t>(3 * kPiece));
  for (size_t i = 0; i < left.size(); ++i) {
    float x = 0.0f, unused = 0.0f;
    input(static_cast<int64_t>(i), &x, &unused);
    // -1e-7 on the first frame of every block, then alternating.
    const float offset = (i % kPiece) % 2 == 0 ? -1e-7f : 1e-7f;
    ASSERT_NEAR(left[i], x + offset, 4e-8f) << i;
    ASSERT_NEAR(right[i], x + offset, 4e-8f) << i;
  }
}

// Stored gains of 1 and -1 (±0.1 dB) leave the band out, and 2 (0.2 dB) switches it in;
// TakeChanges runs before IsBandActive is read.
TEST(EqTest, GainWithinATenthOfADecibelBypassesTheBand) {
  EffectRig<EQ2R_c> r;
  r.Start();
  r.Set(EQ2_c::kFreq1, 1000);
  r.Set(EQ2_c::kGain1, 1);
  r.TakeChanges();
  EXPECT_FALSE(r.fx.IsBandActive(0));
  r.Set(EQ2_c::kGain1, -1);
  r.TakeChanges();
  EXPECT_FALSE(r.fx.IsBandActive(0));
  r.Set(EQ2_c::kGain1, 2);
  r.TakeChanges();
  EXPECT_TRUE(r.fx.IsBandActive(0));
  EXPECT_NEAR(GainAtDb(r, 1000), 0.2, 0.02);
  // Back to 0 dB: the band is out and the level is the input's.
  r.Set(EQ2_c::kGain1, 60);
  EXPECT_NEAR(GainAtDb(r, 1000), 6.0, 0.1);
  r.Set(EQ2_c::kGain1, 0);
  r.TakeChanges();
  EXPECT_FALSE(r.fx.IsBandActive(0));
  EXPECT_NEAR(GainAtDb(r, 1000), 0.0, 0.01);
}

// At +18 dB with Q 12, the left output must exceed 2.0 from a 0.5 input after 4096 frames, while
// the right channel stays below 1e-6 across the whole render.
TEST(EqTest, StereoChannelsKeepTheirOwnMemory) {
  EffectRig<EQ2R_c> r;
  r.Start();
  r.Set(EQ2_c::kGain1, 180);
  r.Set(EQ2_c::kQ1, 1200);
  // A ringing left band must not leak into a silent right channel.
  r.drive.Render(
      8192,
      [](int64_t frame, float* l, float* rr) {
        *l = static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * static_cast<double>(frame) / kRate));
        *rr = 0.0f;
      },
      true);
  EXPECT_GT(PeakAbs(r.drive.captured[0], 4096), 2.0f);
  EXPECT_LT(PeakAbs(r.drive.captured[1], 0), 1e-6f);
}

// A mono input render must leave only mono content on the output bus.
TEST(EqTest, MonoInputStaysMono) {
  EffectRig<EQ2R_c> r;
  r.Start();
  r.Set(EQ2_c::kGain1, 60);
  r.drive.Render(kPiece, Sine(440.0, 0.5), false);
  EXPECT_TRUE(r.out.HasMonoContent());
  EXPECT_FALSE(r.out.HasStereoContent());
}

// 22000 and 11025 Hz leave the effect not ready and the bus unwritten, while 22050 Hz is ready, so
// the limit lies between 22000 and 22050.
TEST(EqTest, AtOrBelow22kHzNothingIsWritten) {
  for (float rate : {22000.0f, 11025.0f}) {
    EffectRig<EQ2R_c> r(rate);
    r.Start();
    r.Set(EQ2_c::kGain1, 60);
    EXPECT_FALSE(r.fx.IsReady()) << rate;
    r.drive.Render(kPiece, Constant(0.5f), true);
    EXPECT_EQ(r.out.GetWriteState(), InBuffer2_c::kNotWritten) << rate;
    EXPECT_LT(PeakAbs(r.drive.captured[0]), 1e-6f) << rate;
  }
  EffectRig<EQ2R_c> ready(22050.0f);
  ready.Start();
  EXPECT_TRUE(ready.fx.IsReady());
}

TEST(EqTest, TailIsAMillisecond) {
  EQ2_c eq;
  EXPECT_FLOAT_EQ(eq.TailSeconds(), 0.001f);
}

}  // namespace
