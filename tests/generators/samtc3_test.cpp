// The time sampler on a sox-made sine in the single sample slot: pitch at
// the root key and an octave up, playing time, time modulation, full loop,
// key tracking, the ends of the play window, spread copies and the slot's
// volume.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "generators/SamTC3.h"
#include "tests/generators/generator_support.h"
#include "waves/WaveRAM.h"
#include "waves/WaveSample.h"

namespace samtc3_test {

namespace {

using gen_test::Rig;

// Key 60 in equal temperament, the slot's default root.
constexpr double kRootHz = 261.6255653005986;
constexpr int32_t kRate = 44100;

class TimeSamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gen_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    slot.Attach(&rig.shell, &rig.tuning);
    slot.SetupParameters(nullptr, 1);
    rig.Bind(sampler);
    sampler.SetSamplePart(&slot);
  }
  // A sine at the root pitch, seconds long, loaded into the slot.
  void LoadSine(double seconds, int32_t rate = kRate, double frequency = kRootHz) {
    const std::string path = dir.File("sine" + std::to_string(rate) + ".wav");
    ASSERT_TRUE(gen_test::MakeSoxSine(path, rate, frequency, seconds));
    slot.SetText(0, WaveRAM_c::kFilename, path.c_str());
    ASSERT_EQ(slot.GetLoadedCount(), 1);
  }
  void Set(int32_t index, int32_t value) { sampler.SetInt(0, index, value); }
  void Play(int32_t key) { sampler.NoteOn(0, Note_c(key, 100), false, false); }
  std::vector<float> RenderToEnd(int32_t limit, bool* finished = nullptr) {
    return rig.RenderToEnd(sampler, limit, finished);
  }

  gen_test::TempDir dir;
  Rig rig;
  WaveRAM_c slot;
  SamTC3_c sampler;
};

TEST_F(TimeSamplerTest, RootKeyPlaysTheSampleAtItsOwnPitchAndLength) {
  LoadSine(1.0);
  Play(60);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(3 * kRate, &finished);
  EXPECT_TRUE(finished);
  EXPECT_NEAR(static_cast<double>(out.size()), kRate, 300.0);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 1000) / kRootHz), 0.0, 0.5);
  EXPECT_NEAR(gen_test::Peak(out), 1.0f, 0.05f) << "the slot normalises the sample";
}

TEST_F(TimeSamplerTest, AnOctaveUpKeepsThePlayingTime) {
  LoadSine(1.0);
  Play(72);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(3 * kRate, &finished);
  EXPECT_TRUE(finished);
  EXPECT_NEAR(static_cast<double>(out.size()), kRate, 600.0);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 1000) / (2.0 * kRootHz)), 0.0, 1.0);
}

TEST_F(TimeSamplerTest, ASampleAtAnotherRateKeepsItsPitch) {
  LoadSine(0.5, 22050);
  Play(60);
  const std::vector<float> out = RenderToEnd(3 * kRate);
  EXPECT_NEAR(static_cast<double>(out.size()), kRate * 0.5, 300.0);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 1000) / kRootHz), 0.0, 1.0);
}

TEST_F(TimeSamplerTest, TimeStretchesThePlayingTimeButNotThePitch) {
  LoadSine(0.5);
  // The first root period plays straight and the last one with head A
  // alone, both at the pitch rate; everything between is stretched.
  const double period = kRate / kRootHz;
  for (const int32_t time : {200, 50, 400}) {
    Set(SamTC3_c::kTime, time);
    Play(60);
    bool finished = false;
    const std::vector<float> out = RenderToEnd(6 * kRate, &finished);
    EXPECT_TRUE(finished) << time;
    const double expected = ((0.5 * kRate - 2.0 * period) * time / 100.0 + 2.0 * period) / kRate;
    EXPECT_NEAR(out.size() / static_cast<double>(kRate), expected, 0.01) << time;
    EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 500) / kRootHz), 0.0, 2.0) << time;
  }
}

