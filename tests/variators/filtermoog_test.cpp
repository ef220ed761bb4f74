// Ladder voice filter, bound through the module table and the patch bay:
// magnitude responses of the four responses against the transfer functions
// of their recurrences at two sample rates, the coefficients at full cutoff,
// the rate scale, the tuned delay of the high-pass (its ringing period and
// the halving of long delays), the response taken only at a fresh note, and
// the control values the voice reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "shell/ControlStream.h"
#include "tests/variators/moog_rig.h"
#include "tests/variators/variator_support.h"
#include "variators/AvxVectors.h"
#include "variators/FilterMoogSI.h"
#include "variators/LadderKernel.h"
#include "variators/LadderLanes.h"

namespace filtermoog_test {

namespace {

using namespace vartest;
using namespace moogtest;
using cd = std::complex<double>;

float RateScale(float rate) {
  return std::fmin(std::fmax(44100.0f / rate, 0.1f), 1.0f);
}

// The ladder's coefficients as its description gives them.
struct Ladder {
  double fc, k, p, r;
};

Ladder LadderFromStreams(float c, float res, float rate) {
  const double x = 2.0 * c - 1.0;
  const double poly = ((0.05362607007876781 * x + 0.2480732860777168) * x + 0.695218770961068) * x + 1.0;
  const float fc = std::clamp(static_cast<float>(poly * poly * poly * poly * 0.0625) * RateScale(rate), 0.0004f, 1.0f);
  const double k = 3.6 * fc - 1.6 * static_cast<double>(fc) * fc - 1.0;
  const double scale = 0.75 - std::log10(static_cast<double>(fc) * fc);
  return {fc, k, (k + 1.0) * 0.5, std::fmin(res, 0.96f) * scale};
}

cd DcBlock(double w) {
  const cd z1 = Delay(w);
  return (1.0 - z1) / (1.0 - (1.0 - 0.0003) * z1);
}

// v = x / 8 - r z^-1 y4 through the DC tracker; each pole
// y = p (v + z^-1 v) - k z^-1 y; the gain factor of 8 undoes the input scale.
double LadderMagnitude(const Ladder& l, bool fourPoles, double w) {
  const cd z1 = Delay(w);
  const cd pole = l.p * (1.0 + z1) / (1.0 + l.k * z1);
  const cd g4 = pole * pole * pole * pole;
  const cd v = DcBlock(w) * 0.125 / (1.0 + l.r * z1 * g4 * DcBlock(w));
  return 8.0 * std::abs(v * (fourPoles ? g4 : pole * pole));
}

// Four one-pole low-passes, three differences a = in - z^-1 s (each s a
// low-pass of a), a last low-pass; gain (1 - 0.9k)^2 x 16.
double BandMagnitude(float c, double w) {
  const double a = 8.0 * c - 4.0;
  const double b = ((0.000837907344980747 * a + 0.0155045803798573) * a + 0.173804692740267) * a + 1.0;
  const float k = static_cast<float>(b * b * b * b * 0.0625);
  const cd z1 = Delay(w);
  const cd low = static_cast<double>(k) / (1.0 - (1.0 - k) * z1);
  const cd diff = 1.0 - z1 * low;
  const double compensation = (1.0 - 0.9 * k) * (1.0 - 0.9 * k) * 16.0;
  return compensation * std::abs(std::pow(low, 5) * std::pow(diff, 3));
}

struct HighPass {
  float fc;
  float res;
  double length;  // of the feedback delay, in samples
};

HighPass HighFromStreams(float c, float res, float rate) {
  const double e = 10.0 * c - 5.0;
  const double poly = ((0.00082312050791077 * e + 0.0157739370387826) * e + 0.174502948013078) * e + 1.0;
  const float fc = std::clamp(static_cast<float>(poly * poly * poly * poly * 0.03125) * RateScale(rate), 0.002f, 1.0f);
  double length = rate * 0.0000125 / fc + 1.55;
  while (length > 2047.0) length *= 0.5;
  return {fc, std::fmin(res, 1.0f), length};
}

// Two one-pole high-passes (a = in - z^-1 s, s = z^-1 s + fc a) whose output
// returns through the interpolated delay scaled by the resonance; gain 0.5.
double HighMagnitude(const HighPass& h, double w) {
  const cd z1 = Delay(w);
  const cd hp = (1.0 - z1) / (1.0 - (1.0 - h.fc) * z1);
  const auto whole = static_cast<int32_t>(h.length);
  const double fraction = h.length - whole;
  const cd delay = (1.0 - fraction) * std::pow(z1, whole) + fraction * std::pow(z1, whole + 1);
  return 0.5 * std::abs(hp * hp / (1.0 - static_cast<double>(h.res) * hp * hp * delay));
}

struct ResponseCase {
  const char* name;
  float rate;
  int32_t response;
  float cutoff;
  float resonance;
  double amplitude;
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
  *os << c.name;
}

class MoogResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(MoogResponseTest, MagnitudeFollowsTheRecurrences) {
  const ResponseCase& c = GetParam();
  MoogRig r(c.rate);
  r.Fill(c.cutoff, c.resonance);
  r.Start(c.response);
  std::function<double(double)> expected;
  double around = 0.0;
  if (c.response == FilterMoogSI_c::kLp12 || c.response == FilterMoogSI_c::kLp24) {
    const Ladder l = LadderFromStreams(c.cutoff, c.resonance, c.rate);
    const bool four = c.response == FilterMoogSI_c::kLp24;
    expected = [l, four](double w) { return LadderMagnitude(l, four, w); };
    around = l.fc * c.rate * 0.25;
  } else if (c.response == FilterMoogSI_c::kBp24) {
    const float cut = c.cutoff;
    expected = [cut](double w) { return BandMagnitude(cut, w); };
    around = std::pow(2.0, 8.0 * c.cutoff - 8.0) * c.rate / (2.0 * kPi);
  } else {
    const HighPass h = HighFromStreams(c.cutoff, c.resonance, c.rate);
    expected = [h](double w) { return HighMagnitude(h, w); };
    around = h.fc * c.rate / (2.0 * kPi) * 4.0;
  }
  ExpectResponse(r.drive, c.rate, AroundCutoff(around, c.rate), expected, c.amplitude, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, MoogResponseTest,
    ::testing::Values(ResponseCase{"LowPass24", 44100.0f, FilterMoogSI_c::kLp24, 0.5f, 0.0f, 0.05},
                      ResponseCase{"LowPass24Resonant", 44100.0f, FilterMoogSI_c::kLp24, 0.6f, 0.5f, 0.02},
                      ResponseCase{"LowPass12", 44100.0f, FilterMoogSI_c::kLp12, 0.55f, 0.3f, 0.05},
                      ResponseCase{"BandPass24", 44100.0f, FilterMoogSI_c::kBp24, 0.6f, 0.0f, 0.01},
                      ResponseCase{"HighPass12", 44100.0f, FilterMoogSI_c::kHp12, 0.5f, 0.0f, 0.05},
                      ResponseCase{"HighPass12Resonant", 44100.0f, FilterMoogSI_c::kHp12, 0.4f, 0.5f, 0.02},
                      ResponseCase{"LowPass24At96k", 96000.0f, FilterMoogSI_c::kLp24, 0.6f, 0.4f, 0.02},
                      ResponseCase{"LowPass12At96k", 96000.0f, FilterMoogSI_c::kLp12, 0.7f, 0.0f, 0.05},
                      ResponseCase{"BandPass24At96k", 96000.0f, FilterMoogSI_c::kBp24, 0.75f, 0.0f, 0.01},
                      ResponseCase{"HighPass12At96k", 96000.0f, FilterMoogSI_c::kHp12, 0.5f, 0.3f, 0.02}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return std::string(info.param.name); });

TEST(FilterMoogSITest, FullCutoffCoefficientsAt44k) {
  MoogRig r(44100.0f);
  r.Fill(1.0f, 0.5f);
  r.Start(FilterMoogSI_c::kLp24);
  r.drive.Render(8, Constant(0.0f), false);
  EXPECT_NEAR(r.filter.GetCutoffCoefficient(), 0.99385f, 1e-5f);
  EXPECT_NEAR(r.filter.GetLadderK(), 0.99748, 1e-5);
  EXPECT_NEAR(r.filter.GetLadderP(), 0.99874, 1e-5);
  EXPECT_NEAR(r.filter.GetResonanceScale(), 0.75536, 1e-5);
}

struct RateCase {
  const char* name;
  float rate;
  float scale;
};

void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.name;
}

class MoogRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(MoogRateTest, RateScaleAndDelayFactor) {
  const RateCase& c = GetParam();
  MoogRig r(c.rate);
  EXPECT_FLOAT_EQ(r.filter.GetRateScale(), c.scale);
  EXPECT_FLOAT_EQ(r.filter.GetDelayFactor(), c.rate * 0.0000125f);
}

INSTANTIATE_TEST_SUITE_P(Rates, MoogRateTest,
                         ::testing::Values(RateCase{"At44k", 44100.0f, 1.0f}, RateCase{"At88k", 88200.0f, 0.5f},
                                           RateCase{"At32k", 32000.0f, 1.0f}, RateCase{"At1M", 1000000.0f, 0.1f}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(FilterMoogSITest, NotReadyAt22000OrWithoutStreams) {
  MoogRig low(22000.0f);
  low.Start(FilterMoogSI_c::kLp24);
  low.drive.Render(kPiece, Constant(0.5f), false);
  EXPECT_EQ(low.out.GetWriteState(), InBuffer2_c::kNotWritten);
  MoogRig r(44100.0f);
  r.filter.SetStreams(r.cutoff, r.resonance, nullptr, r.pan);
  EXPECT_FALSE(r.filter.IsReady());
}

// The high-pass's feedback delay: an impulse rings with the period of the
// delay, about rate x 0.0000125 / fc + 1.55 samples.
TEST(FilterMoogSITest, HighPassRingsAtItsTunedDelay) {
  for (float rate : {44100.0f, 96000.0f}) {
    for (float c : {0.3f, 0.5f}) {
      MoogRig r(rate);
      r.Fill(c, 0.9f);
      r.Start(FilterMoogSI_c::kHp12);
      r.drive.Render(
          8192, [](int64_t n, float* l, float* rr) { *l = *rr = n == 0 ? 1.0f : 0.0f; }, false);
      const auto& y = r.drive.captured[0];
      const double want = HighFromStreams(c, 0.9f, rate).length;
      double best = -1e30;
      int32_t bestLag = 0;
      for (int32_t lag = static_cast<int32_t>(want * 0.6); lag <= static_cast<int32_t>(want * 1.4) + 1; ++lag) {
        double sum = 0.0;
        for (size_t i = 64; i + static_cast<size_t>(lag) < y.size(); ++i) sum += y[i] * y[i + static_cast<size_t>(lag)];
        if (sum > best) best = sum, bestLag = lag;
      }
      EXPECT_NEAR(bestLag, want, want * 0.05 + 1.0) << rate << " Hz, cutoff " << c;
    }
  }
}

TEST(FilterMoogSITest, DelaysLongerThanTheLineAreHalvedUntilTheyFit) {
  // At 400 kHz the lowest cutoff asks for about 2501.55 samples.
  MoogRig r(400000.0f);
  r.Fill(0.0f, 0.5f);
  r.Start(FilterMoogSI_c::kHp12);
  r.drive.Render(8, Constant(0.0f), false);
  const int32_t delay = (r.filter.GetDelayWrite() - r.filter.GetDelayRead()) & FilterMoogSI_c::kDelayMask;
  EXPECT_EQ(delay, 1250);
  EXPECT_NEAR(r.filter.GetDelayFraction(), 0.775f, 1e-3f);
  // Long runs wrap every index inside the line.
  r.drive.Render(5000, Sine(300.0, 0.5, 400000.0f), false, false);
  EXPECT_TRUE(r.drive.allFinite);
  EXPECT_GE(r.filter.GetDelayRead(), 0);
  EXPECT_LE(r.filter.GetDelayRead(), FilterMoogSI_c::kDelayMask);
}

TEST(FilterMoogSITest, ResponseChangesOnlyAtAFreshNote) {
  MoogRig r(44100.0f);
  r.Fill(0.3f, 0.0f);
  r.Start(FilterMoogSI_c::kLp24);
  const auto level = [&r]() {
    r.drive.Clear();
    r.drive.Render(8192, Sine(12000.0, 0.5), false);
    return ToneAmplitude(r.drive.captured[0], 4096, 12000.0) / 0.5;
  };
  const double lowPass = level();
  r.filter.SetInt(0, FilterMoogSI_c::kType, FilterMoogSI_c::kHp12);
  EXPECT_EQ(r.filter.GetResponse(), FilterMoogSI_c::kLp24);
  EXPECT_NEAR(level(), lowPass, 1e-3) << "the sounding note keeps its response";
  r.filter.NoteOn(0, Note_c(60, 100), true, false);
  EXPECT_EQ(r.filter.GetResponse(), FilterMoogSI_c::kLp24) << "a re-used voice keeps it too";
  r.filter.NoteOn(0, Note_c(60, 100), false, false);
  EXPECT_EQ(r.filter.GetResponse(), FilterMoogSI_c::kHp12);
  EXPECT_GT(ToDb(level()), ToDb(lowPass) + 40.0);
}

// The high-pass delay lines are left unwritten until a high-pass note: each
// such note starts from silent lines, whatever an earlier high-pass note left
// in them and whatever a note of another response did to the filter (here a
// non-finite input, which clears the filter's state).
TEST(FilterMoogSITest, AHighPassNoteStartsFromSilentLines) {
  MoogRig r(44100.0f);
  r.Fill(0.3f, 0.9f);
  r.Start(FilterMoogSI_c::kHp12);
  r.drive.Render(4096, Sine(3000.0, 0.9), false);
  ASSERT_GT(PeakAbs(r.drive.captured[0]), 0.1f) << "the lines hold a loud ringing";
  r.Start(FilterMoogSI_c::kLp24);
  r.drive.Clear();
  r.drive.Render(64, Constant(std::numeric_limits<float>::quiet_NaN()), false);
  for (int note = 0; note < 2; ++note) {
    r.Start(FilterMoogSI_c::kHp12);
    r.drive.Clear();
    r.drive.Render(4096, Constant(0.0f), false);
    EXPECT_TRUE(r.drive.allFinite) << note;
    EXPECT_LT(PeakAbs(r.drive.captured[0]), 1e-5f) << note << ": nothing rings on from before";
    r.drive.Clear();
    r.drive.Render(2048, Sine(3000.0, 0.9), false);
  }
}

TEST(FilterMoogSITest, BandPassIgnoresTheResonanceStream) {
  std::vector<float> outputs[2];
  for (int32_t i = 0; i < 2; ++i) {
    MoogRig r(44100.0f);
    r.Fill(0.6f, i == 0 ? 0.0f : 1.0f);
    r.Start(FilterMoogSI_c::kBp24);
    r.drive.Render(2048, Sine(700.0, 0.5), false);
    outputs[i] = r.drive.captured[0];
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_GT(PeakAbs(outputs[0]), 0.05f);
}

// Mono input runs the band-pass a block at a time, stereo input frame by
// frame: the same signal on both must sound the same, with the cutoff moving
// at every step and pieces that end inside a step.
TEST(FilterMoogSITest, BandPassSoundsAlikeFromMonoAndStereoInput) {
  for (const int32_t piece : {256, 61, 8, 3}) {
    std::vector<float> outputs[2];
    for (int32_t stereo = 0; stereo < 2; ++stereo) {
      MoogRig r(44100.0f);
      for (int32_t i = 0; i < kStreamValues; ++i) r.cutoff[i] = 0.35f + 0.06f * static_cast<float>(i % 7);
      r.Start(FilterMoogSI_c::kBp24);
      r.drive.Render(3000, Sine(900.0, 0.7), stereo != 0, true, piece);
      outputs[stereo] = r.drive.captured[0];
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    const float peak = PeakAbs(outputs[1]);
    EXPECT_GT(peak, 0.05f) << piece;
    for (size_t i = 0; i < outputs[0].size(); ++i)
      ASSERT_NEAR(outputs[0][i], outputs[1][i], 1e-6f * peak) << "pieces of " << piece << ", frame " << i;
  }
}

TEST(FilterMoogSITest, ControlValuesFollowCutoffChangesAtOnce) {
  MoogRig r(44100.0f);
  EXPECT_EQ(r.filter.GetControlValue(0), 0.0f) << "no current set before a note";
  r.filter.SetInt(0, FilterMoogSI_c::kCutoff, 5000);
  r.filter.SetInt(0, FilterMoogSI_c::kResonance, 30);
  r.Start(FilterMoogSI_c::kLp24);
  EXPECT_NEAR(r.filter.GetControlValue(0), 0.75f, 1e-5f) << "two octaves below 20 kHz";
  EXPECT_NEAR(r.filter.GetControlValue(1), 0.3f, 1e-6f);
  EXPECT_EQ(r.filter.GetControlValue(2), 0.0f);
  r.filter.SetInt(0, FilterMoogSI_c::kCutoff, 10000);
  EXPECT_NEAR(r.filter.GetControlValue(0), 0.875f, 1e-5f) << "without waiting for a note";
  r.filter.SetInt(1, FilterMoogSI_c::kCutoff, 20000);
  EXPECT_NEAR(r.filter.GetControlValue(0), 0.875f, 1e-5f) << "another set changes nothing here";
}

// Filters that derive their cutoff positions in turn (the voices' copies
// of one filter after a write, or filters of other voices and instances)
// each take the position of their own cutoff: one octave is an eighth of
// the position, 20 kHz is 1. A position followed by the key is the filter's
// own, never another's without key follow.
TEST(FilterMoogSITest, FiltersDerivingInTurnTakeEachTheirOwnPosition) {
  MoogRig rigs[3] = {MoogRig(44100.0f), MoogRig(44100.0f), MoogRig(44100.0f)};
  for (MoogRig& r : rigs) r.Start(FilterMoogSI_c::kLp24);
  struct Write {
    int32_t rig;
    int32_t hertz;
    float position;
  };
  const Write kWrites[] = {
      {0, 5000, 0.75f}, {1, 10000, 0.875f}, {0, 10000, 0.875f}, {0, 5000, 0.75f}, {2, 2500, 0.625f},
      {1, 1250, 0.5f},  {2, 20000, 1.0f},   {0, 1250, 0.5f},    {1, 5000, 0.75f}, {2, 5000, 0.75f},
  };
  for (const Write& w : kWrites) {
    rigs[w.rig].filter.SetInt(0, FilterMoogSI_c::kCutoff, w.hertz);
    for (int32_t n = 0; n < 3; ++n) {
      SCOPED_TRACE("filter " + std::to_string(n) + " after filter " + std::to_string(w.rig) + " took " +
                   std::to_string(w.hertz) + " Hz");
      float expected = 1.0f;  // its cutoff as set up: 20 kHz
      for (const Write& earlier : kWrites) {
        if (&earlier > &w) break;
        if (earlier.rig == n) expected = earlier.position;
      }
      EXPECT_NEAR(rigs[n].filter.GetControlValue(0), expected, 1e-5f);
    }
  }
  // Key follow on in one filter, at a key above the centre: its position
  // rises; the others keep theirs at the same cutoff, and so does a filter
  // that takes that cutoff next.
  rigs[1].filter.SetInt(0, FilterMoogSI_c::kKeyTrack, 100);
  rigs[1].filter.NoteOn(0, Note_c(96, 100), false, false);
  EXPECT_GT(rigs[1].filter.GetControlValue(0), 0.76f);
  EXPECT_NEAR(rigs[2].filter.GetControlValue(0), 0.75f, 1e-5f);
  rigs[0].filter.SetInt(0, FilterMoogSI_c::kCutoff, 5000);
  EXPECT_NEAR(rigs[0].filter.GetControlValue(0), 0.75f, 1e-5f);
}

// A note start takes the cutoff of the set it plays and follows the key
// while key follow is on, whatever the note before took.
TEST(FilterMoogSITest, EachNoteStartTakesItsSetsCutoffAndKeyFollow) {
  MoogRig r(44100.0f);
  r.filter.SetInt(0, FilterMoogSI_c::kCutoff, 5000);
  r.filter.SetInt(1, FilterMoogSI_c::kCutoff, 20000);
  r.Start(FilterMoogSI_c::kLp24);
  EXPECT_NEAR(r.filter.GetControlValue(0), 0.75f, 1e-5f);
  const float twoBelow = r.filter.GetControlValue(0);
  r.filter.NoteOn(1, Note_c(60, 100), false, false);
  EXPECT_NEAR(r.filter.GetControlValue(0), 1.0f, 1e-5f) << "the other set's cutoff";
  r.filter.NoteOn(0, Note_c(72, 100), false, false);
  EXPECT_EQ(r.filter.GetControlValue(0), twoBelow) << "no key follow: the key changes nothing";
  r.filter.SetInt(0, FilterMoogSI_c::kKeyTrack, 100);
  r.filter.NoteOn(0, Note_c(84, 100), false, false);
  const float high = r.filter.GetControlValue(0);
  r.filter.NoteOn(0, Note_c(36, 100), false, false);
  const float low = r.filter.GetControlValue(0);
  EXPECT_GT(high, twoBelow) << "a key above the centre opens the filter";
  EXPECT_LT(low, twoBelow) << "a key below it closes the filter";
  r.filter.SetInt(0, FilterMoogSI_c::kKeyTrack, 0);
  r.filter.NoteOn(0, Note_c(36, 100), false, false);
  EXPECT_EQ(r.filter.GetControlValue(0), twoBelow) << "key follow off again";
}

TEST(FilterMoogSITest, MixOutputPlacesTheInputWithTheFiltersGainAndPan) {
  MoogRig r(44100.0f);
  for (float& p : r.pan) p = -1.0f;
  r.Start(FilterMoogSI_c::kLp24);
  std::vector<float> x(kPiece, 0.5f);
  for (int32_t i = 0; i < 8; ++i) {
    WriteBus(r.in, {x.data()}, kPiece);
    r.out.BeginBlock(kPiece);
    r.filter.MixOutput(kPiece);
  }
  const auto y = ReadBus(r.out, kPiece);
  EXPECT_NEAR(y[0][200], 1.0f, 1e-3f) << "hard left doubles the left side";
  EXPECT_NEAR(y[1][200], 0.0f, 1e-3f);
}

// A voice's two ladders rendered side by side sound as each rendered alone,
// whichever poles each is heard after and whichever copy of the pair loop
// the processor takes (to the bit, or within AsAloneTolerance on the copy
// with fused products); a pair that cannot run side by side (a
// band-pass, stereo input, a first output whose mono content asks for a
// conversion) is left to Process and changes nothing; where only the second
// output asks for one, the pair path renders each filter alone.
TEST(MoogPairTest, APairSoundsAsEachFilterAlone) {
  enum MonoOut { kNoMonoOut, kMonoOutA, kMonoOutB };
  const struct {
    const char* name;
    int32_t a, b;
    bool stereo;
    MonoOut monoOut;
    bool pairs;
  } kCases[] = {
      {"Lp24Lp12", FilterMoogSI_c::kLp24, FilterMoogSI_c::kLp12, false, kNoMonoOut, true},
      {"Lp12Lp24", FilterMoogSI_c::kLp12, FilterMoogSI_c::kLp24, false, kNoMonoOut, true},
      {"WithBandPass", FilterMoogSI_c::kLp24, FilterMoogSI_c::kBp24, false, kNoMonoOut, false},
      {"StereoInput", FilterMoogSI_c::kLp24, FilterMoogSI_c::kLp24, true, kNoMonoOut, false},
      {"MonoOnFirstOutput", FilterMoogSI_c::kLp24, FilterMoogSI_c::kLp12, false, kMonoOutA, false},
      {"MonoOnSecondOutput", FilterMoogSI_c::kLp24, FilterMoogSI_c::kLp12, false, kMonoOutB, true},
  };
  constexpr int32_t kFrames = 64;
  for (const Loops loops : kEveryLoops) {
    const LoopsOnly loop(loops);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + LoopsName(loops));
      MoogRig pairA(kRate), pairB(kRate), aloneA(kRate), aloneB(kRate);
      for (MoogRig* r : {&pairA, &aloneA}) {
        r->Fill(0.45f, 0.8f);
        r->Start(c.a);
      }
      for (MoogRig* r : {&pairB, &aloneB}) {
        r->Fill(0.7f, 0.5f);
        r->Start(c.b);
      }
      std::vector<float> x(kFrames), y(kFrames), earlier(kFrames, 0.375f);
      for (int32_t piece = 0; piece < 20; ++piece) {
        for (int32_t i = 0; i < kFrames; ++i) {
          const double t = piece * kFrames + i;
          x[static_cast<size_t>(i)] = static_cast<float>(0.9 * std::sin(0.07 * t));
          y[static_cast<size_t>(i)] = static_cast<float>(0.6 * std::sin(0.013 * t) + 0.3 * std::sin(0.21 * t));
        }
        for (MoogRig* r : {&pairA, &aloneA, &pairB, &aloneB}) {
          const float* in = (r == &pairA || r == &aloneA) ? x.data() : y.data();
          if (c.stereo)
            WriteBus(r->in, {in, in}, kFrames);
          else
            WriteBus(r->in, {in}, kFrames);
          r->out.BeginBlock(kFrames);
          const bool sideA = r == &pairA || r == &aloneA;
          // What an earlier mono writer left in this output.
          if (c.monoOut == (sideA ? kMonoOutA : kMonoOutB)) WriteBus(r->out, {earlier.data()}, kFrames);
        }
        const bool paired = LadderLanes_c::ProcessPair(pairA.filter, pairB.filter, kFrames);
        ASSERT_EQ(paired, c.pairs);
        // A refused pair has written nothing: Process adds to the bus, and a
        // second sum would show below.
        if (!paired) {
          pairA.filter.Process(kFrames);
          pairB.filter.Process(kFrames);
        }
        aloneA.filter.Process(kFrames);
        aloneB.filter.Process(kFrames);
        const auto pa = ReadBus(pairA.out, kFrames), a = ReadBus(aloneA.out, kFrames);
        const auto pb = ReadBus(pairB.out, kFrames), b = ReadBus(aloneB.out, kFrames);
        ASSERT_GT(PeakAbs(a[0]), 0.0f);
        ASSERT_GT(PeakAbs(b[1]), 0.0f);
        for (size_t ch : {0u, 1u}) {
          ASSERT_NO_FATAL_FAILURE(ExpectChannelAsAlone(pa[ch], a[ch])) << "piece " << piece;
          ASSERT_NO_FATAL_FAILURE(ExpectChannelAsAlone(pb[ch], b[ch])) << "piece " << piece;
        }
      }
    }
  }
}

// The pair path keeps its own flag of whether a filter's parameters,
// readiness, response and bus links let it pair: the flag must follow every
// change of them between pieces (note starts of each response, a re-used
// voice, streams unbound and bound again, a rate the filter refuses, an input
// or output unlinked or made one bus), or a filter would be paired that
// renders otherwise alone, or refused where it pairs.
TEST(MoogPairTest, PairingFollowsEachChangeOfTheFiltersOwnState) {
  using F = FilterMoogSI_c;
  struct Move {
    const char* name;
    void (*apply)(MoogRig&);
    bool pairs;
  };
  const Move kMoves[] = {
      {"Lp24", [](MoogRig& r) { r.Start(F::kLp24); }, true},
      {"BandPass", [](MoogRig& r) { r.Start(F::kBp24); }, false},
      {"Lp12", [](MoogRig& r) { r.Start(F::kLp12); }, true},
      {"HighPass", [](MoogRig& r) { r.Start(F::kHp12); }, false},
      {"ReusedVoiceKeepsHighPass", [](MoogRig& r) { r.Start(F::kLp24, true); }, false},
      {"Lp24Again", [](MoogRig& r) { r.Start(F::kLp24); }, true},
      {"ReusedVoiceKeepsLp24", [](MoogRig& r) { r.Start(F::kBp24, true); }, true},
      {"GainStreamUnbound", [](MoogRig& r) { r.filter.SetStreams(r.cutoff, r.resonance, nullptr, r.pan); }, false},
      {"StreamsBound", [](MoogRig& r) { r.filter.SetStreams(r.cutoff, r.resonance, r.gain, r.pan); }, true},
      {"RateTooLow", [](MoogRig& r) { r.filter.SetSampleRate(22000.0f); }, false},
      {"RateBack", [](MoogRig& r) { r.filter.SetSampleRate(kRate); }, true},
      {"InputUnlinked", [](MoogRig& r) { r.filter.SetBusA(nullptr); }, false},
      {"InputLinked", [](MoogRig& r) { r.filter.SetBusA(&r.in); }, true},
      {"OutputIsTheInput", [](MoogRig& r) { r.filter.SetPatchLinks(&r.in, nullptr); }, false},
      {"OutputBack", [](MoogRig& r) { r.filter.SetPatchLinks(&r.out, nullptr); }, true},
      {"SetOutputUnlinked", [](MoogRig& r) { r.filter.SetPatchLinksForSet(0, nullptr, nullptr); }, false},
      {"SetOutputBack", [](MoogRig& r) { r.filter.SetPatchLinksForSet(0, &r.out, nullptr); }, true},
  };
  for (const int32_t frames : {1, 7, 16, 64}) {
    MoogRig a(kRate), b(kRate);
    b.Start(F::kLp12);
    std::vector<float> x(static_cast<size_t>(frames), 0.25f);
    for (const Move& move : kMoves) {
      SCOPED_TRACE(std::string(move.name) + " at " + std::to_string(frames) + " frames");
      move.apply(a);
      for (MoogRig* r : {&a, &b}) {
        WriteBus(r->in, {x.data()}, frames);
        r->out.BeginBlock(frames);
      }
      ASSERT_EQ(LadderLanes_c::ProcessPair(a.filter, b.filter, frames), move.pairs);
      ASSERT_EQ(LadderLanes_c::ProcessPair(b.filter, a.filter, frames), move.pairs);
    }
  }
}

// The clipper of the fourth pole is the cubic of its input held at
// +-sqrt 2; the kernel chooses the held value after the cubic, and every
// lane width must give the bits of holding first, at the turning points,
// just inside and outside them, far beyond, at the infinities and at zero
// of either sign.
double HeldFirst(double x) {
  const double c = std::clamp(x, -ladder::kTurn, ladder::kTurn);
  return c - (c * c) * (c * ladder::kSixth);
}

// Arrays in and out: a four-lane vector may not cross the baseline's calls.
// out: the choosing clipper's, held: the two-group loops' hold-first one's.
__attribute__((target("avx"))) void ClipQuad(const double (&in)[4], double (&out)[4], double (&held)[4]) {
  const ladder::Quad x = _mm256_loadu_pd(in);
  const ladder::Quad poly = x - (x * x) * (x * ladder::kSixth);
  const ladder::Quad turn = _mm256_set1_pd(ladder::kTurn);
  ladder::Quad y;
  ladder::Clip(y, x, poly, turn, _mm256_set1_pd(ladder::kTurnOut), _mm256_set1_pd(-0.0));
  _mm256_storeu_pd(out, y);
  ladder::HeldPoly(y, x, _mm256_set1_pd(ladder::kSixth), turn);
  _mm256_storeu_pd(held, y);
}

TEST(LadderKernelTest, EveryLaneWidthClipsAsTheInputHeldFirst) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kValues[] = {0.0,
                            -0.0,
                            0.3,
                            -1.2,
                            ladder::kTurn,
                            -ladder::kTurn,
                            std::nextafter(ladder::kTurn, 0.0),
                            std::nextafter(-ladder::kTurn, 0.0),
                            std::nextafter(ladder::kTurn, kInf),
                            std::nextafter(-ladder::kTurn, -kInf),
                            3.0,
                            -1e300,
                            kInf,
                            -kInf};
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  for (const double x : kValues) {
    SCOPED_TRACE(x);
    const double want = HeldFirst(x);
    ASSERT_TRUE(std::isfinite(want));
    // kSixth is a little short of 1/6: the plateau a little above 2 sqrt 2 / 3.
    EXPECT_LE(std::fabs(want), 2.0 * ladder::kTurn / 3.0 + 1e-5);
    const double poly = x - (x * x) * (x * ladder::kSixth);
    double out = 0.5;
    ladder::Clip(out, x, poly, ladder::kTurn, ladder::kTurnOut, -0.0);
    EXPECT_EQ(bits(out), bits(want));
    const ladder::Pair pair = {x, -x};
    const ladder::Pair pairPoly = pair - (pair * pair) * (pair * ladder::kSixth);
    ladder::Pair pairOut = _mm_set1_pd(0.5);
    ladder::Clip(pairOut, pair, pairPoly, _mm_set1_pd(ladder::kTurn), _mm_set1_pd(ladder::kTurnOut), _mm_set1_pd(-0.0));
    EXPECT_EQ(bits(pairOut[0]), bits(want));
    EXPECT_EQ(bits(pairOut[1]), bits(HeldFirst(-x)));
    if (variator::ProcessorHasAvx()) {
      double quad[4], held[4];
      ClipQuad({-x, x, 0.5, x}, quad, held);
      for (const double* q : {quad, held}) {
        EXPECT_EQ(bits(q[0]), bits(HeldFirst(-x)));
        EXPECT_EQ(bits(q[1]), bits(want));
        EXPECT_EQ(bits(q[3]), bits(want));
      }
    }
  }
}

}  // namespace

}  // namespace filtermoog_test
