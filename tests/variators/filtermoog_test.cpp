// Ladder voice filter, bound through the module table and the patch bay:
// magnitude responses of the four responses against the transfer functions
// of their recurrences at two sample rates, the coefficients at full cutoff,
// the rate scale, the tuned delay of the high-pass (its ringing period and
// the halving of long delays), the response taken only at a fresh note, and
// the control values the voice reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "shell/ControlStream.h"
#include "tests/variators/variator_support.h"
#include "variators/FilterMoogSI.h"
#include "variators/LadderBatch.h"

namespace filtermoog_test {

namespace {

using namespace vartest;
using cd = std::complex<double>;

template <class Filter>
class MoogRigOf {
 public:
  explicit MoogRigOf(float rate) : rig(rate) {
    MakeBus(in, "FilBuf1", 2);
    MakeBus(out, "PanBuf1", 2);
    rig.Add(filter, &in, &out);
    filter.SetStreams(cutoff, resonance, gain, pan);
    Fill(0.5f, 0.0f);
    for (float& g : gain) g = 1.0f;
  }
  void Fill(float c, float r) {
    for (int32_t i = 0; i < kStreamValues; ++i) {
      cutoff[i] = c;
      resonance[i] = r;
    }
  }
  void Start(int32_t response, bool flag = false) {
    filter.SetInt(0, FilterMoogSI_c::kType, response);
    filter.NoteOn(0, Note_c(60, 100), flag, false);
  }

  Rig rig;
  InBuffer2_c in, out;
  Filter filter;
  float cutoff[kStreamValues] = {};
  float resonance[kStreamValues] = {};
  float gain[kStreamValues] = {};
  float pan[kStreamValues] = {};
  Driver drive{filter, in, out};
};
using MoogRig = MoogRigOf<FilterMoogSI_c>;

// A filter that overwrites its output bus, as a replacing twin does: the
// flag is set after the filter's own constructor has run.
class StoringMoog : public FilterMoogSI_c {
 public:
  StoringMoog() { storesOutput_ = true; }
};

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

// Runs four filters' piece as two pairs through one batch, and their twins'
// piece each alone, for a comparison frame by frame.
template <class Rigs>
void RenderPairedAndAlone(Rigs& paired, Rigs& alone, int32_t frames, LadderBatch_c& batch) {
  ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[0]->filter, paired[1]->filter, frames, &batch));
  ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[2]->filter, paired[3]->filter, frames, &batch));
  LadderBatch_c::FlushPairs(batch);
  for (auto& rig : alone) rig->filter.Process(frames);
}

// Piece piece's input for each of four filters (a sine of its own) into
// its paired and its alone rig, their outputs begun, and past values of
// each output slot beyond the piece marked with mark.
template <class Rigs>
void FeedSines(Rigs& paired, Rigs& alone, int32_t piece, int32_t frames, int32_t past = 0, float mark = 0.0f) {
  std::vector<float> x(static_cast<size_t>(frames));
  for (int32_t n = 0; n < 4; ++n) {
    for (int32_t i = 0; i < frames; ++i)
      x[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin((0.02 + 0.013 * n) * (piece * frames + i)));
    for (auto* list : {&paired, &alone}) {
      MoogRig& rig = *(*list)[static_cast<size_t>(n)];
      WriteBus(rig.in, {x.data()}, frames);
      rig.out.BeginBlock(frames);
      for (int32_t slot : {0, 2}) std::fill_n(rig.out.GetSlot(slot) + frames, past, mark);
    }
  }
}

// Paired filter n sounds frame by frame as its twin alone for frames, and
// the past values of its output slots (past of them marked with mark before
// the piece) are left alone.
template <class Rigs>
void ExpectFilterAsAlone(Rigs& paired, Rigs& alone, size_t n, int32_t frames, int32_t past = 0, float mark = 0.0f) {
  const auto p = ReadBus(paired[n]->out, frames), a = ReadBus(alone[n]->out, frames);
  ASSERT_GT(PeakAbs(a[0]), 0.0f) << "filter " << n;
  for (size_t ch : {0u, 1u}) {
    for (int32_t i = 0; i < frames; ++i)
      ASSERT_EQ(p[ch][static_cast<size_t>(i)], a[ch][static_cast<size_t>(i)])
          << "filter " << n << " channel " << ch << " frame " << i;
  }
  for (int32_t slot : {0, 2}) {
    const float* after = paired[n]->out.GetSlot(slot) + frames;
    for (int32_t i = 0; i < past; ++i) ASSERT_EQ(after[i], mark) << "filter " << n << " past " << i;
  }
}

// Each of four paired filters sounds as its twin alone (ExpectFilterAsAlone).
template <class Rigs>
void ExpectPairedAsAlone(Rigs& paired, Rigs& alone, int32_t frames, int32_t past = 0, float mark = 0.0f) {
  for (size_t n = 0; n < 4; ++n) ASSERT_NO_FATAL_FAILURE(ExpectFilterAsAlone(paired, alone, n, frames, past, mark));
}

// While it lives, pairs run on the SSE2 baseline copy, pair by pair: a case
// run with and without it checks every copy this processor has.
struct BaselineOnly {
  explicit BaselineOnly(bool on) { LadderBatch_c::UseBaselinePairLoop(on); }
  ~BaselineOnly() { LadderBatch_c::UseBaselinePairLoop(false); }
  BaselineOnly(const BaselineOnly&) = delete;
  BaselineOnly& operator=(const BaselineOnly&) = delete;
};

