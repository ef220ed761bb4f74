// The wavetable generator on the part's built-in sine waves and on waves
// cut from a sox-made sweep: pitch, a sweep of the position across the 64
// waves, the ring in both directions, the ride speed, phase wrapping,
// spread copies and the previous layer's AM and FM.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "generators/SamWT.h"
#include "shell/SharedTables.h"
#include "tests/generators/generator_support.h"
#include "variators/AvxVectors.h"
#include "waves/WaveTable.h"

namespace samwt_test {

namespace {

using gen_test::Rig;

constexpr int32_t kRate = 44100;

class WavetableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.SetupParameters(nullptr, 1);
    rig.Bind(gen);
    gen.SetWavetablePart(&table);
    gen.SetDefaultInput(UnityTable.data());
  }
  void Set(int32_t index, int32_t value) { gen.SetInt(0, index, value); }
  void Play(int32_t key) { gen.NoteOn(0, Note_c(key, 100), false, false); }
  // Waves cut from a sweep: wave 0 holds one cycle per root period, the
  // later waves more and more (about eight in wave 63).
  void LoadSweep() {
    if (!gen_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
    const std::string path = dir.File("sweep.wav");
    ASSERT_TRUE(gen_test::MakeSoxTone(path, kRate, 2.0, 1, "sine 261.6256-2093"));
    table.SetText(0, WaveTable_c::kFilename, path.c_str());
    ASSERT_TRUE(table.GetSource().HasData());
  }
  std::vector<float> AtOffset(float offset, int32_t frames = kRate / 4) {
    rig.streams.Fill(1.0f, 0.0f, offset, 0.0f);
    Play(60);
    return rig.Render(gen, frames);
  }

  gen_test::TempDir dir;
  Rig rig;
  WaveTable_c table;
  SamWT_c gen;
};

TEST_F(WavetableTest, SineWavesPlayAtTheKeysPitchFromTheTuningTable) {
  Set(SamWT_c::kWaveRide, 0);
  for (const int32_t key : {36, 60, 69, 96}) {
    Play(key);
    const std::vector<float> out = rig.Render(gen, kRate);
    const double expected = rig.tuning.GetFrequencyTable()[key];
    EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate) / expected), 0.0, 0.1) << key;
    EXPECT_NEAR(gen_test::Peak(out), 1.0f, 0.01f) << key;
  }
}

TEST_F(WavetableTest, OffsetsArePowersOfTwoAndPitchTrackOffPlaysNote24) {
  struct Case {
    const char* name;
    bool track;
    int32_t octave;
    int32_t semitone;
    int32_t cent;
    double hz;
  };
  for (const Case c : {Case{"octaveDown", true, -1, 0, 0, 220.0}, Case{"fifthUp", true, 0, 7, 0, 659.2551},
                       Case{"cents", true, 0, 0, -50, 427.4740}, Case{"untracked", false, 0, 0, 0, 32.7032},
                       Case{"untrackedOctaveUp", false, 1, 0, 0, 65.4064}}) {
    Set(SamWT_c::kPitchTrack, c.track ? 1 : 0);
    Set(SamWT_c::kOctave, c.octave);
    Set(SamWT_c::kSemitone, c.semitone);
    Set(SamWT_c::kCent, c.cent);
    Play(69);
    const std::vector<float> out = rig.Render(gen, kRate);
    EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(out, kRate) / c.hz), 0.0, 0.1) << c.name;
  }
}

TEST_F(WavetableTest, PitchValuesBeyondOneAreHeldAtFourOctaves) {
  double measured[2];
  int32_t i = 0;
  for (const float pitch : {-1.0f, -5.0f}) {
    rig.streams.Fill(1.0f, pitch, 0.0f, 0.0f);
    Play(108);
    measured[i++] = gen_test::MeasureFrequency(rig.Render(gen, kRate), kRate);
  }
  EXPECT_NEAR(gen_test::Cents(measured[0] / 4186.009), -4810.0, 15.0);
  EXPECT_NEAR(gen_test::Cents(measured[1] / measured[0]), 0.0, 0.1);
}

