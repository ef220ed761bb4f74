// Reverb: line lengths per rate, comb feedback from the reverb time, the
// decay measured from an impulse against the reverb time, the arrival of
// the first echo after predelay and comb, stereo decorrelation, diffusor
// counts, the read-offset sweep, the folding of the old wet level, the
// predelay handed to the audio thread, positions after a resize, readiness
// and the release tail; the output the same whatever the piece size.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/variators/insert_rig.h"
#include "variators/AvxVectors.h"
#include "variators/Reverb2.h"
#include "variators/ReverbNetwork.h"

namespace reverb2_test {

namespace {

using namespace vartest;

// An active reverb, as the product activates its effects.
class ReverbTest : public ::testing::Test {
 protected:
  explicit ReverbTest(float rate = kRate) : r(rate) {}
  void SetUp() override {
    r.fx.Activate();
    r.Start();
  }
  EffectRig<Reverb2R_c> r;
};

struct LengthCase {
  const char* name;
  float rate;
  int32_t comb0;
  int32_t predelay;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

class ReverbLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ReverbLengthTest, LinesScaleWithTheRate) {
  const LengthCase& c = GetParam();
  EffectRig<Reverb2R_c> r(c.rate);
  r.fx.Activate();
  ASSERT_TRUE(r.fx.HasAllLines());
  EXPECT_EQ(r.fx.GetComb(0, 0).length, c.comb0);
  EXPECT_EQ(r.fx.GetPredelay().length, c.predelay);
  if (c.rate == 44100.0f) {
    const int32_t left[] = {1116, 1211, 1277, 1379, 1422, 1514, 1557, 1641};
    const int32_t right[] = {1139, 1188, 1300, 1356, 1445, 1491, 1580, 1617};
    const int32_t allLeft[] = {556, 467, 341, 246, 193, 316};
    const int32_t allRight[] = {579, 441, 364, 225, 216, 293};
    for (int32_t k = 0; k < 8; ++k) {
      EXPECT_EQ(r.fx.GetComb(0, k).length, left[k]);
      EXPECT_EQ(r.fx.GetComb(1, k).length, right[k]);
    }
    for (int32_t j = 0; j < 6; ++j) {
      EXPECT_EQ(r.fx.GetAllpass(0, j).length, allLeft[j]);
      EXPECT_EQ(r.fx.GetAllpass(1, j).length, allRight[j]);
    }
  }
}

const LengthCase kLengths[] = {
    {"At44k1", 44100.0f, 1116, 5515},
    {"At48k", 48000.0f, 1215, 6003},
    {"At96k", 96000.0f, 2429, 12005},
};

INSTANTIATE_TEST_SUITE_P(Rates, ReverbLengthTest, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

struct FeedbackCase {
  const char* name;
  int32_t revTime;  // 1/10 s
  float feedback;
};

void PrintTo(const FeedbackCase& c, std::ostream* os) {
  *os << c.name;
}

class ReverbFeedbackTest : public ReverbTest, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P(ReverbFeedbackTest, CombFeedbackLoses60DbPerReverbTime) {
  r.Set(Reverb2_c::kRevTime, GetParam().revTime);
  r.TakeChanges();
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t k = 0; k < 8; ++k) EXPECT_NEAR(r.fx.GetComb(side, k).feedback, GetParam().feedback, 5e-5f);
}

const FeedbackCase kFeedbacks[] = {
    {"Shortest", 1, 0.1349f},
    {"Default", 20, 0.90469f},
    {"Longest", 100, 0.98017f},
};

INSTANTIATE_TEST_SUITE_P(RevTime, ReverbFeedbackTest, ::testing::ValuesIn(kFeedbacks),
                         [](const auto& info) { return std::string(info.param.name); });

// Seconds for the energy of `y` (after frame `first`) to fall by 60 dB,
// from the slope of its backward-integrated decay between -5 and -35 dB.
double DecaySeconds(const std::vector<float>& y, size_t first) {
  std::vector<double> energy(y.size() + 1, 0.0);
  for (size_t i = y.size(); i-- > first;) energy[i] = energy[i + 1] + static_cast<double>(y[i]) * y[i];
  const double total = energy[first];
  size_t at5 = 0, at35 = 0;
  for (size_t i = first; i < y.size(); ++i) {
    const double db = 10.0 * std::log10(energy[i] / total);
    if (at5 == 0 && db <= -5.0) at5 = i;
    if (at35 == 0 && db <= -35.0) at35 = i;
  }
  return 2.0 * static_cast<double>(at35 - at5) / kRate;
}

class ReverbDecayTest : public ReverbTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ReverbDecayTest, ImpulseDecaysBy60DbInTheReverbTime) {
  const int32_t revTime = GetParam();
  const double seconds = revTime * 0.1;
  r.Set(Reverb2_c::kRevTime, revTime);
  r.drive.Render(static_cast<int64_t>((seconds * 1.6 + 0.2) * kRate), ImpulseOf(1.0f), false);
  ASSERT_TRUE(r.drive.allFinite);
  for (int32_t side = 0; side < 2; ++side)
    EXPECT_NEAR(DecaySeconds(r.drive.captured[static_cast<size_t>(side)], 1), seconds, seconds * 0.1) << side;
}

INSTANTIATE_TEST_SUITE_P(RevTime, ReverbDecayTest, ::testing::Values(10, 30),
                         [](const auto& info) { return "Tenths" + std::to_string(info.param); });

struct ArrivalCase {
  const char* name;
  int32_t predelayMs;
  int32_t left;  // first wet frame
  int32_t right;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) {
  *os << c.name;
}

class ReverbArrivalTest : public ReverbTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ReverbArrivalTest, FirstEchoAfterPredelayAndTheShortestComb) {
  const ArrivalCase& c = GetParam();
  r.Set(Reverb2_c::kPredelay, c.predelayMs);
  r.drive.Render(8192, ImpulseOf(1.0f), false);
  for (size_t side = 0; side < 2; ++side) {
    const auto& y = r.drive.captured[side];
    const auto first = static_cast<size_t>(side == 0 ? c.left : c.right);
    EXPECT_NEAR(y[0], 1.0f, 1e-6f) << "the dry impulse";
    for (size_t i = 1; i < first; ++i) ASSERT_EQ(y[i], 0.0f) << side << " at " << i;
    EXPECT_GT(std::fabs(y[first]), 1e-4f) << side;
  }
}