// A voice's two ladders rendered side by side sound exactly as each rendered
// alone, whichever poles each is heard after and whichever copy of the pair
// loop the processor takes; a pair that cannot run side by side (a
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
  for (const bool baseline : {false, true}) {
    const BaselineOnly loop(baseline);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (baseline ? " baseline loop" : " best loop"));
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
        const bool paired = LadderBatch_c::ProcessPair(pairA.filter, pairB.filter, kFrames);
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
          ASSERT_EQ(pa[ch], a[ch]) << "piece " << piece;
          ASSERT_EQ(pb[ch], b[ch]) << "piece " << piece;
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
      ASSERT_EQ(LadderBatch_c::ProcessPair(a.filter, b.filter, frames), move.pairs);
      ASSERT_EQ(LadderBatch_c::ProcessPair(b.filter, a.filter, frames), move.pairs);
    }
  }
}

// A piece of no frames (or a count below that) pairs nothing, with or
// without a batch, and leaves the filters and their buses as they were:
// the pieces after it sound as the twins rendered alone, which never saw
// it.
TEST(MoogPairTest, EmptyPiecesPairNothing) {
  MoogRig pairA(kRate), pairB(kRate), aloneA(kRate), aloneB(kRate);
  for (MoogRig* r : {&pairA, &aloneA}) r->Start(FilterMoogSI_c::kLp24);
  for (MoogRig* r : {&pairB, &aloneB}) r->Start(FilterMoogSI_c::kLp12);
  LadderBatch_c batch;
  for (const int32_t frames : {16, 0, 7, -5, 1, 0, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    for (LadderBatch_c* b : {static_cast<LadderBatch_c*>(nullptr), &batch}) {
      if (frames <= 0) {
        ASSERT_FALSE(LadderBatch_c::ProcessPair(pairA.filter, pairB.filter, frames, b));
        ASSERT_FALSE(batch.Waiting());
        continue;
      }
      const std::vector<float> x(static_cast<size_t>(frames), 0.3f);
      for (MoogRig* r : {&pairA, &pairB, &aloneA, &aloneB}) {
        WriteBus(r->in, {x.data()}, frames);
        r->out.BeginBlock(frames);
      }
      ASSERT_TRUE(LadderBatch_c::ProcessPair(pairA.filter, pairB.filter, frames, b));
      LadderBatch_c::FlushPairs(batch);
      aloneA.filter.Process(frames);
      aloneB.filter.Process(frames);
      const std::pair<MoogRig*, MoogRig*> kTwins[] = {{&pairA, &aloneA}, {&pairB, &aloneB}};
      for (const auto& [paired, alone] : kTwins) {
        const auto p = ReadBus(paired->out, frames), a = ReadBus(alone->out, frames);
        ASSERT_GT(PeakAbs(a[0]), 0.0f);
        for (size_t ch : {0u, 1u}) ASSERT_EQ(p[ch], a[ch]);
      }
    }
  }
}

// How the paired filters' streams are bound: each its own arrays (as the
// twins rendered alone), a voice's pair as the rows of one table (as a voice
// binds them, read in place), so with the word that they stay while parked
// (parked pairs read in place too), or each filter as its rows of a table of
// its own (each looks bound as a table, the pair is not one). The four-lane
// loop takes a pair along only when bound as one table.
enum class Binding { kOwnArrays, kOneTable, kOneTableKept, kTablePerFilter };

const char* BindingName(Binding binding) {
  switch (binding) {
    case Binding::kOwnArrays:
      return "own arrays";
    case Binding::kOneTable:
      return "one table";
    case Binding::kOneTableKept:
      return "one table kept";
    case Binding::kTablePerFilter:
      return "table per filter";
  }
  return "";
}

struct PairTable {
  alignas(64) float rows[FilterMoogSI_c::kPairRows][FilterMoogSI_c::kPairRowStride] = {};
};

// The table rows paired filter n (n / 2 the voice) reads stream s from under
// binding (null: its own arrays).
float* BoundRow(std::vector<PairTable>& tables, Binding binding, int32_t n, int32_t s) {
  if (binding == Binding::kOwnArrays) return nullptr;
  PairTable& t = tables[static_cast<size_t>(binding == Binding::kTablePerFilter ? n : n / 2)];
  return t.rows[FilterMoogSI_c::PairRow(n % 2, s)];
}

template <class Rig>
void Bind(Rig& rig, std::vector<PairTable>& tables, Binding binding, int32_t n) {
  if (binding == Binding::kOwnArrays) return;
  const auto row = [&](int32_t s) { return BoundRow(tables, binding, n, s); };
  rig.filter.SetStreams(row(FilterMoogSI_c::kPairCutoff), row(FilterMoogSI_c::kPairResonance),
                        row(FilterMoogSI_c::kPairGain), row(FilterMoogSI_c::kPairPan));
  rig.filter.KeepStreamsWhileParked(binding != Binding::kOneTable);
}

// The rig's stream values into the rows its filter is bound to.
template <class Rig>
void Load(Rig& rig, std::vector<PairTable>& tables, Binding binding, int32_t n) {
  if (binding == Binding::kOwnArrays) return;
  const float* const from[4] = {rig.cutoff, rig.resonance, rig.gain, rig.pan};
  for (int32_t s = 0; s < 4; ++s) std::copy_n(from[s], kStreamValues, BoundRow(tables, binding, n, s));
}

// count (four unless told) ladders started alternately as 24 and 12 dB with
// the given resonance, each with a twin rendered alone; the paired ones bound
// and loaded as their voice's table, kept while parked.
void StartKeptFour(std::vector<std::unique_ptr<MoogRig>>& paired, std::vector<std::unique_ptr<MoogRig>>& alone,
                   std::vector<PairTable>& tables, float resonance, int32_t count = 4) {
  for (int32_t n = 0; n < count; ++n) {
    for (auto* list : {&paired, &alone}) {
      list->push_back(std::make_unique<MoogRig>(kRate));
      list->back()->Fill(0.4f + 0.1f * static_cast<float>(n), resonance);
      list->back()->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
    }
    Bind(*paired.back(), tables, Binding::kOneTableKept, n);
    Load(*paired.back(), tables, Binding::kOneTableKept, n);
  }
}

// The pair path keeps its own copy of whether a filter overwrites its
// output: pairs of storing filters must overwrite what the bus held (one
// voice or two through a batch, either loop, the four-lane one where bound
// as tables) exactly as each alone, and a storing filter never pairs with an
// adding one.
TEST(MoogPairTest, StoringPairsOverwriteAndNeverPairWithAddingOnes) {
  for (const bool baseline : {false, true}) {
    const BaselineOnly loop(baseline);
    for (const Binding binding : {Binding::kOwnArrays, Binding::kOneTable}) {
      for (const int32_t frames : {1, 7, 16, 64}) {
        SCOPED_TRACE(std::to_string(frames) + " frames, " + BindingName(binding) + (baseline ? ", baseline loop" : ""));
        std::vector<std::unique_ptr<MoogRigOf<StoringMoog>>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          paired.push_back(std::make_unique<MoogRigOf<StoringMoog>>(kRate));
          alone.push_back(std::make_unique<MoogRigOf<StoringMoog>>(kRate));
          for (auto* r : {paired.back().get(), alone.back().get()}) {
            r->Fill(0.4f + 0.1f * static_cast<float>(n), 0.6f);
            r->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
          }
          Bind(*paired.back(), tables, binding, n);
          Load(*paired.back(), tables, binding, n);
        }
        MoogRig adding(kRate);
        adding.Start(FilterMoogSI_c::kLp24);
        LadderBatch_c batch;
        std::vector<float> x(static_cast<size_t>(frames)), held(static_cast<size_t>(frames), 5.0f);
        for (int32_t piece = 0; piece < 6; ++piece) {
          for (int32_t i = 0; i < frames; ++i)
            x[static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin(0.05 * (piece * frames + i) + 0.3));
          for (int32_t n = 0; n < 4; ++n) {
            for (auto* r : {paired[n].get(), alone[n].get()}) {
              WriteBus(r->in, {x.data()}, frames);
              r->out.BeginBlock(frames);
              // What an earlier writer left: a storing filter overwrites it.
              WriteBus(r->out, {held.data(), held.data()}, frames);
            }
          }
          WriteBus(adding.in, {x.data()}, frames);
          adding.out.BeginBlock(frames);
          ASSERT_FALSE(LadderBatch_c::ProcessPair(paired[0]->filter, adding.filter, frames, &batch));
          ASSERT_FALSE(LadderBatch_c::ProcessPair(adding.filter, paired[0]->filter, frames, &batch));
          RenderPairedAndAlone(paired, alone, frames, batch);
          for (int32_t n = 0; n < 4; ++n) {
            const auto p = ReadBus(paired[n]->out, frames), a = ReadBus(alone[n]->out, frames);
            ASSERT_GT(PeakAbs(a[0]), 0.0f);
            for (size_t ch : {0u, 1u}) ASSERT_EQ(p[ch], a[ch]) << "filter " << n << " piece " << piece;
          }
        }
      }
    }
  }
}

