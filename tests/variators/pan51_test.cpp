// 5.1 panner, bound through the module table and the patch bay: channel
// gains at the corners and the centre, the equal-power law between them, the
// overall level entering the corners squared, centre and LFE levels, the
// stereo-input forms, the low-passed LFE feed, the stereo fold-down that
// writes only L and R, and the cases where it must not write.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/variators/variator_support.h"
#include "variators/Pan51.h"

namespace {

using namespace vartest;

enum Ch { kL = 0, kR = 1, kC = 2, kLfe = 3, kLS = 4, kRS = 5 };
// Stored decibel values are fifths of a dB; the minimum of "Overall Vol."
// (-30 dB, one step below) means minus infinity.
constexpr int32_t kMinusInfinityOverall = -30 * 5 - 1;

class Pan51Test : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBus(in, "PanBuf0", 2);
    MakeBus(out, "EffBufX", 6);
    rig.Add(pan, &in, &out);
  }
  void Set(int32_t index, int32_t value) { pan.SetInt(0, index, value); }
  void Start(bool flag = false) { pan.NoteOn(0, Note_c(60, 100), flag, false); }
  // The last frame of `frames` frames of constant input, per channel.
  std::array<float, 6> Steady(float left, float right, bool stereo, int64_t frames = 4096) {
    drive.Clear();
    drive.Render(
        frames, [=](int64_t, float* l, float* r) { *l = left, *r = right; }, stereo);
    std::array<float, 6> last{};
    for (size_t c = 0; c < 6; ++c) last[c] = drive.captured[c].empty() ? kNaN : drive.captured[c].back();
    return last;
  }

  Rig rig;
  InBuffer2_c in, out;
  Pan51_c pan;
  Driver drive{pan, in, out};
};

struct CornerCase {
  const char* name;
  int32_t leftRight;  // -100..100
  int32_t frontRear;
  int32_t overall;  // fifths of a dB
  float l, r, ls, rs;
};

void PrintTo(const CornerCase& c, std::ostream* os) {
  *os << c.name;
}

class Pan51CornerTest : public Pan51Test, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(Pan51CornerTest, CornerGainsAtThePosition) {
  const CornerCase& c = GetParam();
  Set(Pan51_c::kLeftRight, c.leftRight);
  Set(Pan51_c::kFrontRear, c.frontRear);
  Set(Pan51_c::kOverallVol, c.overall);
  Start();
  const auto y = Steady(1.0f, 1.0f, false, kPiece);
  EXPECT_NEAR(y[kL], c.l, 1e-4f);
  EXPECT_NEAR(y[kR], c.r, 1e-4f);
  EXPECT_NEAR(y[kLS], c.ls, 1e-4f);
  EXPECT_NEAR(y[kRS], c.rs, 1e-4f);
  for (float g : {pan.GetGains().l, pan.GetGains().r, pan.GetGains().ls, pan.GetGains().rs})
    EXPECT_TRUE(g == 0.0f || g >= Pan51_c::kGainFloor) << "small corner gains are exactly 0";
}

INSTANTIATE_TEST_SUITE_P(Positions, Pan51CornerTest,
                         ::testing::Values(CornerCase{"FrontLeft", -100, -100, 0, 1.96f, 0, 0, 0},
                                           CornerCase{"FrontRight", 100, -100, 0, 0, 1.96f, 0, 0},
                                           CornerCase{"RearLeft", -100, 100, 0, 0, 0, 1.96f, 0},
                                           CornerCase{"RearRight", 100, 100, 0, 0, 0, 0, 1.96f},
                                           CornerCase{"Centre", 0, 0, 0, 0.98f, 0.98f, 0.98f, 0.98f},
                                           // -6 dB is a gain of 0.5 here, and the corners carry it squared.
                                           CornerCase{"CentreDefaultOverall", 0, 0, -30, 0.245f, 0.245f, 0.245f,
                                                      0.245f},
                                           CornerCase{"OverallMinusInfinity", 0, 0, kMinusInfinityOverall, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.name); });