TEST_F(TimeSamplerTest, TimeModulationOfMinusOneFreezesThePosition) {
  LoadSine(0.3);
  rig.streams.Fill(1.0f, 0.0f, -1.0f, 0.0f);
  Play(60);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(2 * kRate, &finished);
  EXPECT_FALSE(finished) << "a frozen position never reaches the end";
  EXPECT_GT(gen_test::Rms(out, kRate, 2 * kRate), 0.6);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 1000) / kRootHz), 0.0, 2.0);
}

// Inputs that stood still for many ticks and then move are heard at once:
// a pitch of a quarter (an octave on the control curve) raises the pitch, a
// time input of -1 freezes a note that was advancing.
TEST_F(TimeSamplerTest, InputsThatMoveAfterStandingStillAreHeard) {
  LoadSine(0.3);
  Play(60);
  const std::vector<float> standing = rig.Render(sampler, kRate / 10);
  rig.streams.Fill(1.0f, 0.25f, 0.0f, 0.0f);
  const std::vector<float> raised = rig.Render(sampler, kRate / 10);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(raised, kRate, 300) /
                              gen_test::MeasureFrequency(standing, kRate, 300)),
              1200.0, 15.0);

  rig.streams.Fill(1.0f, 0.0f, 0.0f, 0.0f);
  Play(60);
  rig.Render(sampler, kRate / 10);
  rig.streams.Fill(1.0f, 0.0f, -1.0f, 0.0f);
  bool finished = false;
  const std::vector<float> frozen = RenderToEnd(kRate, &finished);
  EXPECT_FALSE(finished) << "the sample's end, 0.2 s on, is never reached";
  EXPECT_GT(gen_test::Rms(frozen, kRate / 2, kRate), 0.6);
}

TEST_F(TimeSamplerTest, FullLoopStartsAgainFromThePlayStart) {
  LoadSine(0.2);
  Set(SamTC3_c::kFullLoop, 1);
  Play(60);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(kRate, &finished);
  EXPECT_FALSE(finished);
  EXPECT_GT(gen_test::Rms(out, kRate / 2, kRate), 0.6) << "still sounding after more than two passes";
}

TEST_F(TimeSamplerTest, WithoutPitchTrackingEveryKeyPlaysTheSamplePitchButTimeStillFollowsTheKey) {
  LoadSine(0.5);
  Set(SamTC3_c::kPitchTrack, 0);
  Set(SamTC3_c::kTimeTrk, 100);
  Play(72);
  const std::vector<float> out = RenderToEnd(3 * kRate);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 500) / kRootHz), 0.0, 2.0);
  // An octave up with full time tracking plays twice as fast.
  EXPECT_NEAR(out.size() / static_cast<double>(kRate), 0.25, 0.02);
}

TEST_F(TimeSamplerTest, OffsetsShiftThePitchByExactPowersOfTwo) {
  LoadSine(0.5);
  Set(SamTC3_c::kOctave, -1);
  Set(SamTC3_c::kSemitone, 7);
  Set(SamTC3_c::kCent, 20);
  Play(60);
  const std::vector<float> out = RenderToEnd(3 * kRate);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate, 1000) / kRootHz), -1200.0 + 700.0 + 20.0, 2.0);
}

TEST_F(TimeSamplerTest, AKeyOutsideTheSlotsZoneFinishesAtOnceInSilence) {
  LoadSine(0.5);
  slot.SetInt(0, WaveRAM_c::kZoneHigh, 50);
  Play(60);
  const std::vector<float> out = rig.Render(sampler, 256);
  EXPECT_TRUE(rig.Finished().back());
  EXPECT_LT(gen_test::Peak(out), 1e-6f);
}