// Two voices' pairs through a batch sound exactly as each filter alone: the
// first voice's pair waits while the shared input bus and control streams
// are rewritten for the next voice (as the voices of a piece share them),
// then runs with the second voice's pair in one loop, or alone at the
// flush when no second pair comes; a pair bound as one table is rewritten
// there as well (without the word that it stays, it is copied). With the baseline loop nothing waits.
// Gain and position move every step and lane by lane, pieces end inside a
// step, long pieces park more than eight steps of each stream, and some stream values are not numbers or out of range:
// every lane must clamp, smooth and place exactly as its filter alone.
TEST(MoogPairTest, BatchedPairsSoundAsEachFilterAlone) {
  constexpr int32_t kPieces[] = {64, 64, 61, 16, 3, 64, 64, 40, 64, 13, 64, 64, 64, 256, 131, 64};
  constexpr int32_t kResponses[4] = {FilterMoogSI_c::kLp24, FilterMoogSI_c::kLp12, FilterMoogSI_c::kLp12,
                                     FilterMoogSI_c::kLp24};
  const bool avx = __builtin_cpu_supports("avx");
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // Filter n's streams in a piece.
  const auto fill = [&](MoogRig& rig, int32_t n, int32_t piece) {
    // Held for a few pieces, then moving: the coefficients are kept, then
    // reloaded lane by lane.
    const float c = 0.35f + 0.1f * static_cast<float>(n) + 0.03f * static_cast<float>(std::max(piece - 5, 0));
    const float r = 0.9f - 0.15f * static_cast<float>(n);
    rig.Fill(c, r);
    for (int32_t i = 0; i < kStreamValues; ++i) {
      const double t = piece * 8 + i + 3 * n;
      rig.gain[i] = static_cast<float>(0.6 + 0.5 * std::sin(0.37 * t));
      rig.pan[i] = static_cast<float>(std::sin(0.23 * t + n));
    }
    if (piece == 7) {
      // One lane at a time meets a broken value.
      const float broken[4] = {kNan, kInf, -kInf, 1e9f};
      rig.gain[1] = broken[n];
      rig.pan[2] = broken[(n + 1) % 4];
      rig.cutoff[3] = broken[(n + 2) % 4];
      rig.resonance[4] = broken[(n + 3) % 4];
    }
  };
  for (const bool baseline : {false, true}) {
    for (const Binding binding : {Binding::kOwnArrays, Binding::kOneTable}) {
      for (const bool secondVoice : {true, false}) {
        const BaselineOnly loop(baseline);
        SCOPED_TRACE(std::string(secondVoice ? "two voices, " : "one voice, ") + BindingName(binding) +
                     (baseline ? ", baseline loop" : ""));
        std::vector<std::unique_ptr<MoogRig>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          paired.push_back(std::make_unique<MoogRig>(kRate));
          alone.push_back(std::make_unique<MoogRig>(kRate));
          paired.back()->Start(kResponses[n]);
          alone.back()->Start(kResponses[n]);
          Bind(*paired.back(), tables, binding, n);
        }
        LadderBatch_c batch;
        std::vector<float> x[4], noise;
        for (int32_t piece = 0; piece < static_cast<int32_t>(std::size(kPieces)); ++piece) {
          const int32_t frames = kPieces[piece];
          SCOPED_TRACE("piece " + std::to_string(piece) + " of " + std::to_string(frames) + " frames");
          for (int32_t n = 0; n < 4; ++n) {
            x[n].resize(static_cast<size_t>(frames));
            for (int32_t i = 0; i < frames; ++i) {
              const double t = piece * 64 + i;
              x[n][static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin((0.011 + 0.017 * n) * t));
            }
            for (MoogRig* rig : {paired[n].get(), alone[n].get()}) {
              fill(*rig, n, piece);
              WriteBus(rig->in, {x[n].data()}, frames);
              rig->out.BeginBlock(frames);
            }
            Load(*paired[n], tables, binding, n);
          }
          ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[0]->filter, paired[1]->filter, frames, &batch));
          const bool parked = batch.Waiting();
          ASSERT_EQ(parked, avx && !baseline);
          // What the next voice does to the buses and streams the first read.
          noise.resize(static_cast<size_t>(frames));
          for (int32_t i = 0; i < frames; ++i) noise[static_cast<size_t>(i)] = (i % 3 == 0) ? 0.9f : -0.7f;
          for (int32_t n = 0; n < 2; ++n) {
            paired[n]->Fill(0.05f, 0.0f);
            for (float& g : paired[n]->gain) g = 0.1f;
            for (float& v : paired[n]->pan) v = -1.0f;
            Load(*paired[n], tables, binding, n);
            WriteBus(paired[n]->in, {noise.data()}, frames);
          }
          if (secondVoice) {
            ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[2]->filter, paired[3]->filter, frames, &batch));
          } else {
            paired[2]->filter.Process(frames);
            paired[3]->filter.Process(frames);
          }
          LadderBatch_c::FlushPairs(batch);
          EXPECT_FALSE(batch.Waiting());
          for (int32_t n = 0; n < 4; ++n) {
            alone[n]->filter.Process(frames);
            const auto p = ReadBus(paired[n]->out, frames), a = ReadBus(alone[n]->out, frames);
            ASSERT_GT(PeakAbs(a[0]), 0.0f);
            ASSERT_GT(PeakAbs(a[1]), 0.0f);
            for (size_t ch : {0u, 1u}) ASSERT_EQ(p[ch], a[ch]) << "filter " << n;
            EXPECT_EQ(paired[n]->filter.GetPanState(), alone[n]->filter.GetPanState()) << "filter " << n;
            EXPECT_EQ(paired[n]->filter.GetCutoffCoefficient(), alone[n]->filter.GetCutoffCoefficient())
                << "filter " << n;
          }
        }
      }
    }
  }
}