TEST_F(WavetableTest, PositionSweepsAcrossTheSixtyFourWaves) {
  LoadSweep();
  Set(SamWT_c::kWaveRide, 0);
  double previous = 0.0;
  for (const int32_t wave : {0, 16, 32, 48, 63}) {
    const std::vector<float> out = AtOffset(wave / 64.0f);
    // Crossings per second: the played pitch times the cycles in the wave
    // (whole cycles only, so neighbouring waves may count alike).
    const double cycles = gen_test::MeasureFrequency(out, kRate) / 261.6256;
    if (wave == 0) {
      EXPECT_NEAR(cycles, 1.0, 0.05);
    }
    if (wave == 63) {
      EXPECT_NEAR(cycles, 8.0, 0.6);
    }
    EXPECT_GT(cycles, previous) << "wave " << wave;
    previous = cycles;
  }
}

TEST_F(WavetableTest, TheRideMovesThroughTheWavesOverTime) {
  LoadSweep();
  // 100 % rides through all 64 waves in the 2 s the waves were cut from.
  Play(60);
  const std::vector<float> out = rig.Render(gen, 2 * kRate);
  const double early = gen_test::MeasureFrequency(std::vector<float>(out.begin(), out.begin() + 8820), kRate);
  const double late = gen_test::MeasureFrequency(std::vector<float>(out.end() - 17640, out.end() - 8820), kRate);
  EXPECT_NEAR(early / 261.6256, 1.2, 0.25);
  EXPECT_GT(late / early, 4.0);
  EXPECT_NEAR(gen.GetRidePosition(0), 64.0, 0.2);
}

TEST_F(WavetableTest, TheRingWrapsInBothDirections) {
  LoadSweep();
  Set(SamWT_c::kWaveRide, 0);
  const std::vector<float> zero = AtOffset(0.0f, 2048);
  const std::vector<float> turn = AtOffset(1.0f, 2048);
  const std::vector<float> backTurn = AtOffset(-1.0f, 2048);
  const std::vector<float> back = AtOffset(-0.25f, 2048);
  const std::vector<float> ahead = AtOffset(0.75f, 2048);
  const std::vector<float> w63 = AtOffset(63.0f / 64.0f, 2048);
  const std::vector<float> between = AtOffset(63.5f / 64.0f, 2048);
  const std::vector<float> betweenBack = AtOffset(-0.5f / 64.0f, 2048);
  for (size_t i = 0; i < zero.size(); ++i) {
    ASSERT_NEAR(turn[i], zero[i], 1e-5f) << "a whole turn lands on the same wave, frame " << i;
    ASSERT_NEAR(backTurn[i], zero[i], 1e-5f) << i;
    ASSERT_NEAR(back[i], ahead[i], 1e-5f) << "negative positions wrap up into 0..64, frame " << i;
    ASSERT_NEAR(between[i], 0.5f * (w63[i] + zero[i]), 1e-5f) << "wave 63 blends into wave 0, frame " << i;
    ASSERT_NEAR(betweenBack[i], between[i], 1e-5f) << i;
  }
}

TEST_F(WavetableTest, RideSpeedFollowsWaveRideSourceLengthAndRideTrack) {
  struct Case {
    const char* name;
    int32_t ride;       // hundredths
    int32_t rideTrack;  // hundredths
    int32_t key;
    double wavesPerSecond;
  };
  // Sine waves: a source length of 1 s.
  for (const Case c : {Case{"full", 100, 0, 60, 64.0}, Case{"half", 50, 0, 60, 32.0}, Case{"stopped", 0, 0, 60, 0.0},
                       Case{"trackedOctaveUp", 100, 100, 72, 64.0 * 523.2511 / 262.9624},
                       Case{"trackedInverse", 100, -100, 72, 64.0 * 262.9624 / 523.2511}}) {
    Set(SamWT_c::kWaveRide, c.ride);
    Set(SamWT_c::kRideTrack, c.rideTrack);
    Play(c.key);
    rig.Render(gen, kRate);
    EXPECT_NEAR(gen.GetRidePosition(0), c.wavesPerSecond, 0.01 * c.wavesPerSecond + 0.02) << c.name;
  }
}

TEST_F(WavetableTest, HugePhaseStepsStayInsideTheCycle) {
  Set(SamWT_c::kOctave, 3);
  Set(SamWT_c::kSemitone, 11);
  rig.streams.Fill(1.0f, 1.0f, 0.0f, 0.0f);
  gen.SetInputMode(Generator_c::kRateMod);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] += 1.0f;  // factor 2
  };
  Play(127);
  ASSERT_GT(gen.GetBaseIncrement() * 16.0 * 2.0, 2.0 * SamWT_c::kPoints) << "steps of several cycles";
  const std::vector<float> out = rig.Render(gen, 4096);
  EXPECT_TRUE(gen_test::AllFinite(out));
  EXPECT_LE(gen_test::Peak(out), 1.0f + 1e-5f);
  EXPECT_GE(gen.GetPhase(0), 0.0);
  EXPECT_LT(gen.GetPhase(0), SamWT_c::kPoints);
}

