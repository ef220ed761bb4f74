// Multimode voice filter, bound through the module table and the patch bay:
// magnitude responses of the four responses and of a morph between two,
// measured with sines against the transfer function of its recurrences;
// cutoff scale and readiness by sample rate; the morph glide and its short
// way across the join; the 24 dB stage's bound; note-start behaviour; a
// voice's two filters rendered as a pair give each filter's own output.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "tests/variators/filterfree_rig.h"
#include "tests/variators/variator_support.h"
#include "variators/FilterFree.h"

namespace filterfree_test {

namespace {

using namespace vartest;
using namespace fftest;
using cd = std::complex<double>;

// The filter's coefficients as its description gives them.
struct Coefficients {
  double f;
  double damping;
};

Coefficients FromStreams(float c, float r, float rate) {
  const float scale = std::fmin(std::fmax(40000.0f / rate, 0.1f), 1.0f);
  const double e = c * 10.0 - 5.0;
  const double g = ((0.00082312050791077 * e + 0.0157739370387826) * e + 0.174502948013078) * e + 1.0;
  const float d = static_cast<float>(g * g * g * g * 0.03125) * scale;
  const float h = std::fmin(r * 0.9f, 0.9f);
  const float q = (2.0f - h) * h;
  return {static_cast<double>((2.0f - d) * d), static_cast<double>(1.0f - q)};
}

struct Weights {
  double low, high, band, reject;
};

// Low-pass, high-pass and band-pass outputs of one state-variable stage, from
// high = x - z^-1 low - damping z^-1 band, band = f high + z^-1 band,
// low = f band + z^-1 low.
cd Stage(double f, double damping, const Weights& m, double w) {
  const cd z1 = Delay(w);
  const cd u = 1.0 - z1;
  const cd den = u * u + z1 * f * f + damping * f * z1 * u;
  const cd high = u * u / den;
  const cd band = f * u / den;
  const cd low = f * f / den;
  return m.reject * (high + low) + m.low * low + m.high * high + m.band * band;
}

// The DC tracker in front: d = x - z^-1 dc, dc = z^-1 dc + 0.0003 d.
cd DcBlock(double w) {
  const cd z1 = Delay(w);
  return (1.0 - z1) / (1.0 - (1.0 - 0.0003) * z1);
}

struct ResponseCase {
  const char* name;
  float rate;
  float type;  // the type stream; the weights are the circle's at its position
  Weights weights;
  float cutoff;
  float resonance;
  int32_t slope;  // 1: 12 dB, 2: 24 dB
  double amplitude;
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
  *os << c.name;
}

class FilterFreeResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(FilterFreeResponseTest, MagnitudeFollowsTheRecurrences) {
  const ResponseCase& c = GetParam();
  FilterFreeRig r(c.rate);
  r.Fill(c.cutoff, c.resonance, c.type);
  r.Start(c.slope);
  const Coefficients k = FromStreams(c.cutoff, c.resonance, c.rate);
  const auto expected = [&](double w) {
    cd h = DcBlock(w) * Stage(k.f, k.damping, c.weights, w);
    if (c.slope == 2) h *= Stage(k.f, 1.0, c.weights, w);
    return std::abs(h);
  };
  // The cutoff of a stage with this f: f = 2 sin (pi fc / rate).
  const double fcHz = c.rate / kPi * std::asin(std::fmin(k.f * 0.5, 1.0));
  ExpectResponse(r.drive, c.rate, AroundCutoff(fcHz, c.rate), expected, c.amplitude, c.name);
}

constexpr Weights kLow{1, 0, 0, 0};
constexpr Weights kBand{0, 0, 1, 0};
constexpr Weights kHigh{0, 1, 0, 0};
constexpr Weights kReject{0, 0, 0, 1};
constexpr Weights kLowBand{0.5, 0, 0.5, 0};

INSTANTIATE_TEST_SUITE_P(
    Modes, FilterFreeResponseTest,
    ::testing::Values(ResponseCase{"LowPass12", 44100.0f, -1.0f, kLow, 0.5f, 0.0f, 1, 0.01},
                      ResponseCase{"LowPass12Resonant", 44100.0f, -1.0f, kLow, 0.7f, 1.0f, 1, 0.001},
                      ResponseCase{"BandPass12", 44100.0f, -0.5f, kBand, 0.6f, 0.5f, 1, 0.01},
                      ResponseCase{"HighPass12", 44100.0f, 0.0f, kHigh, 0.5f, 0.0f, 1, 0.01},
                      ResponseCase{"BandReject12", 44100.0f, 0.5f, kReject, 0.6f, 0.0f, 1, 0.01},
                      ResponseCase{"LowBandMorph", 44100.0f, -0.75f, kLowBand, 0.6f, 0.3f, 1, 0.01},
                      ResponseCase{"LowPass24", 44100.0f, -1.0f, kLow, 0.6f, 0.5f, 2, 0.002},
                      ResponseCase{"HighPass24", 44100.0f, 0.0f, kHigh, 0.7f, 0.0f, 2, 0.01},
                      ResponseCase{"LowPass12At96k", 96000.0f, -1.0f, kLow, 0.6f, 0.6f, 1, 0.005},
                      ResponseCase{"BandPass24At96k", 96000.0f, -0.5f, kBand, 0.7f, 0.2f, 2, 0.01},
                      ResponseCase{"LowPassAtTypeOne96k", 96000.0f, 1.0f, kLow, 0.9f, 0.0f, 1, 0.01}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return std::string(info.param.name); });

struct ScaleCase {
  const char* name;
  float rate;
  float scale;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.name;
}

class FilterFreeScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FilterFreeScaleTest, CutoffScaleKeepsTheTopBelow40kHz) {
  const ScaleCase& c = GetParam();
  FilterFreeRig r(c.rate);
  EXPECT_NEAR(r.filter.GetCutoffScale(), c.scale, 1e-4f);
  // The first block sets D from the cutoff stream directly: g^4 approximates
  // 2^(10c - 10), so c = 0.5 gives about 2^-5 of the scale.
  r.Fill(0.5f, 0.0f, -1.0f);
  r.Start();
  r.drive.Render(8, Constant(0.0f), false);
  EXPECT_NEAR(r.filter.GetFrequencyCoefficient(), c.scale / 32.0f, c.scale / 32.0f * 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Rates, FilterFreeScaleTest,
                         ::testing::Values(ScaleCase{"At44k", 44100.0f, 0.907029f},
                                           ScaleCase{"At96k", 96000.0f, 0.416667f}, ScaleCase{"At32k", 32000.0f, 1.0f},
                                           ScaleCase{"At800k", 800000.0f, 0.1f}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(FilterFreeTest, RatesOf22000AndBelowLeaveItSilent) {
  for (float rate : {22000.0f, 16000.0f}) {
    FilterFreeRig r(rate);
    r.Start();
    EXPECT_FALSE(r.filter.IsReady()) << rate;
    r.drive.Render(kPiece, Constant(0.5f), false);
    EXPECT_EQ(r.out.GetWriteState(), InBuffer2_c::kNotWritten) << rate;
  }
  FilterFreeRig r(22050.0f);
  EXPECT_TRUE(r.filter.IsReady());
}

TEST(FilterFreeTest, ResonanceOneGivesFeedbackOf099) {
  FilterFreeRig r(44100.0f);
  r.Fill(0.5f, 1.0f, -1.0f);
  r.Start();
  r.drive.Render(8, Constant(0.0f), false);
  EXPECT_NEAR(r.filter.GetFeedback(), 0.99f, 1e-6f);
  r.Fill(0.5f, 0.0f, -1.0f);
  r.drive.Render(8, Constant(0.0f), false);
  EXPECT_EQ(r.filter.GetFeedback(), 0.0f) << "damping 1 at resonance 0";
}

TEST(FilterFreeTest, MorphTakesTheShortWayAcrossTheJoin) {
  FilterFreeRig r(44100.0f);
  r.Fill(0.5f, 0.0f, 0.9f);  // position 3.8
  r.Start();
  r.drive.Render(20000, Constant(0.0f), false, false);
  EXPECT_NEAR(r.filter.GetMorphPosition(), 3.8f, 1e-3f);
  r.Fill(0.5f, 0.0f, -0.9f);  // position 0.2
  for (int32_t i = 0; i < 100; ++i) {
    r.drive.Render(kPiece, Constant(0.0f), false, false);
    const float p = r.filter.GetMorphPosition();
    EXPECT_TRUE(p >= 3.79f || p <= 0.21f) << "passed through " << p;
  }
  EXPECT_NEAR(r.filter.GetMorphPosition(), 0.2f, 1e-3f);
}

TEST(FilterFreeTest, MorphGlidesOnePercentPerStepAndOutlivesTheNote) {
  FilterFreeRig r(44100.0f);
  r.Fill(0.5f, 0.0f, 0.0f);  // high-pass, position 2
  r.Start();
  r.drive.Render(8, Constant(0.0f), false);
  // The first block's set-up and its first step: two glides from 0.
  EXPECT_NEAR(r.filter.GetMorphPosition(), 2.0f * (1.0f - 0.99f * 0.99f), 1e-5f);
  r.drive.Render(30000, Constant(0.0f), false, false);
  r.Start();
  EXPECT_NEAR(r.filter.GetMorphPosition(), 2.0f, 1e-3f) << "a fresh note keeps the position";
}

// Exposes the morph position to put it off the circle, as damaged memory would.
class FilterFreeProbe : public FilterFree_c {
 public:
  void CorruptMorph(float value) { morph_ = value; }
};

TEST(FilterFreeTest, NonFiniteMorphPositionIsResetToItsTarget) {
  Rig rig;
  InBuffer2_c in, out;
  MakeBus(in, "FilBuf0", 2);
  MakeBus(out, "PanBuf0", 2);
  FilterFreeProbe filter;
  rig.Add(filter, &in, &out);
  float cutoff[kStreamValues], zero[kStreamValues] = {}, gain[kStreamValues], type[kStreamValues];
  for (int32_t i = 0; i < kStreamValues; ++i) cutoff[i] = 0.5f, gain[i] = 1.0f, type[i] = 0.0f;
  filter.SetStreams(cutoff, zero, gain, zero, type);
  filter.NoteOn(0, Note_c(60, 100), false, false);
  Driver drive(filter, in, out);
  for (float bad : {kNaN, kInf, -kInf}) {
    filter.CorruptMorph(bad);
    drive.Clear();
    drive.Render(kPiece, Sine(500.0, 0.5), false);
    EXPECT_TRUE(drive.allFinite) << bad;
    EXPECT_NEAR(filter.GetMorphPosition(), 2.0f, 1e-4f) << bad;
  }
}

TEST(FilterFreeTest, SecondStageLowPassStaysWithinOne) {
  FilterFreeRig r(44100.0f);
  r.Fill(0.6f, 1.0f, -1.0f);
  r.Start(2);
  const Coefficients k = FromStreams(0.6f, 1.0f, 44100.0f);
  const double fcHz = 44100.0 / kPi * std::asin(k.f * 0.5);
  r.drive.Render(44100, Sine(fcHz, 50.0), false);
  EXPECT_TRUE(r.drive.allFinite);
  // Pure low-pass at a centred position: the output is the clamped state.
  EXPECT_LE(PeakAbs(r.drive.captured[0]), 1.0f + 1e-5f);
  EXPECT_GT(PeakAbs(r.drive.captured[0]), 0.9f);
}

TEST(FilterFreeTest, FreshNoteClearsTheFilterAndReusedVoiceRingsOn) {
  FilterFreeRig r(44100.0f);
  r.Fill(0.6f, 1.0f, -1.0f);
  r.Start();
  r.drive.Render(4096, Sine(300.0, 0.5), false);
  r.Start(1, true);
  r.drive.Clear();
  r.drive.Render(64, Constant(0.0f), false);
  EXPECT_GT(PeakAbs(r.drive.captured[0]), 0.01f) << "re-used voice keeps its state";
  r.Start(1, false);
  r.drive.Clear();
  r.drive.Render(64, Constant(0.0f), false);
  EXPECT_LT(PeakAbs(r.drive.captured[0]), 1e-5f) << "fresh note starts from silence";
}

TEST(FilterFreeTest, StereoInputKeepsItsSidesAndPanWeightsThem) {
  FilterFreeRig r(44100.0f);
  r.Fill(1.0f, 0.0f, -1.0f);  // wide open low-pass
  for (float& p : r.pan) p = 0.5f;
  r.Start();
  r.drive.Render(
      8192,
      [](int64_t n, float* l, float* rr) {
        *l = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(n)));
        *rr = 0.0f;
      },
      true);
  const double left = ToneAmplitude(r.drive.captured[0], 4096, 0.05 * 44100.0 / (2.0 * kPi));
  EXPECT_NEAR(left, 0.5 * 0.5, 0.01) << "left gets (2 - 1.5)";
  EXPECT_LT(PeakAbs(r.drive.captured[1], 4096), 1e-4f) << "a silent right input stays silent";
}

TEST(FilterFreeTest, ControlValuesComeFromTheParameters) {
  FilterFreeRig r(44100.0f);
  r.filter.SetInt(0, FilterFree_c::kCutoff, 2500);
  r.filter.SetInt(0, FilterFree_c::kResonance, 40);
  r.filter.SetInt(0, FilterFree_c::kType, 75);
  r.Start();
  EXPECT_NEAR(r.filter.GetControlValue(0), 1.0f - 3.0f / 8.0f, 1e-5f) << "three octaves below 20 kHz";
  EXPECT_NEAR(r.filter.GetControlValue(1), 0.4f, 1e-6f);
  EXPECT_NEAR(r.filter.GetControlValue(2), 0.5f, 1e-6f);
  EXPECT_EQ(r.filter.GetControlValue(3), 0.0f);
  // Key 72 with full tracking doubles the cutoff: one eighth higher.
  r.filter.SetInt(0, FilterFree_c::kKeyTrack, 100);
  r.filter.NoteOn(0, Note_c(72, 100), false, false);
  EXPECT_NEAR(r.filter.GetControlValue(0), 1.0f - 2.0f / 8.0f, 1e-5f);
}


class FilterFreePairTest : public ::testing::TestWithParam<PairCase> {};

// Each side set up twice: one rendered by Process, one through the pair.
// The pair must give each filter the output it gives alone, piece after
// piece (state, gain ramp and morph glide carried across pieces).
TEST_P(FilterFreePairTest, PairGivesEachFilterItsOwnOutput) {
  const PairCase& c = GetParam();
  FilterFreeRig alone[2] = {FilterFreeRig(kRate), FilterFreeRig(kRate)};
  FilterFreeRig paired[2] = {FilterFreeRig(kRate), FilterFreeRig(kRate)};
  const PairSide sides[2] = {c.a, c.b};
  for (int32_t n = 0; n < 2; ++n) {
    for (FilterFreeRig* r : {&alone[n], &paired[n]}) {
      r->Fill(sides[n].cutoff, sides[n].resonance, sides[n].type);
      for (int32_t i = 0; i < kStreamValues; ++i) {
        r->pan[i] = sides[n].pan;
        r->gain[i] = 0.5f + 0.02f * static_cast<float>(i);
      }
      r->Start(sides[n].slope);
    }
  }
  const auto input = [&](int32_t side, int64_t frame) {
    // A damaged sample now and then: the input clamp must act alike.
    if (frame % 997 == 500) return side == 0 ? kNaN : kInf;
    const double w = side == 0 ? 0.031 : 0.047;
    return static_cast<float>(c.amplitude * std::sin(w * static_cast<double>(frame)));
  };
  std::vector<float> samples(static_cast<size_t>(c.piece));
  const auto begin = [&](FilterFreeRig& r, int32_t side, int64_t done) {
    for (int32_t i = 0; i < c.piece; ++i) samples[static_cast<size_t>(i)] = input(side, done + i);
    if (sides[side].stereo)
      WriteBus(r.in, {samples.data(), samples.data()}, c.piece);
    else
      WriteBus(r.in, {samples.data()}, c.piece);
    if (sides[side].outputHoldsMono)
      WriteBus(r.out, {samples.data()}, c.piece);
    else
      r.out.BeginBlock(c.piece);
  };
  for (int64_t done = 0; done < 4 * kPiece; done += c.piece) {
    for (int32_t n = 0; n < 2; ++n) {
      begin(alone[n], n, done);
      alone[n].filter.Process(c.piece);
      begin(paired[n], n, done);
    }
    const bool took = FilterFree_c::ProcessPair(paired[0].filter, paired[1].filter, c.piece);
    ASSERT_EQ(took, c.pairs) << "at frame " << done;
    if (!took) {
      paired[0].filter.Process(c.piece);
      paired[1].filter.Process(c.piece);
    }
    for (int32_t n = 0; n < 2; ++n) {
      const auto expected = ReadBus(alone[n].out, c.piece);
      const auto got = ReadBus(paired[n].out, c.piece);
      for (size_t ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(got[ch].size(), expected[ch].size());
        for (size_t i = 0; i < got[ch].size(); ++i)
          ASSERT_EQ(got[ch][i], expected[ch][i]) << "filter " << n << " channel " << ch << " frame " << done + i;
      }
    }
  }
  for (int32_t n = 0; n < 2; ++n) {
    EXPECT_EQ(paired[n].filter.GetMorphPosition(), alone[n].filter.GetMorphPosition());
    EXPECT_EQ(paired[n].filter.GetPanState(), alone[n].filter.GetPanState());
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, FilterFreePairTest, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace filterfree_test