// Two voices' pairs through a batch into the buses all voices add into (the
// first filter of each voice into one, the second into another), each
// filter into a bus of its own, or only the first filters sharing one: every
// bus must hold what the filters alone leave, and be left written, with the
// content they leave, at every piece size.
TEST(MoogPairTest, BatchedPairsLeaveSharedAndOwnBusesAsEachFilterAlone) {
  enum Sharing { kShared, kOwn, kFirstShared };
  static const char* const kSharingNames[] = {"shared buses, ", "own buses, ", "first filters' bus shared, "};
  for (const Sharing sharing : {kShared, kOwn, kFirstShared}) {
    // Filter n's bus is another's: the second voice adds into the first's.
    const auto sharesBus = [sharing](int32_t n) {
      return n >= 2 && (sharing == kShared || (sharing == kFirstShared && n == 2));
    };
    for (const Binding binding : {Binding::kOwnArrays, Binding::kOneTable}) {
      for (const int32_t frames : {1, 7, 16, 64}) {
        SCOPED_TRACE(std::string(kSharingNames[sharing]) + std::to_string(frames) + " frames, " + BindingName(binding));
        std::vector<std::unique_ptr<MoogRig>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          for (auto* list : {&paired, &alone}) {
            list->push_back(std::make_unique<MoogRig>(kRate));
            MoogRig& rig = *list->back();
            rig.Fill(0.4f + 0.1f * static_cast<float>(n), 0.5f);
            rig.Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
            if (sharesBus(n)) rig.filter.SetPatchLinks(&(*list)[static_cast<size_t>(n - 2)]->out, nullptr);
          }
          Bind(*paired.back(), tables, binding, n);
          Load(*paired.back(), tables, binding, n);
        }
        LadderBatch_c batch;
        for (int32_t piece = 0; piece < 6; ++piece) {
          SCOPED_TRACE("piece " + std::to_string(piece));
          FeedSines(paired, alone, piece, frames);
          RenderPairedAndAlone(paired, alone, frames, batch);
          for (int32_t n = 0; n < 4; ++n) {
            if (sharesBus(n)) continue;
            InBuffer2_c& p = paired[static_cast<size_t>(n)]->out;
            InBuffer2_c& a = alone[static_cast<size_t>(n)]->out;
            EXPECT_EQ(p.GetWriteState(), InBuffer2_c::kWritten) << "bus " << n;
            EXPECT_EQ(p.GetWriteState(), a.GetWriteState()) << "bus " << n;
            EXPECT_EQ(p.HasStereoContent(), a.HasStereoContent()) << "bus " << n;
            EXPECT_EQ(p.HasMonoContent(), a.HasMonoContent()) << "bus " << n;
            const auto pb = ReadBus(p, frames), ab = ReadBus(a, frames);
            ASSERT_GT(PeakAbs(ab[0]), 0.0f) << "bus " << n;
            for (size_t ch : {0u, 1u}) ASSERT_EQ(pb[ch], ab[ch]) << "bus " << n;
          }
        }
      }
    }
  }
}