TEST_F(Pan51Test, PowerIsTheSameEverywhereAndSplitsByPosition) {
  Set(Pan51_c::kOverallVol, 0);
  for (int32_t lr = -100; lr <= 100; lr += 25) {
    for (int32_t fr = -100; fr <= 100; fr += 50) {
      Set(Pan51_c::kLeftRight, lr);
      Set(Pan51_c::kFrontRear, fr);
      Start();
      const auto y = Steady(1.0f, 1.0f, false, 8);
      const double left = y[kL] * y[kL] + y[kLS] * y[kLS];
      const double right = y[kR] * y[kR] + y[kRS] * y[kRS];
      const double front = y[kL] * y[kL] + y[kR] * y[kR];
      // 1.4^4 in all; the left share is (1 - x), the front share (1 - y).
      EXPECT_NEAR(left + right, 3.8416, 1e-3) << lr << "/" << fr;
      EXPECT_NEAR(left / (left + right), (1.0 - (lr / 100.0 + 1.0) * 0.5), 1e-3) << lr << "/" << fr;
      EXPECT_NEAR(front / (left + right), (1.0 - (fr / 100.0 + 1.0) * 0.5), 1e-3) << lr << "/" << fr;
    }
  }
}

TEST_F(Pan51Test, CentreAndLfeHaveTheirOwnLevelsWithoutTheOverallOne) {
  Set(Pan51_c::kOverallVol, kMinusInfinityOverall);
  Set(Pan51_c::kCenterVol, 0);
  Set(Pan51_c::kLfeVol, -30);
  Start();
  auto y = Steady(1.0f, 1.0f, false, 16);
  EXPECT_NEAR(y[kC], 1.0f, 1e-5f);
  EXPECT_NEAR(y[kLfe], 0.5f, 1e-5f);
  EXPECT_NEAR(y[kL], 0.0f, 1e-6f);
  // Defaults: both at -60 dB, ten halvings in the parameters' decibel steps.
  Set(Pan51_c::kCenterVol, -300);
  Set(Pan51_c::kLfeVol, -300);
  y = Steady(1.0f, 1.0f, false, 16);
  EXPECT_NEAR(y[kC], 1.0f / 1024.0f, 1e-6f);
  EXPECT_NEAR(y[kLfe], 1.0f / 1024.0f, 1e-6f);
}

TEST_F(Pan51Test, StereoInputSendsHalfTheSumToCentreAndLfe) {
  Set(Pan51_c::kOverallVol, 0);
  Set(Pan51_c::kCenterVol, 0);
  Set(Pan51_c::kLfeVol, 0);
  Start();
  const auto y = Steady(1.0f, 0.5f, true, 16);
  EXPECT_NEAR(y[kC], 0.75f, 1e-5f);
  EXPECT_NEAR(y[kLfe], 0.75f, 1e-5f);
  EXPECT_NEAR(y[kL], 0.98f, 1e-4f);
  EXPECT_NEAR(y[kR], 0.49f, 1e-4f);
  EXPECT_NEAR(y[kLS], 0.98f, 1e-4f);
  EXPECT_NEAR(y[kRS], 0.49f, 1e-4f);
}

TEST_F(Pan51Test, LowPassedLfeSettlesToTheInputAndDropsHighFrequencies) {
  Set(Pan51_c::kLfeVol, 0);
  pan.SetLfeLowPass(true);
  Start();
  auto y = Steady(0.8f, 0.8f, false);
  EXPECT_NEAR(y[kLfe], 0.8f, 1e-4f);
  EXPECT_NEAR(pan.GetFilterState2(), 0.8f, 1e-4f);
  y = Steady(0.8f, 0.4f, true);
  EXPECT_NEAR(y[kLfe], (0.8f + 0.4f) * 0.5f, 1e-4f) << "the stereo feed is the sum, at half level";

  Start();
  drive.Clear();
  drive.Render(16384, Sine(5000.0, 0.5), false);
  const double lfe = ToneAmplitude(drive.captured[kLfe], 8192, 5000.0);
  const double centre = ToneAmplitude(drive.captured[kC], 8192, 5000.0) / pan.GetGains().c;
  EXPECT_LT(ToDb(lfe / centre), -40.0);
}

TEST_F(Pan51Test, FilterMemoryLastsAcrossBlocksAndClearsAtAFreshNote) {
  Set(Pan51_c::kLfeVol, 0);
  pan.SetLfeLowPass(true);
  Start();
  Steady(1.0f, 1.0f, false, 300);
  const float settled = pan.GetFilterState2();
  EXPECT_GT(settled, 0.1f);
  Start(true);
  EXPECT_FLOAT_EQ(pan.GetFilterState2(), settled) << "a re-used voice keeps it";
  Start(false);
  EXPECT_EQ(pan.GetFilterState2(), 0.0f);
  EXPECT_EQ(pan.GetFilterState1(), 0.0f);
}