TEST_F(WavetableTest, SpreadCopiesStartTogetherAndDriftByTheirDetuning) {
  Set(SamWT_c::kSpread, 2000);
  Set(SamWT_c::kWaveRide, 0);
  Play(69);
  const std::vector<float> start = rig.Render(gen, 64);
  // All five copies at phase 0 of the same wave: the first frames are the
  // single copy's, five times over.
  for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(gen.GetRidePosition(c), gen.GetRidePosition(0));
  const float single = std::sin(2.0 * M_PI * 440.0 / kRate);
  EXPECT_NEAR(start[1], 5.0f * single, 0.05f);
  rig.Render(gen, kRate);
  // After a second each copy has run its own number of cycles.
  const double factors[5] = {1.0, 1.022, 0.9766, 0.9888, 1.012};
  for (int32_t c = 1; c < 5; ++c) {
    const double cycles0 = 440.0 * (kRate + 64) / kRate;
    const double expected = std::fmod(cycles0 * factors[c] * 128.0, 128.0);
    EXPECT_NEAR(gen.GetPhase(c), expected, 0.5) << "copy " << c;
  }
}

TEST_F(WavetableTest, AmAndFmFromThePreviousLayer) {
  Set(SamWT_c::kWaveRide, 0);
  Play(69);
  const std::vector<float> plain = rig.Render(gen, 1024);
  gen.SetInputMode(Generator_c::kAmpMod);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] += 2.0f;  // factor 3
  };
  Play(69);
  const std::vector<float> am = rig.Render(gen, 1024);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(am[i], 3.0f * plain[i], 1e-4f) << i;
  gen.SetInputMode(Generator_c::kRateMod);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] += 0.5f;  // factor 1.5
  };
  Play(69);
  EXPECT_NEAR(gen_test::Cents(gen_test::MeasureFrequency(rig.Render(gen, kRate), kRate) / 660.0), 0.0, 0.1);
}

// Without the ride every tick sees the same values, so how a host cuts the
// block must not be heard: each piece takes the phase on where the last one
// left it, whatever its length against the 8-frame tick and the frames the
// generator works on together. Near wave 63 the reads pass the ring.
TEST_F(WavetableTest, PiecesOfAnyLengthContinueThePhase) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t spreadCents;
    float offset;
  };
  Set(SamWT_c::kWaveRide, 0);
  rig.fillInput = [](float* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) in[i] += 0.37f;
  };
  for (const Case c : {Case{"plain", Generator_c::kNoInput, 0, 0.3f}, Case{"fm", Generator_c::kRateMod, 0, 0.3f},
                       Case{"am", Generator_c::kAmpMod, 0, 0.3f}, Case{"spread", Generator_c::kNoInput, 20, 0.3f},
                       Case{"ring", Generator_c::kRateMod, 0, 62.6f / 64.0f}}) {
    Set(SamWT_c::kSpread, c.spreadCents * 100);
    gen.SetInputMode(c.mode);
    rig.streams.Fill(0.8f, 0.1f, c.offset, 0.0f);
    Play(81);
    const std::vector<float> whole = rig.Render(gen, 1024);
    ASSERT_GT(gen_test::Peak(whole), 0.5f) << c.name;
    for (const int32_t piece : {1, 3, 6, 13, 100}) {
      Play(81);
      const std::vector<float> cut = rig.Render(gen, 1024, piece);
      for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_NEAR(cut[i], whole[i], 1e-6f) << c.name << " pieces of " << piece << ", frame " << i;
    }
  }
}

// The generator as the base class renders a spread: one copy after another.
class CopyByCopy : public SamWT_c {
 public:
  bool RenderSpread(int32_t frames, float spread) override { return Generator_c::RenderSpread(frames, spread); }
};