// With a batch, a voice's pair takes other ways where it neither waits nor
// runs four lanes wide as it is: a cutoff change waits to be derived (taken
// before the pair renders, as each filter's own block takes it), or the
// second voice's second output holds mono content and asks for a
// conversion (its first filter renders alone, the second through Process,
// the waiting pair waits on). The ways change piece by piece, pieces of 1,
// 7, 16 and 64 frames: every filter must sound frame by frame as it does
// alone, write nothing past the piece and end with the cutoff position it
// has alone.
TEST(MoogPairTest, BatchedPairsTakeEveryOtherWayAsEachFilterAlone) {
  constexpr int32_t kPieces = 12;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  enum Way { kPlain, kCutoffMoved, kMonoOnLastOutput };
  for (const int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(2);
    StartKeptFour(paired, alone, tables, 0.6f);
    LadderBatch_c batch;
    const std::vector<float> earlier(static_cast<size_t>(frames), 0.375f);
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      const Way way = static_cast<Way>(piece % 3);
      SCOPED_TRACE("piece " + std::to_string(piece) + " way " + std::to_string(way));
      FeedSines(paired, alone, piece, frames, kPast, kMark);
      for (auto* list : {&paired, &alone}) {
        for (int32_t n = 0; n < 4; ++n) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          if (way == kCutoffMoved) rig.filter.SetInt(0, FilterMoogSI_c::kCutoff, 2000 + 1000 * piece + 100 * n);
          if (way == kMonoOnLastOutput && n == 3) WriteBus(rig.out, {earlier.data()}, frames);
        }
      }
      ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[0]->filter, paired[1]->filter, frames, &batch));
      ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[2]->filter, paired[3]->filter, frames, &batch));
      LadderBatch_c::FlushPairs(batch);
      for (auto& rig : alone) rig->filter.Process(frames);
      ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames, kPast, kMark));
      for (int32_t n = 0; n < 4; ++n)
        ASSERT_EQ(paired[n]->filter.GetCutoffPosition(), alone[n]->filter.GetCutoffPosition()) << "filter " << n;
    }
  }
}

// Cutoffs swept step by step across the whole range (and past its ends, where
// the clamps hold them), the resonance moving too, one lane held now and
// then: the four-lane loop forms the moved lanes' coefficients together,
// and every lane must still sound as its filter alone, at 44.1 and 96 kHz
// (where the rate scales the cutoff).
TEST(MoogPairTest, CutoffsSweptEveryStepSoundAsEachFilterAlone) {
  for (const float rate : {44100.0f, 96000.0f}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(2);
    for (int32_t n = 0; n < 4; ++n) {
      for (auto* list : {&paired, &alone}) {
        list->push_back(std::make_unique<MoogRig>(rate));
        list->back()->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
      }
      Bind(*paired.back(), tables, Binding::kOneTableKept, n);
    }
    LadderBatch_c batch;
    for (int32_t piece = 0; piece < 6; ++piece) {
      for (int32_t n = 0; n < 4; ++n) {
        for (auto* list : {&paired, &alone}) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          for (int32_t i = 0; i < kStreamValues; ++i) {
            const int32_t step = piece * kStreamValues + i;
            // Lane 3 holds through odd pieces.
            const int32_t at = n == 3 && piece % 2 == 1 ? piece * kStreamValues : step;
            rig.cutoff[i] =
                -0.05f + 1.1f * std::fmod(0.29f * static_cast<float>(n) + 0.0137f * static_cast<float>(at), 1.0f);
            rig.resonance[i] = 0.5f + 0.5f * std::sin(0.21f * static_cast<float>(at) + static_cast<float>(n));
            rig.gain[i] = 0.7f;
            rig.pan[i] = 0.3f * static_cast<float>(n - 2);
          }
        }
        Load(*paired[static_cast<size_t>(n)], tables, Binding::kOneTableKept, n);
      }
      FeedSines(paired, alone, piece, kPiece);
      RenderPairedAndAlone(paired, alone, kPiece, batch);
      ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, kPiece)) << "piece " << piece;
    }
  }
}