TEST_F(Pan51Test, FoldDownWritesOnlyLeftAndRight) {
  Set(Pan51_c::kOverallVol, 0);
  Set(Pan51_c::kCenterVol, 0);
  Set(Pan51_c::kLfeVol, 0);
  pan.SetStereoFoldDown(true);
  Start();
  struct Case {
    float xl, xr;
    bool stereo;
    float l, r;
  };
  // Mono: x (L + LS + C/2) + s2 Lfe/2 with s2 -> x. Stereo: m = (xl + xr)/2,
  // L = xl (L + LS) + m C/2 + s2 Lfe/2 with s2 -> m.
  for (const Case& c : {Case{1.0f, 1.0f, false, 2.96f, 2.96f}, Case{1.0f, 0.0f, true, 2.46f, 0.5f}}) {
    Steady(c.xl, c.xr, c.stereo);  // settles the LFE feed
    std::vector<float> mark(kPiece, 0.25f);
    std::vector<float> x(kPiece, c.xl), xr(kPiece, c.xr);
    WriteBus(out, {mark.data(), mark.data(), mark.data(), mark.data(), mark.data(), mark.data()}, kPiece);
    if (c.stereo)
      WriteBus(in, {x.data(), xr.data()}, kPiece);
    else
      WriteBus(in, {x.data()}, kPiece);
    pan.Process(kPiece);
    const auto y = ReadBus(out, kPiece);
    EXPECT_NEAR(y[kL][200], 0.25f + c.l, 1e-3f) << c.stereo;
    EXPECT_NEAR(y[kR][200], 0.25f + c.r, 1e-3f) << c.stereo;
    for (int ch : {kC, kLfe, kLS, kRS}) EXPECT_FLOAT_EQ(y[ch][200], 0.25f) << "channel " << ch;
  }
}

TEST_F(Pan51Test, WritesNothingWithoutSixChannelsOrACurrentSet) {
  std::vector<float> x(kPiece, 1.0f);
  WriteBus(in, {x.data()}, kPiece);
  out.BeginBlock(kPiece);
  pan.Process(kPiece);
  EXPECT_EQ(out.GetWriteState(), InBuffer2_c::kNotWritten) << "no current set";

  InBuffer2_c stereoOut;
  MakeBus(stereoOut, "EffBuf0", 2);
  pan.SetPatchLinks(&stereoOut, nullptr);
  Start();
  stereoOut.BeginBlock(kPiece);
  pan.Process(kPiece);
  EXPECT_EQ(stereoOut.GetWriteState(), InBuffer2_c::kNotWritten);
  EXPECT_FALSE(stereoOut.HasContent());
}

// The stereo build's output bus has two channels only: folded down, the
// panner writes its pair there, at the levels it gives a 5.1 bus's L and R.
TEST_F(Pan51Test, AFoldedDownPannerWritesAStereoBus) {
  Set(Pan51_c::kOverallVol, 0);
  Set(Pan51_c::kCenterVol, 0);
  Set(Pan51_c::kLfeVol, 0);
  pan.SetStereoFoldDown(true);
  Start();
  const auto surround = Steady(1.0f, 0.0f, true);
  InBuffer2_c stereoOut;
  MakeBus(stereoOut, "OutBuf", 2);
  pan.SetPatchLinks(&stereoOut, nullptr);
  std::vector<float> xl(kPiece, 1.0f), xr(kPiece, 0.0f);
  WriteBus(in, {xl.data(), xr.data()}, kPiece);
  stereoOut.BeginBlock(kPiece);
  pan.Process(kPiece);
  ASSERT_TRUE(stereoOut.HasStereoContent());
  const auto y = ReadBus(stereoOut, kPiece);
  EXPECT_NEAR(y[kL][200], surround[kL], 1e-3f);
  EXPECT_NEAR(y[kR][200], surround[kR], 1e-3f);
}

TEST_F(Pan51Test, ParameterChangesTakeEffectWithoutANewNote) {
  Set(Pan51_c::kOverallVol, 0);
  Start();
  EXPECT_NEAR(Steady(1.0f, 1.0f, false, 8)[kR], 0.98f, 1e-4f);
  Set(Pan51_c::kLeftRight, -100);
  const auto y = Steady(1.0f, 1.0f, false, 8);
  EXPECT_NEAR(y[kR], 0.0f, 1e-6f);
  EXPECT_NEAR(y[kL], 1.3859f, 1e-3f) << "1.96 x sqrt (1/2)";
  pan.SetInt(1, Pan51_c::kLeftRight, 100);
  EXPECT_NEAR(Steady(1.0f, 1.0f, false, 8)[kR], 0.0f, 1e-6f) << "another set's change is not this note's";
}