// The five copies in one pass sound as the copies one by one: each its own
// detuning, phase and ride, the previous layer's AM and FM on each, at the
// ring's end too, in pieces that end inside a tick.
TEST(WavetableSpread, AllCopiesAtOnceSoundAsOneByOne) {
  struct Case {
    const char* name;
    int32_t mode;
    float offset;
    int32_t piece;
  };
  for (const Case c : {Case{"plain", Generator_c::kNoInput, 0.2f, 256}, Case{"am", Generator_c::kAmpMod, 0.2f, 37},
                       Case{"fm", Generator_c::kRateMod, 0.2f, 5}, Case{"ring", Generator_c::kNoInput, 0.97f, 256}}) {
    std::vector<float> outputs[2];
    for (int32_t way = 0; way < 2; ++way) {
      Rig rig;
      WaveTable_c table;
      table.SetupParameters(nullptr, 1);
      CopyByCopy byCopy;
      SamWT_c together;
      SamWT_c& gen = way == 0 ? together : byCopy;
      rig.Bind(gen);
      gen.SetWavetablePart(&table);
      gen.SetDefaultInput(UnityTable.data());
      gen.SetInt(0, SamWT_c::kSpread, 2500);
      gen.SetInt(0, SamWT_c::kWaveRide, 3000);
      gen.SetInputMode(c.mode);
      rig.fillInput = [](float* in, int32_t n) {
        for (int32_t i = 0; i < n; ++i) in[i] += 0.3f + 0.001f * static_cast<float>(i);
      };
      rig.streams.Fill(0.6f, 0.05f, c.offset, 0.0f);
      gen.NoteOn(0, Note_c(64, 100), false, false);
      outputs[way] = rig.Render(gen, 2048, c.piece);
    }
    const float peak = gen_test::Peak(outputs[1]);
    ASSERT_GT(peak, 0.5f) << c.name;
    for (size_t i = 0; i < outputs[0].size(); ++i)
      ASSERT_NEAR(outputs[0][i], outputs[1][i], 1e-6f * peak) << c.name << ", frame " << i;
  }
}