// A batch takes each voice's pair where it finds room: the first pair of a
// piece waits where its writes were begun, the next runs with it four lanes
// wide, a third waits again for the flush; a pair that cannot run with the
// waiting one (a piece of another length) has that one rendered first and
// waits in its place; a pending cutoff change is taken whichever lanes the
// pair was begun in; and a pair whose second output asks for a conversion
// renders alone, leaving a waiting pair waiting and an empty batch empty;
// with the baseline loop asked for, a pair joins one that waits already,
// and one that finds none renders at once. Three voices take these ways in
// turns (every way of the first two voices meets every way of the other),
// with their streams moved piece by piece,
// at pieces of 1, 7, 16 and 64 frames: every filter must sound frame by
// frame as it does alone, write nothing past its piece and end with the
// cutoff position it has alone, and the flush must leave the batch empty.
TEST(MoogPairTest, ThreeVoicesTakeEveryWayThroughOneBatch) {
  constexpr int32_t kVoices = 3;
  constexpr int32_t kFilters = 2 * kVoices;
  constexpr int32_t kPieces = 25;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  enum Way { kPlain, kCutoffMoved, kMonoOnSecondOutput, kOtherLength, kBaselineLoop, kWays };
  // Voice v's way changes every kEvery[v] pieces.
  constexpr int32_t kEvery[kVoices] = {1, kWays, 2};
  for (const int32_t frames : {1, 7, 16, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(kVoices);
    StartKeptFour(paired, alone, tables, 0.6f, kFilters);
    LadderBatch_c batch;
    // Room for either length.
    std::vector<float> x(static_cast<size_t>(std::max(frames, 7)));
    const std::vector<float> earlier(x.size(), 0.375f);
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      SCOPED_TRACE("piece " + std::to_string(piece));
      Way way[kVoices];
      int32_t length[kVoices];
      for (int32_t v = 0; v < kVoices; ++v) {
        way[v] = static_cast<Way>((piece / kEvery[v]) % kWays);
        length[v] = way[v] == kOtherLength ? (frames == 1 ? 7 : frames - 1) : frames;
      }
      for (int32_t n = 0; n < kFilters; ++n) {
        const int32_t v = n / 2;
        for (int32_t i = 0; i < length[v]; ++i)
          x[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin((0.02 + 0.013 * n) * (piece * frames + i)));
        for (auto* list : {&paired, &alone}) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          rig.Fill(0.4f + 0.05f * static_cast<float>(n + piece % 5), 0.3f + 0.1f * static_cast<float>(piece % 4));
          WriteBus(rig.in, {x.data()}, length[v]);
          rig.out.BeginBlock(length[v]);
          for (int32_t slot : {0, 2}) std::fill_n(rig.out.GetSlot(slot) + length[v], kPast, kMark);
          if (way[v] == kCutoffMoved) rig.filter.SetInt(0, FilterMoogSI_c::kCutoff, 2000 + 700 * piece + 100 * n);
          if (way[v] == kMonoOnSecondOutput && n % 2 == 1) WriteBus(rig.out, {earlier.data()}, length[v]);
        }
        Load(*paired[static_cast<size_t>(n)], tables, Binding::kOneTableKept, n);
      }
      for (int32_t v = 0; v < kVoices; ++v) {
        const bool waited = batch.Waiting();
        {
          const BaselineOnly loop(way[v] == kBaselineLoop);
          ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[2 * v]->filter, paired[2 * v + 1]->filter, length[v], &batch))
              << "voice " << v;
        }
        if (way[v] == kBaselineLoop && !waited) {
          ASSERT_FALSE(batch.Waiting()) << "voice " << v << " rendered at once";
        }
        if (way[v] == kMonoOnSecondOutput) {
          ASSERT_EQ(batch.Waiting(), waited) << "voice " << v << " rendered alone";
        }
      }
      LadderBatch_c::FlushPairs(batch);
      ASSERT_FALSE(batch.Waiting());
      for (int32_t n = 0; n < kFilters; ++n) {
        const int32_t frames = length[n / 2];
        alone[static_cast<size_t>(n)]->filter.Process(frames);
        ASSERT_NO_FATAL_FAILURE(ExpectFilterAsAlone(paired, alone, static_cast<size_t>(n), frames, kPast, kMark));
        ASSERT_EQ(paired[n]->filter.GetCutoffPosition(), alone[n]->filter.GetCutoffPosition()) << "filter " << n;
      }
    }
  }
}