// Notes one after another on the two sets, with writes, a block and a rate
// change between them: each note's gains and LFE coefficient are those of
// a fresh panner with the same settings starting the same set, to the bit.
TEST_F(Pan51Test, EachNoteStartsWithTheGainsOfItsSetAsWrittenBeforeIt) {
  struct Write {
    int32_t set, index, value;
  };
  struct Step {
    const char* what;
    Write write;  // index -1: none
    bool block;   // a block runs between the write and the note
    float rate;   // 0: as before
    int32_t set;  // of the note
  };
  const Step steps[] = {
      {"first note", {0, -1, 0}, false, 0.0f, 0},
      {"its set written", {0, Pan51_c::kLeftRight, -60}, false, 0.0f, 0},
      {"the other set written, then played", {1, Pan51_c::kFrontRear, 40}, false, 0.0f, 1},
      {"the set before written while away", {0, Pan51_c::kOverallVol, -20}, false, 0.0f, 0},
      {"nothing moved", {0, -1, 0}, false, 0.0f, 0},
      {"written, a block between", {0, Pan51_c::kCenterVol, -45}, true, 0.0f, 0},
      {"a new rate", {0, -1, 0}, false, 96000.0f, 0},
      {"back to the other set", {0, -1, 0}, false, 0.0f, 1},
      {"its lfe written", {1, Pan51_c::kLfeVol, -100}, false, 0.0f, 1},
  };
  std::vector<Write> written;
  float rate = kRate;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.write.index >= 0) {
      pan.SetInt(step.write.set, step.write.index, step.write.value);
      written.push_back(step.write);
    }
    if (step.block) Steady(0.5f, 0.5f, false, 8);
    if (step.rate > 0.0f) {
      rate = step.rate;
      pan.SetSampleRate(rate);
    }
    pan.NoteOn(step.set, Note_c(60, 100), false, false);

    Rig freshRig(rate);
    Pan51_c fresh;
    freshRig.Add(fresh, nullptr, nullptr);
    for (const Write& w : written) fresh.SetInt(w.set, w.index, w.value);
    fresh.NoteOn(step.set, Note_c(60, 100), false, false);
    const Pan51_c::Gains& a = pan.GetGains();
    const Pan51_c::Gains& b = fresh.GetGains();
    for (const auto& [x, y] : {std::pair{a.l, b.l}, std::pair{a.r, b.r}, std::pair{a.ls, b.ls}, std::pair{a.rs, b.rs},
                               std::pair{a.c, b.c}, std::pair{a.lfe, b.lfe}}) {
      EXPECT_EQ(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y));
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(pan.GetLfeCoefficient()), std::bit_cast<uint32_t>(fresh.GetLfeCoefficient()));
  }
  // The writes moved the gains away from the defaults: the steps saw them.
  Rig plainRig;
  Pan51_c plain;
  plainRig.Add(plain, nullptr, nullptr);
  plain.NoteOn(1, Note_c(60, 100), false, false);
  EXPECT_NE(pan.GetGains().lfe, plain.GetGains().lfe);
  EXPECT_NE(pan.GetGains().ls, plain.GetGains().ls);
}

TEST_F(Pan51Test, InputGainScalesEveryChannel) {
  Set(Pan51_c::kOverallVol, 0);
  Set(Pan51_c::kCenterVol, 0);
  pan.SetInputGain(2.5f);
  Start();
  const auto y = Steady(0.4f, 0.4f, false, 8);
  EXPECT_NEAR(y[kL], 0.98f, 1e-4f);
  EXPECT_NEAR(y[kC], 1.0f, 1e-5f);
}

TEST(Pan51RateTest, LfeCoefficientStaysStableAtAnyRate) {
  struct Case {
    float rate;
    float coefficient;
  };
  for (const Case& c : {Case{44100.0f, 440.0f / 44100.0f}, Case{96000.0f, 440.0f / 96000.0f}, Case{200.0f, 1.0f}}) {
    Rig rig(c.rate);
    Pan51_c pan;
    rig.Add(pan, nullptr, nullptr);
    pan.NoteOn(0, Note_c(60, 100), false, false);
    EXPECT_NEAR(pan.GetLfeCoefficient(), c.coefficient, 1e-7f) << c.rate;
  }
  Pan51_c unbound;
  ParaSet_c* set = nullptr;
  unbound.SetupParameters(&set, 1);
  unbound.NoteOn(0, Note_c(60, 100), false, false);
  EXPECT_EQ(unbound.GetLfeCoefficient(), 0.0f) << "no sample rate yet";
}

}  // namespace