// Predelay t ms is trunc(t x 44.1 + 0.5) frames (0 ms still delays by one);
// the shortest combs are 1116 frames (left) and 1139 (right).
const ArrivalCase kArrivals[] = {
    {"Default25ms", 25, 1103 + 1116, 1103 + 1139},
    {"NoPredelay", 0, 1 + 1116, 1 + 1139},
    {"Longest125ms", 125, 5513 + 1116, 5513 + 1139},
};

INSTANTIATE_TEST_SUITE_P(Predelay, ReverbArrivalTest, ::testing::ValuesIn(kArrivals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReverbTest, SidesAreDecorrelated) {
  r.drive.Render(static_cast<int64_t>(1.5 * kRate), ImpulseOf(1.0f), false);
  const auto& left = r.drive.captured[0];
  const auto& right = r.drive.captured[1];
  double lr = 0.0, ll = 0.0, rr = 0.0;
  for (size_t i = 1; i < left.size(); ++i) {
    lr += static_cast<double>(left[i]) * right[i];
    ll += static_cast<double>(left[i]) * left[i];
    rr += static_cast<double>(right[i]) * right[i];
  }
  ASSERT_GT(ll, 0.0);
  EXPECT_LT(std::fabs(lr / std::sqrt(ll * rr)), 0.1);
  // Similar energy on both sides.
  EXPECT_NEAR(10.0 * std::log10(ll / rr), 0.0, 1.5);
}

TEST_F(ReverbTest, DiffusorCountSetsTheAllpassesAndTheInputGain) {
  r.Set(Reverb2_c::kDiffusors, 2);
  r.TakeChanges();
  EXPECT_FLOAT_EQ(r.fx.GetInputGain(), 0.05f);
  r.drive.Render(1000, ImpulseOf(1.0f), false);
  EXPECT_EQ(r.fx.GetAllpass(0, 0).position, 1000 % 556);
  EXPECT_EQ(r.fx.GetAllpass(1, 1).position, 1000 % 441);
  EXPECT_EQ(r.fx.GetAllpass(0, 2).position, 0) << "pair 2 does not run";
  r.Set(Reverb2_c::kDiffusors, 6);
  r.TakeChanges();
  EXPECT_FLOAT_EQ(r.fx.GetInputGain(), 0.01f);
  r.drive.Render(1000, ImpulseOf(1.0f), false);
  EXPECT_EQ(r.fx.GetAllpass(0, 5).position, 1000 % 316);
}

TEST_F(ReverbTest, ModulationSweepsTheReadOffsetsOverTheirRange) {
  r.Set(Reverb2_c::kModulation, 1);
  r.Set(Reverb2_c::kModFreq, 20);
  int32_t low0 = 1000, high0 = -1, low7 = 1000, high7 = -1;
  r.drive.beforePiece = [&](int64_t, int32_t) {
    low0 = std::min(low0, r.fx.GetComb(0, 0).modOffset);
    high0 = std::max(high0, r.fx.GetComb(0, 0).modOffset);
    low7 = std::min(low7, r.fx.GetComb(1, 7).modOffset);
    high7 = std::max(high7, r.fx.GetComb(1, 7).modOffset);
  };
  r.drive.Render(static_cast<int64_t>(1.5 * kRate), Sine(220.0, 0.5), false, false, 16);
  ASSERT_TRUE(r.drive.allFinite);
  EXPECT_EQ(low0, 0);
  EXPECT_EQ(high0, 27);
  EXPECT_EQ(low7, 0);
  EXPECT_EQ(high7, 20);
}

TEST_F(ReverbTest, ModulatedTailStillDecays) {
  r.Set(Reverb2_c::kModulation, 1);
  r.Set(Reverb2_c::kRevTime, 10);
  r.drive.Render(static_cast<int64_t>(2.0 * kRate), ImpulseOf(1.0f), false);
  const auto& y = r.drive.captured[0];
  EXPECT_GT(PeakAbs(y, 2000, 10000), 1e-3f);
  EXPECT_LT(PeakAbs(y, y.size() - 4410), 1e-4f);
}

// The network runs a block in stretches between the lines' wraps; what it
// computes must not depend on where blocks and wraps fall. A frame at a
// time is the plain walk every longer piece has to match, sample for
// sample, over several wraps of every line.
struct PieceCase {
  const char* name;
  bool modulated;
  int32_t diffusors;
  int32_t piece;
  // The four-wide walks where the processor offers the eight-wide ones.
  bool baseline = false;
  // The one-frame reference through the four-wide walks too: frame by
  // frame, with none of the eight-wide walk's steps over part of four.
  bool singleBaseline = false;
  // The eight-wide walks unfused where the processor has FMA: then they
  // match the frame loop bit for bit, else to within a rounding a step.
  bool exact = false;
};

void PrintTo(const PieceCase& c, std::ostream* os) {
  *os << c.name;
}

class ReverbPieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(ReverbPieceTest, OutputDoesNotDependOnThePieceSize) {
  const PieceCase& c = GetParam();
  const auto render = [&](int32_t piece) {
    EffectRig<Reverb2R_c> r;
    r.fx.Activate();
    r.Start();
    r.Set(Reverb2_c::kModulation, c.modulated ? 1 : 0);
    r.Set(Reverb2_c::kDiffusors, c.diffusors);
    r.Set(Reverb2_c::kDamping, 60);
    r.drive.Render(5000, Sine(330.0, 0.5), true, true, piece);
    return std::array<std::vector<float>, 2>{Channel(r.drive, 0), Channel(r.drive, 1)};
  };
  reverb::UseExactWalks(c.exact);
  reverb::UseBaselineWalks(c.singleBaseline);
  const auto single = render(1);
  reverb::UseBaselineWalks(c.baseline);
  const auto pieces = render(c.piece);
  reverb::UseBaselineWalks(false);
  reverb::UseExactWalks(false);
  ASSERT_EQ(single[0].size(), 5000u);
  // The tail has arrived, so equal outputs say something.
  ASSERT_GT(PeakAbs(single[0], 3000), 1e-3f);
  // Fused multiply-adds against the four-wide walks: -120 dB of the peak.
  const bool rounded = c.singleBaseline != c.baseline && !c.exact && variator::ProcessorHasAvx2Fma();
  for (size_t side = 0; side < 2; ++side) {
    const auto& a = single[side];
    const auto& b = pieces[side];
    ASSERT_EQ(a.size(), b.size());
    if (rounded) {
      const float limit = PeakAbs(a, 0) * 1e-6f;
      float worst = 0.0f;
      for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
      EXPECT_LE(worst, limit) << "side " << side;
      continue;
    }
    const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    EXPECT_EQ(at, static_cast<std::ptrdiff_t>(a.size())) << "side " << side << " first differs at frame " << at;
  }
}

constexpr PieceCase kPieces[] = {
    {"Plain2Piece256", false, 2, 256},
    {"Plain6Piece13", false, 6, 13},
    {"Plain4Piece200", false, 4, 200},
    {"Plain4Piece256FourWide", false, 4, 256, true},
    {"Plain6Piece61FourWide", false, 6, 61, true},
    {"Plain6Piece13AgainstFrameLoop", false, 6, 13, false, true},
    {"Plain3Piece255AgainstFrameLoop", false, 3, 255, false, true},
    {"Plain6Piece13ExactAgainstFrameLoop", false, 6, 13, false, true, true},
    {"Plain5Piece100ExactAgainstFrameLoop", false, 5, 100, false, true, true},
    {"Modulated4Piece256", true, 4, 256},
    {"Modulated6Piece37", true, 6, 37},
    {"Modulated5Piece29ExactAgainstFrameLoop", true, 5, 29, false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Pieces, ReverbPieceTest, ::testing::ValuesIn(kPieces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReverbTest, OldWetLevelIsFoldedIntoWet) {
  r.fx.SetInt(0, Reverb2_c::kWetOld, 50);
  EXPECT_EQ(r.fx.GetInt(0, Reverb2_c::kWet), 500);
  EXPECT_EQ(r.fx.GetInt(0, Reverb2_c::kWetOld), -1);
  // The level is taken at once: "Wet" 0.500 gives a wet gain of 1.
  r.fx.Recalculate(1, 0, Reverb2_c::kWet);
  EXPECT_FLOAT_EQ(r.fx.GetWetGain(), 1.0f);
}

TEST_F(ReverbTest, SynchronisedPredelayIsHalvedUntilItFits) {
  r.fx.SetTempo(60.0f);
  r.Set(Reverb2_c::kPredelayNote, 10);  // 1/8 at 60 BPM: 0.5 s
  EXPECT_DOUBLE_EQ(r.fx.PredelaySeconds(), 0.125);
  EXPECT_EQ(r.fx.GetPendingPredelay(), 5513);
  EXPECT_NEAR(r.fx.TailSeconds(), (0.125 + 2.0) * 1.4, 1e-5);
}

TEST_F(ReverbTest, PredelayChangeWaitsForTheNextBlock) {
  r.drive.Render(3000, Sine(300.0, 0.5), false);
  const ReverbPredelayLine& line = r.fx.GetPredelay();
  ASSERT_EQ(line.used, 1103);
  const int32_t position = line.position;
  const float held = line.buffer[10];
  r.Set(Reverb2_c::kPredelay, 50);
  // Nothing of the line changes outside a block.
  EXPECT_EQ(line.used, 1103);
  EXPECT_EQ(line.position, position);
  EXPECT_EQ(line.buffer[10], held);
  EXPECT_EQ(r.fx.GetPendingPredelay(), 2205);
  r.drive.Render(kPiece, Sine(300.0, 0.5), false);
  EXPECT_EQ(line.used, 2205);
  EXPECT_EQ(line.position, kPiece);
  EXPECT_EQ(r.fx.GetPendingPredelay(), -1);
}

TEST(ReverbPredelayLineTest, NewLengthSplicesTheOldContents) {
  ReverbPredelayLine line;
  line.baseLength = 5515;
  line.Allocate(44100.0f);
  line.used = 100;
  for (int32_t i = 0; i < 100; ++i) line.buffer[i] = static_cast<float>(i + 1);
  line.position = 40;
  line.SetLength(200);
  EXPECT_EQ(line.used, 200);
  EXPECT_EQ(line.position, 0);
  // The 32 samples that were due next, fading out from full level.
  EXPECT_FLOAT_EQ(line.buffer[0], 41.0f);
  EXPECT_FLOAT_EQ(line.buffer[1], 42.0f * 31.0f / 32.0f);
  EXPECT_FLOAT_EQ(line.buffer[31], 72.0f / 32.0f);
  // The newest samples at the end, from nothing upwards.
  EXPECT_FLOAT_EQ(line.buffer[168], 0.0f);
  EXPECT_FLOAT_EQ(line.buffer[169], 40.0f / 32.0f);
  EXPECT_FLOAT_EQ(line.buffer[199], 10.0f * 31.0f / 32.0f);
  for (int32_t i = 32; i < 168; ++i) ASSERT_EQ(line.buffer[i], 0.0f) << i;
  // At or beyond the capacity: ignored.
  line.SetLength(5515);
  EXPECT_EQ(line.used, 200);
}

TEST(ReverbResizeTest, PositionsAtOrPastANewLengthStartAgain) {
  EffectRig<Reverb2R_c> r(96000.0f);
  r.fx.Activate();
  r.Start();
  // Exactly as many frames as comb 0 has at 44.1 kHz: its position lands
  // on the new length itself.
  r.drive.Render(1116, Sine(300.0, 0.5), false, false);
  ASSERT_EQ(r.fx.GetComb(0, 0).position, 1116);
  r.fx.SetSampleRate(44100.0f);
  EXPECT_EQ(r.fx.GetComb(0, 0).length, 1116);
  EXPECT_EQ(r.fx.GetComb(0, 0).position, 0);
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t k = 0; k < 8; ++k) EXPECT_LT(r.fx.GetComb(side, k).position, r.fx.GetComb(side, k).length);
    for (int32_t j = 0; j < 6; ++j) EXPECT_LT(r.fx.GetAllpass(side, j).position, r.fx.GetAllpass(side, j).length);
  }
  EXPECT_LT(r.fx.GetPredelay().position, r.fx.GetPredelay().length);
  r.drive.Clear();
  r.drive.Render(8192, Sine(300.0, 0.5), false);
  EXPECT_TRUE(r.drive.allFinite);
  EXPECT_GT(PeakAbs(r.drive.captured[0]), 0.1f);
}

TEST(ReverbReadyTest, LinesAndReadinessFollowRateAndActivation) {
  EffectRig<Reverb2R_c> r;
  r.Start();
  EXPECT_FALSE(r.fx.HasAllLines()) << "inactive from construction";
  EXPECT_FALSE(r.fx.IsReady());
  r.fx.Activate();
  EXPECT_TRUE(r.fx.HasAllLines());
  EXPECT_TRUE(r.fx.IsReady());
  // Between 11000 and 22000 Hz the lines exist but the reverb is silent.
  r.fx.SetSampleRate(16000.0f);
  EXPECT_TRUE(r.fx.HasAllLines());
  EXPECT_FALSE(r.fx.IsReady());
  r.drive.Render(kPiece, Constant(0.5f), false);
  EXPECT_EQ(r.out.GetWriteState(), InBuffer2_c::kNotWritten);
  r.fx.Deactivate();
  EXPECT_FALSE(r.fx.HasAllLines());
  // An absurd rate gets no lines at all.
  r.fx.Activate();
  r.fx.SetSampleRate(1e9f);
  EXPECT_FALSE(r.fx.HasAllLines());
  EXPECT_FALSE(r.fx.IsReady());
}

TEST_F(ReverbTest, ResumeSilencesTheLinesAndKeepsPositions) {
  r.drive.Render(5000, Sine(300.0, 0.5), false);
  const float ringing = PeakAbs(r.drive.captured[0], 4000);
  const int32_t position = r.fx.GetComb(0, 3).position;
  r.fx.Resume();
  EXPECT_EQ(r.fx.GetComb(0, 3).position, position);
  r.drive.Clear();
  r.drive.Render(8192, Constant(0.0f), false);
  // Only the combs' one-sample damping memories are left to ring.
  EXPECT_LT(PeakAbs(r.drive.captured[0]), ringing * 0.01f);
}

TEST_F(ReverbTest, TailIsPredelayAndReverbTimeWithMargin) {
  EXPECT_NEAR(r.fx.TailSeconds(), (0.025 + 2.0) * 1.4, 1e-5);
  r.Set(Reverb2_c::kRevTime, 100);
  r.Set(Reverb2_c::kPredelay, 0);
  EXPECT_NEAR(r.fx.TailSeconds(), 10.0 * 1.4, 1e-4);
  Reverb2_c idle;
  EXPECT_EQ(idle.TailSeconds(), 0.0f);
}

}  // namespace

}  // namespace reverb2_test