// The loop that plays a tick to a register sounds as the baseline loop:
// one copy and five, steps that read neighbouring points, points far apart
// and whole cycles a frame, the ring (both ways round), the previous layer's
// AM and FM (also at its extremes: not-a-number, infinities, negative and
// huge values), pieces that end inside a tick, and a pitch that moves every
// tick, holds still (the wide loop then makes a block's steps once), or
// holds still but for one tick. Where the processor has fused multiply-adds
// the wide loop takes them, and the one without them is heard too.
TEST(WavetableLoops, TheWideLoopSoundsAsTheBaselineLoop) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "only the baseline loop runs here";
  if (!gen_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  // Waves that differ from one to the next, so a read of the wrong wave or
  // point is heard.
  gen_test::TempDir dir;
  const std::string sweep = dir.File("sweep.wav");
  ASSERT_TRUE(gen_test::MakeSoxTone(sweep, kRate, 2.0, 1, "sine 261.6256-2093"));
  struct Case {
    const char* name;
    int32_t mode;
    int32_t key;
    int32_t octave;
    int32_t spreadCents;
    float offset;
    int32_t piece;
    bool extremes = false;
    enum Pitch { kMoving, kSteady, kOneTickMoves } pitch = kMoving;
  };
  int32_t fusedDiffers = 0;
  for (const Case c : {Case{"one copy", Generator_c::kNoInput, 40, 0, 0, 0.2f, 256},
                       Case{"spread", Generator_c::kNoInput, 64, 0, 25, 0.2f, 256},
                       Case{"points a run apart", Generator_c::kNoInput, 76, 0, 25, 0.2f, 256},
                       Case{"points far apart", Generator_c::kNoInput, 100, 0, 25, 0.2f, 256},
                       Case{"cycles a frame", Generator_c::kNoInput, 120, 3, 25, 0.2f, 256},
                       Case{"ring", Generator_c::kNoInput, 64, 0, 25, 0.97f, 256},
                       Case{"ring backwards", Generator_c::kNoInput, 64, 0, 25, -0.3f, 256},
                       Case{"am in short pieces", Generator_c::kAmpMod, 64, 0, 25, 0.5f, 13},
                       Case{"fm", Generator_c::kRateMod, 64, 0, 25, 0.2f, 37},
                       Case{"fm on the ring", Generator_c::kRateMod, 90, 0, 0, 0.98f, 256},
                       Case{"fm at the extremes", Generator_c::kRateMod, 64, 0, 25, 0.2f, 256, true},
                       Case{"am at the extremes", Generator_c::kAmpMod, 64, 0, 25, 0.2f, 256, true},
                       Case{"steady", Generator_c::kNoInput, 64, 0, 25, 0.2f, 256, false, Case::kSteady},
                       Case{"steady one copy", Generator_c::kNoInput, 40, 0, 0, 0.2f, 256, false, Case::kSteady},
                       Case{"steady far apart", Generator_c::kNoInput, 100, 0, 25, 0.2f, 256, false, Case::kSteady},
                       Case{"steady cycles a frame", Generator_c::kNoInput, 120, 3, 25, 0.2f, 256, false,
                            Case::kSteady},
                       Case{"steady on the ring", Generator_c::kNoInput, 64, 0, 25, 0.97f, 256, false, Case::kSteady},
                       Case{"steady am", Generator_c::kAmpMod, 64, 0, 25, 0.2f, 256, false, Case::kSteady},
                       Case{"steady fm", Generator_c::kRateMod, 64, 0, 25, 0.2f, 256, false, Case::kSteady},
                       Case{"steady in pieces of three ticks", Generator_c::kNoInput, 64, 0, 25, 0.2f, 24, false,
                            Case::kSteady},
                       Case{"steady in short pieces", Generator_c::kNoInput, 64, 0, 25, 0.2f, 13, false,
                            Case::kSteady},
                       Case{"one tick moves", Generator_c::kNoInput, 64, 0, 25, 0.2f, 256, false, Case::kOneTickMoves},
                       Case{"one tick moves in pieces of five ticks", Generator_c::kNoInput, 64, 0, 25, 0.2f, 40,
                            false, Case::kOneTickMoves}}) {
    // The wide loop as chosen, the baseline loop, the wide loop exact.
    std::vector<float> outputs[3];
    for (int32_t way = 0; way < 3; ++way) {
      std::optional<gen_test::BaselineLoop<SamWT_c>> baseline;
      if (way == 1) baseline.emplace();
      SamWT_c::UseExactBlend(way == 2);
      Rig rig;
      WaveTable_c table;
      table.SetupParameters(nullptr, 1);
      table.SetText(0, WaveTable_c::kFilename, sweep.c_str());
      ASSERT_TRUE(table.GetSource().HasData());
      SamWT_c gen;
      rig.Bind(gen);
      gen.SetWavetablePart(&table);
      gen.SetDefaultInput(UnityTable.data());
      gen.SetInt(0, SamWT_c::kSpread, c.spreadCents * 100);
      gen.SetInt(0, SamWT_c::kWaveRide, 3000);
      gen.SetInt(0, SamWT_c::kOctave, c.octave);
      gen.SetInputMode(c.mode);
      rig.fillInput = [&c](float* in, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
          in[i] = c.extremes ? gen_test::WildInput(i) : in[i] + 0.3f + 0.001f * static_cast<float>(i);
      };
      rig.streams.Fill(0.6f, 0.0f, c.offset, 0.0f);
      for (int32_t i = 0; i < Generator_c::kStreamValues; ++i) {
        rig.streams.pitch[i] = c.pitch == Case::kMoving ? 0.01f * static_cast<float>(i % 5 - 2) : 0.01f;
        // The last tick of a piece of five ticks.
        if (c.pitch == Case::kOneTickMoves && i == 4) rig.streams.pitch[i] = 0.03f;
      }
      gen.NoteOn(0, Note_c(c.key, 100), false, false);
      outputs[way] = rig.Render(gen, 2048, c.piece);
      SamWT_c::UseExactBlend(false);
    }
    const float peak = gen_test::Peak(outputs[1]);
    ASSERT_GT(peak, 0.3f) << c.name;
    for (const int32_t way : {0, 2}) {
      ASSERT_EQ(outputs[way].size(), outputs[1].size()) << c.name;
      for (size_t i = 0; i < outputs[1].size(); ++i)
        ASSERT_NEAR(outputs[way][i], outputs[1][i], 1e-6f * peak) << c.name << ", way " << way << ", frame " << i;
    }
    if (outputs[0] != outputs[2]) ++fusedDiffers;
  }
  // The fused loop ran: its roundings differ from the exact loop's.
  if (variator::ProcessorHasAvx2Fma()) {
    EXPECT_GT(fusedDiffers, 0);
  }
}

TEST(WavetableSetUp, APartWithoutItsParameterSetGivesSilence) {
  Rig rig;
  WaveTable_c table;  // never set up
  SamWT_c gen;
  rig.Bind(gen);
  gen.SetWavetablePart(&table);
  gen.NoteOn(0, Note_c(69, 100), false, false);
  EXPECT_EQ(gen.GetWaves(), nullptr);
  EXPECT_LT(gen_test::Peak(rig.Render(gen, 1024)), 1e-6f);
}

}  // namespace

}  // namespace samwt_test