// A note without a sample answers before any piece set-up and leaves the
// pitch factor as the last piece with spread copies left it: that piece must
// have put it back at 1, or the next note with a sample plays detuned.
TEST_F(TimeSamplerTest, ANoteWithoutASampleAfterSpreadCopiesKeepsThePitchFactorAtOne) {
  LoadSine(0.3);
  Set(SamTC3_c::kSpread, 5000);
  sampler.Recalculate(2, 0, -1);
  Play(60);
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(testing::Message() << "piece of " << piece << " frames with a sample");
    rig.Render(sampler, piece, piece);
    EXPECT_EQ(sampler.GetPitchFactor(), 1.0f);
    EXPECT_FALSE(rig.Finished().back());
  }
  slot.SetInt(0, WaveRAM_c::kZoneHigh, 50);
  Play(60);
  ASSERT_EQ(sampler.GetSelectedSample(), nullptr);
  for (const int32_t piece : {1, 7, 16, 64}) {
    SCOPED_TRACE(testing::Message() << "piece of " << piece << " frames without a sample");
    const std::vector<float> out = rig.Render(sampler, piece, piece);
    EXPECT_EQ(sampler.GetPitchFactor(), 1.0f);
    EXPECT_TRUE(rig.Finished().back());
    EXPECT_LT(gen_test::Peak(out), 1e-6f);
  }
}

TEST_F(TimeSamplerTest, TheEndOfThePlayWindowIsTheEnd) {
  LoadSine(1.0);
  slot.SetInt(0, WaveRAM_c::kStartFrame, 250);  // 25.0 %
  slot.SetInt(0, WaveRAM_c::kEndFrame, 500);    // 50.0 %
  Play(60);
  const std::vector<float> out = RenderToEnd(3 * kRate);
  EXPECT_NEAR(out.size() / static_cast<double>(kRate), 0.25, 0.01);
}

TEST_F(TimeSamplerTest, HeadsRunningPastTheEndHearSilenceNotMemory) {
  LoadSine(0.2);
  // Four octaves up with doubled time: the heads leap over the end.
  rig.streams.Fill(1.0f, 1.0f, 1.0f, 0.0f);
  Play(96);
  bool finished = false;
  const std::vector<float> out = RenderToEnd(kRate, &finished);
  EXPECT_TRUE(finished);
  ASSERT_TRUE(gen_test::AllFinite(out));
  EXPECT_LT(gen_test::Peak(out), 1.5f);
  // Rendering on after the end adds nothing.
  const std::vector<float> after = rig.Render(sampler, 512);
  EXPECT_LT(gen_test::Peak(after), 1e-6f);
  EXPECT_TRUE(rig.Finished().back());
}

TEST_F(TimeSamplerTest, SlotVolumeScalesTheOutput) {
  LoadSine(0.3);
  Play(60);
  const double full = gen_test::Rms(RenderToEnd(kRate));
  slot.SetInt(0, WaveRAM_c::kVolume, -30);  // -6 dB in 1/5 dB steps
  Play(60);
  const double quieter = gen_test::Rms(RenderToEnd(kRate));
  EXPECT_NEAR(20.0 * std::log10(quieter / full), -6.0, 0.1);
}