// Every lane of the four-lane loop (and of the pair loop) keeps its own
// coefficients: here each filter's cutoff and resonance move at steps of
// their own, inside pieces and between them, while the others hold, and one
// filter starts a fresh note (another response, cleared memory and
// coefficients) part way. Pieces of 1, 7, 12, 16, 23 and 64 frames, one size per
// run and all mixed, with the paired filters' streams bound each way:
// every filter must sound frame by frame as it does alone, and nothing may
// be written past the piece.
TEST(MoogPairTest, EachLaneFollowsItsOwnMovesAtEveryPieceSize) {
  // 12 and 23: whole steps and a part step in one piece (the loop takes
  // them different ways).
  const std::vector<std::vector<int32_t>> kRuns = {
      {1}, {7}, {16}, {64}, {16, 1, 64, 7, 16, 16, 1, 64}, {12}, {23}, {23, 64, 12, 1, 16, 7}};
  constexpr int32_t kPieces = 24;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  const Binding kBindings[] = {Binding::kOwnArrays, Binding::kOneTable, Binding::kOneTableKept,
                               Binding::kTablePerFilter};
  for (const bool baseline : {false, true}) {
    const BaselineOnly loop(baseline);
    for (const Binding binding : kBindings) {
      for (const auto& sizes : kRuns) {
        SCOPED_TRACE(std::to_string(sizes.size() == 1 ? sizes[0] : 0) + " frames, " + BindingName(binding) +
                     (baseline ? ", baseline loop" : ""));
        std::vector<std::unique_ptr<MoogRig>> paired, alone;
        std::vector<PairTable> tables(4);
        for (int32_t n = 0; n < 4; ++n) {
          for (auto* list : {&paired, &alone}) {
            list->push_back(std::make_unique<MoogRig>(kRate));
            list->back()->Start(n % 2 == 0 ? FilterMoogSI_c::kLp24 : FilterMoogSI_c::kLp12);
          }
          Bind(*paired.back(), tables, binding, n);
        }
        LadderBatch_c batch;
        int32_t clock = 0;  // frames rendered so far
        std::vector<float> x(kPiece);
        for (int32_t piece = 0; piece < kPieces; ++piece) {
          const int32_t frames = sizes[static_cast<size_t>(piece) % sizes.size()];
          SCOPED_TRACE("piece " + std::to_string(piece) + " of " + std::to_string(frames) + " frames");
          if (piece == kPieces / 2) {
            // A fresh note on filter 2 only, with the other response.
            for (auto* list : {&paired, &alone}) (*list)[2]->Start(FilterMoogSI_c::kLp12);
          }
          for (int32_t n = 0; n < 4; ++n) {
            for (int32_t i = 0; i < frames; ++i) {
              const double t = clock + i;
              x[static_cast<size_t>(i)] = static_cast<float>(0.7 * std::sin((0.013 + 0.011 * n) * t) + 0.2);
            }
            for (auto* list : {&paired, &alone}) {
              MoogRig& rig = *(*list)[n];
              // The step values of this piece: lane n moves every (n + 2)-th
              // step of the run, the others hold.
              for (int32_t s = 0; s < kStreamValues; ++s) {
                const int32_t step = (clock + 8 * s) / 8;
                const int32_t moves = step / (n + 2);
                rig.cutoff[s] = 0.3f + 0.05f * static_cast<float>(moves % 9);
                rig.resonance[s] = 0.2f + 0.1f * static_cast<float>((moves + n) % 7);
                rig.gain[s] = 0.5f + 0.1f * static_cast<float>(n);
              }
              WriteBus(rig.in, {x.data()}, frames);
              rig.out.BeginBlock(frames);
              for (int32_t slot : {0, 2}) std::fill_n(rig.out.GetSlot(slot) + frames, kPast, kMark);
            }
            Load(*paired[n], tables, binding, n);
          }
          RenderPairedAndAlone(paired, alone, frames, batch);
          ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames, kPast, kMark));
          for (int32_t n = 0; n < 4; ++n) {
            EXPECT_EQ(paired[n]->filter.GetPanState(), alone[n]->filter.GetPanState()) << "filter " << n;
            EXPECT_EQ(paired[n]->filter.GetCutoffCoefficient(), alone[n]->filter.GetCutoffCoefficient())
                << "filter " << n;
          }
          clock += frames;
        }
      }
    }
  }
}

// Inputs the filters clamp before the ladder (not numbers, infinities,
// values past the signal limit either way, a negative zero) in every lane
// of the four-lane loop, at frames of whole steps and of part steps:
// every filter must sound frame by frame as it does alone.
TEST(MoogPairTest, BrokenInputsAreClampedAsEachFilterAlone) {
  const float kBroken[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           1e9f,
                           -1e9f,
                           2.0f * dsp::kSignalLimit,
                           -2.0f * dsp::kSignalLimit,
                           -0.0f};
  constexpr int32_t kPieces = 12;
  for (const int32_t frames : {1, 7, 16, 23, 64}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    std::vector<std::unique_ptr<MoogRig>> paired, alone;
    std::vector<PairTable> tables(2);
    StartKeptFour(paired, alone, tables, 0.7f);
    LadderBatch_c batch;
    std::vector<float> x(static_cast<size_t>(frames));
    int32_t clock = 0;
    for (int32_t piece = 0; piece < kPieces; ++piece) {
      SCOPED_TRACE("piece " + std::to_string(piece));
      for (int32_t n = 0; n < 4; ++n) {
        for (int32_t i = 0; i < frames; ++i) {
          const int32_t t = clock + i;
          // Every lane meets each broken value at frames of its own.
          x[static_cast<size_t>(i)] = (t + n) % 5 == 0 ? kBroken[static_cast<size_t>((t / 5 + n) % 8)]
                                                       : static_cast<float>(0.6 * std::sin(0.05 * t + n));
        }
        for (auto* list : {&paired, &alone}) {
          MoogRig& rig = *(*list)[static_cast<size_t>(n)];
          WriteBus(rig.in, {x.data()}, frames);
          rig.out.BeginBlock(frames);
        }
      }
      RenderPairedAndAlone(paired, alone, frames, batch);
      ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames));
      clock += frames;
    }
  }
}