namespace {

// The plain panner against a frame-by-frame sum: each output channel of the
// piece gets its gain times the clamped, input-scaled sample added to what
// the bus held, and the frames after the piece keep their marks. Pieces of
// 1 to 100 frames (past the kernel's staging rows), settings moved between
// pieces, out-of-range and not-a-number input; eight frames to a vector
// where the processor has AVX, and four. The sum takes the kernel's
// operations in their order, so the two agree to the bit.
float Clamped(float x) {
  if (std::isnan(x)) return 0.0f;
  return x > 10000.0f ? 10000.0f : (x < -10000.0f ? -10000.0f : x);
}

}  // namespace

TEST_F(Pan51Test, PlainPannerAddsEachFrameAsAFrameByFrameSumWould) {
  constexpr int32_t kPast = 3;
  const int32_t pieces[] = {1, 7, 16, 64, 100, 65, 1};
  const int32_t leftRight[] = {0, -40, 70, 100, -100, 15, 5};
  pan.SetInputGain(2.2f);
  Set(Pan51_c::kCenterVol, -20);
  Set(Pan51_c::kLfeVol, -35);
  Start();
  struct Baseline {
    explicit Baseline(bool on) { Pan51_c::UseBaselineFrames(on); }
    ~Baseline() { Pan51_c::UseBaselineFrames(false); }
  };
  for (const auto& [stereo, baseline] :
       {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}, std::pair{false, true}}) {
    const Baseline frames(baseline);
    int64_t frame = 0;
    for (size_t p = 0; p < std::size(pieces); ++p) {
      const int32_t n = pieces[p];
      Set(Pan51_c::kLeftRight, leftRight[p]);
      Set(Pan51_c::kFrontRear, -leftRight[p] / 2);
      std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i, ++frame) {
        left[static_cast<size_t>(i)] = frame % 29 == 5 ? kNaN : static_cast<float>(std::sin(0.1 * frame)) * 0.7f;
        right[static_cast<size_t>(i)] = frame % 31 == 9 ? 2e5f : static_cast<float>(std::cos(0.07 * frame)) * 0.6f;
      }
      if (stereo)
        WriteBus(in, {left.data(), right.data()}, n);
      else
        WriteBus(in, {left.data()}, n);
      std::array<std::vector<float>, 6> marks;
      std::vector<const float*> markRows;
      for (size_t c = 0; c < 6; ++c) {
        for (int32_t i = 0; i < n + kPast; ++i) marks[c].push_back(0.25f * static_cast<float>(c) - 0.01f * i);
        markRows.push_back(marks[c].data());
      }
      WriteBus(out, markRows, n + kPast);
      pan.Process(n);
      const auto y = ReadBus(out, n + kPast);
      // Read after the block: a moved setting applies from the block's start.
      const Pan51_c::Gains g = pan.GetGains();
      const float channelGain[6] = {g.l, g.r, g.c, g.lfe, g.ls, g.rs};
      for (int32_t i = 0; i < n + kPast; ++i) {
        const auto f = static_cast<size_t>(i);
        const float xl = 2.2f * Clamped(left[std::min(f, left.size() - 1)]);
        const float xr = stereo ? 2.2f * Clamped(right[std::min(f, right.size() - 1)]) : xl;
        for (size_t c = 0; c < 6; ++c) {
          float want = marks[c][f];
          if (i < n) {
            const bool rightSide = c == kR || c == kRS;
            if (c == kC || c == kLfe)
              want += stereo ? (xl + xr) * channelGain[c] * 0.5f : xl * channelGain[c];
            else
              want += (rightSide ? xr : xl) * channelGain[c];
          }
          ASSERT_EQ(y[c].size(), static_cast<size_t>(n + kPast));
          ASSERT_EQ(y[c][f], want) << (stereo ? "stereo" : "mono") << (baseline ? " baseline" : "") << " piece " << n
                                   << " frame " << i << " channel " << c;
        }
      }
    }
  }
}