TEST_F(TimeSamplerTest, SpreadPlaysFiveCopiesAndFinishesWithTheLastOne) {
  LoadSine(0.3);
  Set(SamTC3_c::kSpread, 5000);
  sampler.Recalculate(2, 0, -1);
  Play(60);
  bool finished = false;
  std::vector<float> out;
  while (!finished && out.size() < static_cast<size_t>(kRate)) {
    const std::vector<float> piece = rig.Render(sampler, 64, 64);
    finished = rig.Finished().back();
    int32_t done = 0;
    for (int32_t c = 0; c < 5; ++c) done += sampler.GetCopyState(c).a >= sampler.GetCopyState(c).playEnd - 1.0 ? 1 : 0;
    if (finished)
      EXPECT_EQ(done, 5);
    else
      EXPECT_LT(done, 5);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(gen_test::Peak(out, 0, 2000), 3.0f) << "five copies sum";
}

TEST_F(TimeSamplerTest, PitchValuesBeyondOneAreHeldAtFourOctaves) {
  LoadSine(0.5);
  // Past -1 the octave polynomial turns back up; -5 must still mean four
  // octaves down, as -1 does.
  double measured[2];
  int32_t i = 0;
  for (const float pitch : {-1.0f, -5.0f}) {
    rig.streams.Fill(1.0f, pitch, 0.0f, 0.0f);
    Play(96);
    measured[i++] = gen_test::MeasureFrequency(RenderToEnd(kRate / 2), kRate, 2000);
  }
  EXPECT_GT(measured[0], 0.0);
  EXPECT_NEAR(gen_test::Cents(measured[1] / measured[0]), 0.0, 1.0);
}

// The loop that hears four frames at a time gives the baseline loop's
// samples exactly without fused multiply-adds, and within -120 dB of its
// peak with them (where the processor has them): one copy and five, steps
// below one sample and up to two and beyond, crossfades running both ways
// under a swinging time modulation, pieces that end inside a control tick,
// the previous layer's AM and FM (also at its extremes: not-a-number,
// infinities, negative and huge values), heads leaping towards the end, a
// play window inside the sample, and a pitch and time that stand still.
TEST(TimeSamplerLoops, TheWideLoopSoundsAsTheBaselineLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "only the baseline loop runs here";
  if (!gen_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  gen_test::TempDir dir;
  const std::string sine = dir.File("sine.wav");
  ASSERT_TRUE(gen_test::MakeSoxSine(sine, kRate, kRootHz, 1.0));
  struct Case {
    const char* name;
    int32_t mode;
    int32_t key;
    int32_t spreadCents;
    int32_t timePercent;
    int32_t piece;
    bool extremes = false;
    bool window = false;
    bool steady = false;
  };
  int32_t fusedDiffers = 0;
  for (const Case c : {Case{"one copy", Generator_c::kNoInput, 67, 0, 150, 256},
                       Case{"spread", Generator_c::kNoInput, 60, 20, 300, 256},
                       Case{"short pieces", Generator_c::kNoInput, 72, 20, 80, 13},
                       Case{"steps just under two samples", Generator_c::kNoInput, 71, 0, 150, 256},
                       Case{"slow down", Generator_c::kNoInput, 48, 0, 400, 64},
                       Case{"am", Generator_c::kAmpMod, 67, 20, 150, 37},
                       Case{"am at the extremes", Generator_c::kAmpMod, 67, 0, 150, 256, true},
                       Case{"fm", Generator_c::kRateMod, 64, 20, 150, 37},
                       Case{"fm at the extremes", Generator_c::kRateMod, 64, 0, 150, 256, true},
                       Case{"leaps towards the end", Generator_c::kNoInput, 108, 0, 25, 256},
                       Case{"play window", Generator_c::kNoInput, 67, 20, 150, 100, false, true},
                       Case{"steady", Generator_c::kNoInput, 67, 20, 150, 256, false, false, true},
                       Case{"steady, slow down", Generator_c::kNoInput, 48, 0, 1600, 256, false, false, true},
                       Case{"steady am", Generator_c::kAmpMod, 67, 0, 150, 37, false, false, true}}) {
    // The wide loop as chosen, the baseline loop, the wide loop exact.
    std::vector<float> outputs[3];
    for (int32_t way = 0; way < 3; ++way) {
      std::optional<gen_test::BaselineLoop<SamTC3_c>> baseline;
      if (way == 1) baseline.emplace();
      SamTC3_c::UseExactWideLoop(way == 2);
      Rig rig;
      WaveRAM_c slot;
      slot.Attach(&rig.shell, &rig.tuning);
      slot.SetupParameters(nullptr, 1);
      SamTC3_c sampler;
      rig.Bind(sampler);
      sampler.SetSamplePart(&slot);
      slot.SetText(0, WaveRAM_c::kFilename, sine.c_str());
      ASSERT_EQ(slot.GetLoadedCount(), 1);
      if (c.window) {
        slot.SetInt(0, WaveRAM_c::kStartFrame, 100);  // 10.0 %
        slot.SetInt(0, WaveRAM_c::kEndFrame, 700);    // 70.0 %
      }
      sampler.SetInt(0, SamTC3_c::kFullLoop, 1);
      sampler.SetInt(0, SamTC3_c::kTime, c.timePercent);
      sampler.SetInt(0, SamTC3_c::kSpread, c.spreadCents * 100);
      sampler.Recalculate(2, 0, -1);
      sampler.SetInputMode(c.mode);
      rig.fillInput = [&c](float* in, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
          in[i] = c.extremes ? gen_test::WildInput(i) : in[i] - 0.2f + 0.002f * static_cast<float>(i % 200);
      };
      rig.streams.Fill(0.6f, 0.0f, 0.0f, 0.0f);
      if (!c.steady) {
        for (int32_t i = 0; i < Generator_c::kStreamValues; ++i) {
          rig.streams.pitch[i] = 0.01f * static_cast<float>(i % 5 - 2);
          rig.streams.aux[i] = 0.9f * static_cast<float>(std::sin(0.4 * i));
        }
      }
      sampler.NoteOn(0, Note_c(c.key, 100), false, false);
      outputs[way] = rig.Render(sampler, kRate, c.piece);
      SamTC3_c::UseExactWideLoop(false);
    }
    const float peak = gen_test::Peak(outputs[1]);
    ASSERT_GT(peak, 0.2f) << c.name;
    ASSERT_EQ(outputs[2], outputs[1]) << c.name;
    for (size_t i = 0; i < outputs[0].size(); ++i)
      ASSERT_NEAR(outputs[0][i], outputs[1][i], 1e-6f * peak) << c.name << ", frame " << i;
    if (outputs[0] != outputs[1]) ++fusedDiffers;
  }
  // The fused loop ran: its roundings differ from the exact loop's.
  if (__builtin_cpu_supports("fma")) {
    EXPECT_GT(fusedDiffers, 0);
  }
}

// Whole periods after a crossfade has left 0..1, as the step-by-step rule
// would move them: back one period per unit of l above 1 while head A is
// past the first period, forward one per unit below 0.
struct PeriodCase {
  const char* name;
  double fade;
  double a;
  double expectedFade;
  double expectedShift;
};

class MovePeriodsTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(MovePeriodsTest, MovesBothHeadsByWholePeriods) {
  const PeriodCase& c = GetParam();
  SamTC3_c::CopyState s;
  s.a = c.a;
  s.aPrev = c.a - 0.5;
  s.b = c.a + 100.0;
  s.bPrev = s.b - 0.5;
  s.fade = c.fade;
  SamTC3_c::MovePeriods(s, 100.0);
  EXPECT_NEAR(s.fade, c.expectedFade, 1e-9);
  EXPECT_NEAR(s.a - c.a, c.expectedShift, 1e-6);
  EXPECT_NEAR(s.aPrev - (c.a - 0.5), c.expectedShift, 1e-6);
  EXPECT_NEAR(s.b - (c.a + 100.0), c.expectedShift, 1e-6);
  EXPECT_NEAR(s.bPrev - (c.a + 99.5), c.expectedShift, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovePeriodsTest,
                         ::testing::Values(PeriodCase{"oneBack", 1.5, 500.0, 0.5, -100.0},
                                           PeriodCase{"threeBack", 3.25, 500.0, 0.25, -300.0},
                                           PeriodCase{"backStopsAtTheFirstPeriod", 3.25, 250.0, 0.25, -200.0},
                                           PeriodCase{"exactlyOneStays", 1.0, 500.0, 1.0, 0.0},
                                           PeriodCase{"twoBackFromTwo", 3.0, 1000.0, 1.0, -200.0},
                                           PeriodCase{"threeForward", -2.5, 10.0, 0.5, 300.0},
                                           PeriodCase{"hugeJumpForward", -1e12, 10.0, 0.0, 1e14},
                                           PeriodCase{"hugeJumpBackStopsAtTheStart", 1e12, 1000.0, 1.0, -900.0},
                                           PeriodCase{"notANumberStartsOver", std::nan(""), 500.0, SamTC3_c::kStartFade,
                                                      0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace samtc3_test