// A voice keeps, right after its stream rows, a word on which streams hold
// one value through the piece and that value (StreamHold); the four-lane
// loop reads held resonance, gain and pan from there instead of the rows.
// Here each filter's three streams hold or move piece by piece, lane by
// lane (all four lanes held, some, none), and a stream the hold does not
// name carries a wrong value in its slot; the parked pair's table is read
// in place or copied (and then rewritten, hold and all, before the pair
// runs). Pieces of 1, 7, 16 and 64 frames: every filter must
// sound frame by frame as it does alone, reading its own arrays, and write
// nothing past the piece.
TEST(MoogPairTest, HeldStreamsSoundAsTheirRows) {
  using F = FilterMoogSI_c;
  struct HeldTable {
    alignas(64) float rows[F::kPairRows][F::kPairRowStride] = {};
    StreamHold hold;
  };
  static_assert(offsetof(HeldTable, hold) == sizeof(float) * F::kPairRows * F::kPairRowStride);
  constexpr int32_t kPieces = 25;
  constexpr int32_t kPast = 8;
  constexpr float kMark = 1234.5f;
  constexpr float kWrong = 0.25f;  // a plausible value no stream carries
  const float kBroken[4] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e9f};
  for (const bool kept : {true, false}) {
    for (const int32_t frames : {1, 7, 16, 64}) {
      SCOPED_TRACE(std::to_string(frames) + (kept ? " frames, kept" : " frames, copied"));
      std::vector<std::unique_ptr<MoogRig>> paired, alone;
      std::vector<HeldTable> tables(2);
      for (int32_t n = 0; n < 4; ++n) {
        for (auto* list : {&paired, &alone}) {
          list->push_back(std::make_unique<MoogRig>(kRate));
          list->back()->Start(n % 2 == 0 ? F::kLp24 : F::kLp12);
        }
        float(*const rows)[F::kPairRowStride] = tables[static_cast<size_t>(n / 2)].rows;
        const auto row = [&](int32_t s) { return rows[F::PairRow(n % 2, s)]; };
        F& f = paired.back()->filter;
        f.SetStreams(row(F::kPairCutoff), row(F::kPairResonance), row(F::kPairGain), row(F::kPairPan));
        f.SetStreamHold(&tables[static_cast<size_t>(n / 2)].hold);
        f.KeepStreamsWhileParked(kept);
      }
      LadderBatch_c batch;
      for (int32_t piece = 0; piece < kPieces; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        for (HeldTable& t : tables) t.hold.held = 0;
        for (int32_t n = 0; n < 4; ++n) {
          HeldTable& t = tables[static_cast<size_t>(n / 2)];
          // Pieces 0-3 and 8-11 hold everything (the loop's fast way), the
          // others hold some streams of some lanes; the cutoff moves in
          // the second half.
          const bool all = piece % 8 < 4;
          for (int32_t s = 0; s < 4; ++s) {
            const int32_t r = F::PairRow(n % 2, s);
            const bool named = s != F::kPairCutoff && (all || (piece + n + s) % 3 == 0);
            const bool moves = !named && (s == F::kPairCutoff ? piece >= 8 : (piece + s) % 2 == 0);
            for (int32_t i = 0; i < kStreamValues; ++i) {
              const float base = 0.15f + 0.1f * static_cast<float>(n) + 0.05f * static_cast<float>(s + piece % 5);
              const float v = moves ? base + 0.02f * static_cast<float>(i % 4) : base;
              t.rows[r][i] = s == F::kPairPan ? 2.0f * v - 1.0f : v;
              // In pieces 2 and 10 every held stream of a lane carries a
              // value of its own out of range or not a number, which the
              // held way must clamp as the rows' way does.
              if (named && piece % 8 == 2) t.rows[r][i] = kBroken[(n + s) % 4];
            }
            t.hold.value[r] = named ? t.rows[r][0] : kWrong;
            if (named) t.hold.held |= 1u << r;
          }
          float* const to[4] = {alone[n]->cutoff, alone[n]->resonance, alone[n]->gain, alone[n]->pan};
          for (int32_t s = 0; s < 4; ++s) std::copy_n(t.rows[F::PairRow(n % 2, s)], kStreamValues, to[s]);
        }
        FeedSines(paired, alone, piece, frames, kPast, kMark);
        ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[0]->filter, paired[1]->filter, frames, &batch));
        if (!kept) {
          // What the first voice may do to its rows and hold once its pair
          // waits without the word that they stay: the waiting pair reads
          // its copy, never the hold of the rows written since.
          HeldTable& t = tables[0];
          for (auto& row : t.rows) std::fill(std::begin(row), std::end(row), 0.9f);
          std::fill(std::begin(t.hold.value), std::end(t.hold.value), 0.9f);
          t.hold.held = ~0u;
        }
        ASSERT_TRUE(LadderBatch_c::ProcessPair(paired[2]->filter, paired[3]->filter, frames, &batch));
        LadderBatch_c::FlushPairs(batch);
        for (auto& rig : alone) rig->filter.Process(frames);
        ASSERT_NO_FATAL_FAILURE(ExpectPairedAsAlone(paired, alone, frames, kPast, kMark));
        for (int32_t n = 0; n < 4; ++n)
          EXPECT_EQ(paired[n]->filter.GetPanState(), alone[n]->filter.GetPanState()) << "filter " << n;
      }
    }
  }
}

}  // namespace

}  // namespace filtermoog_test
