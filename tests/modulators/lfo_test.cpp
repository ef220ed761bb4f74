// LFOs driven as a voice drives them (modulator_rig.h): rate in Hz and
// tempo-synced, every wave shape, symmetry, key sync, phase, rate changes
// mid-segment, the random table, and the voice LFO with its delayed fade.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "modulator_rig.h"
#include "modulators/AdvLFO.h"
#include "modulators/LFOSimp.h"

namespace lfo_test {

namespace {

using modtest::FirstWhere;
using modtest::LargestStep;
using modtest::MeanPeriod;
using modtest::Rig;
using modtest::RisingCrossings;
using L = LFOSimp_c;
using A = AdvLFO_c;

constexpr double kPi = 3.14159265358979;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kSixteenthNote = 13;  // "1/16 ": a quarter of a beat

double Frac(double x) {
  return x - std::floor(x);
}

struct Lfo : Rig<L> {
  explicit Lfo(float rate = 44100.0f) : Rig<L>(rate) {}
  void Shape(int32_t wave, int32_t hundredthsHz = 100) {
    Set(L::kWaveform, wave);
    Set(L::kFrequency, hundredthsHz);
  }
};

// ---- rate ----------------------------------------------------------------

struct RateCase {
  const char* name;
  float sampleRate;
  int32_t hundredthsHz;
  double period;  // control ticks: sample rate / 8 / Hz
};

class LfoRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(LfoRate, PeriodFollowsFrequencyInHz) {
  const RateCase& c = GetParam();
  Lfo lfo(c.sampleRate);
  lfo.Shape(L::kTriangle, c.hundredthsHz);
  lfo.NoteOn();
  lfo.Render(static_cast<int32_t>(c.period * 12.5));
  const auto up = RisingCrossings(lfo.trace);
  ASSERT_GE(up.size(), 10u);
  // Fractions of a tick are carried, so the mean period is exact.
  EXPECT_NEAR(MeanPeriod(up), c.period, 1.0 / (up.size() - 1) + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rates, LfoRate,
                         ::testing::Values(RateCase{"oneHzAt44100", 44100.0f, 100, 5512.5},
                                           RateCase{"halfHzAt44100", 44100.0f, 50, 11025.0},
                                           RateCase{"fiveHzAt96000", 96000.0f, 500, 2400.0},
                                           RateCase{"sevenPointThreeHzAt48000", 48000.0f, 730, 6000.0 / 7.3},
                                           RateCase{"fastestAt44100", 44100.0f, 3200, 5512.5 / 32.0}),
                         [](const auto& info) { return info.param.name; });

struct SyncCase {
  const char* name;
  float bpm;
  int32_t noteValue;
  double period;  // control ticks at 44100: beats x 60 / bpm x 5512.5
};

class LfoTempoSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(LfoTempoSync, OneCyclePerNoteValue) {
  const SyncCase& c = GetParam();
  Lfo lfo;
  lfo.Shape(L::kTriangle, 3200);  // the Hz rate is ignored while synced
  lfo.Set(L::kNoteValue, c.noteValue);
  lfo.module.SetTempo(c.bpm);
  lfo.NoteOn();
  lfo.Render(static_cast<int32_t>(c.period * 10.5));
  const auto up = RisingCrossings(lfo.trace);
  ASSERT_GE(up.size(), 8u);
  EXPECT_NEAR(MeanPeriod(up), c.period, 0.01 * c.period);
}

INSTANTIATE_TEST_SUITE_P(At120Bpm, LfoTempoSync,
                         ::testing::Values(SyncCase{"quarterIs2Hz", 120.0f, 7, 2756.25},
                                           SyncCase{"wholeIsHalfHz", 120.0f, 1, 11025.0},
                                           SyncCase{"eighthIs4Hz", 120.0f, 10, 1378.125},
                                           SyncCase{"quarterTriplet", 120.0f, 8, 0.6666 * 0.5 * 5512.5},
                                           SyncCase{"dottedQuarter", 120.0f, 6, 1.5 * 0.5 * 5512.5},
                                           SyncCase{"sixteenth", 120.0f, kSixteenthNote, 0.25 * 0.5 * 5512.5},
                                           SyncCase{"quarterAt90", 90.0f, 7, 60.0 / 90.0 * 5512.5}),
                         [](const auto& info) { return info.param.name; });

TEST(LfoRate, OneHzTriangleSegmentIs1378TicksWithAnEighthCarried) {
  Lfo lfo;
  lfo.NoteOn();
  EXPECT_EQ(lfo.out.ticks, 1378);
  EXPECT_DOUBLE_EQ(lfo.module.GetTickRemainder(), 0.125);
  EXPECT_EQ(lfo.out.value, 0.0f);
  EXPECT_FLOAT_EQ(lfo.out.increment, 1.0f / 1378.0f);
}

TEST(LfoRate, PhaseStepIsTheCycleAdvancePerTick) {
  struct Row {
    const char* name;
    int32_t wave, hundredthsHz, noteValue;
    float expected;
  };
  const Row rows[] = {
      {"oneHz", L::kTriangle, 100, kNoteValueOff, 1.0f / 5512.5f},
      {"quarterAt120", L::kSine, 100, 7, 2.0f / 5512.5f},
      {"noiseTakesEightSteps", L::kNoise, 100, kNoteValueOff, 0.03125f / 5512.5f},
      {"sampleAndHold", L::kSampleHold, 200, kNoteValueOff, 2.0f * 0.03125f / 5512.5f},
  };
  for (const Row& r : rows) {
    Lfo lfo;
    lfo.Shape(r.wave, r.hundredthsHz);
    lfo.Set(L::kNoteValue, r.noteValue);
    EXPECT_FLOAT_EQ(lfo.module.PhaseStep(0), r.expected) << r.name;
  }
  Lfo lfo;
  EXPECT_EQ(lfo.module.PhaseStep(3), 0.0f);  // a set it does not have
  L bare;
  EXPECT_EQ(bare.PhaseStep(0), 0.0f);
}

// ---- shapes ----------------------------------------------------------------

// The ideal wave over one cycle, phase 0..1.
double IdealSine(double x) {
  return std::sin(2.0 * kPi * x);
}
double IdealTriangle(double x) {
  return x < 0.25 ? 4.0 * x : (x < 0.75 ? 2.0 - 4.0 * x : 4.0 * x - 4.0);
}
double IdealSawtooth(double x) {
  return 1.0 - 2.0 * x;
}
double IdealSquare(double x) {
  return x < 0.5 ? 1.0 : -1.0;
}

struct ShapeCase {
  const char* name;
  int32_t wave;
  double (*ideal)(double);
  double tolerance;  // the wave's own error
  int32_t jumpsPerCycle;
};

class LfoShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LfoShape, FollowsItsWaveOverManyCycles) {
  const ShapeCase& c = GetParam();
  Lfo lfo;
  lfo.Shape(c.wave, 400);  // 4 Hz: 1378.125 ticks per cycle
  lfo.NoteOn();
  const double period = 5512.5 / 4.0;
  lfo.Render(static_cast<int32_t>(period * 6.25));
  int32_t jumps = 0;
  float low = 0.0f, high = 0.0f;
  for (size_t k = 0; k < lfo.trace.size(); ++k) {
    const double x = Frac(static_cast<double>(k) / period);
    low = std::fmin(low, lfo.trace[k]);
    high = std::fmax(high, lfo.trace[k]);
    if (k > 0 && std::fabs(lfo.trace[k] - lfo.trace[k - 1]) > 0.5f) ++jumps;
    // Near a jump the ideal wave is undefined for a tick.
    const double toEdge = std::fmin(std::fmin(x, 1.0 - x), std::fabs(x - 0.5)) * period;
    if (c.jumpsPerCycle > 0 && toEdge < 1.5) continue;
    ASSERT_NEAR(lfo.trace[k], c.ideal(x), c.tolerance) << "tick " << k;
  }
  // Extremes within the last tick's step of full scale.
  EXPECT_NEAR(high, 1.0f, 2.5 / period);
  EXPECT_NEAR(low, -1.0f, 2.5 / period);
  EXPECT_EQ(jumps, 6 * c.jumpsPerCycle);
}

INSTANTIATE_TEST_SUITE_P(Waves, LfoShape,
                         ::testing::Values(ShapeCase{"sine", L::kSine, IdealSine, 0.03, 0},
                                           ShapeCase{"triangle", L::kTriangle, IdealTriangle, 0.004, 0},
                                           ShapeCase{"sawtooth", L::kSawtooth, IdealSawtooth, 0.004, 1},
                                           ShapeCase{"square", L::kSquare, IdealSquare, 0.0, 2}),
                         [](const auto& info) { return info.param.name; });

TEST(LfoShape, SineIsOddAboutHalfACycle) {
  Lfo lfo;
  lfo.Shape(L::kSine, 100);
  lfo.NoteOn();
  lfo.Render(11025);
  for (int32_t k = 0; k < 5000; ++k) {
    const float a = lfo.trace[static_cast<size_t>(k)];
    const float b = lfo.trace[static_cast<size_t>(k) + 2756];  // half a cycle is 2756.25 ticks
    ASSERT_NEAR(a, -b, 2e-3f) << k;
  }
}

struct RandomCase {
  const char* name;
  int32_t wave;
  bool glides;
};

class LfoRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(LfoRandom, EightTableValuesPerCycle) {
  const RandomCase& c = GetParam();
  Lfo lfo;
  lfo.Shape(c.wave, 100);
  lfo.NoteOn();
  lfo.Render(5512 * 3);
  // Ticks where the value (held) or the slope (glides) changes: every 689
  // ticks (5512.5 / 8), unless two neighbouring table values happen to match.
  std::vector<int32_t> changes;
  for (size_t k = 1; k + 1 < lfo.trace.size(); ++k) {
    const float v = lfo.trace[k];
    ASSERT_GE(v, -1.0f - 1e-5f);
    ASSERT_LE(v, 1.0f + 1e-5f);
    const float before = v - lfo.trace[k - 1];
    const float after = lfo.trace[k + 1] - v;
    if (c.glides ? std::fabs(after - before) > 1e-6f : after != 0.0f) changes.push_back(static_cast<int32_t>(k));
  }
  ASSERT_GE(changes.size(), 20u);
  EXPECT_LE(changes.size(), 24u);
  for (size_t i = 0; i + 1 < changes.size(); ++i) EXPECT_EQ((changes[i + 1] - changes[i]) % 689, 0) << i;
  if (c.glides) {
    EXPECT_LT(LargestStep(lfo.trace, 0, lfo.Now()), 2.0f / 689.0f + 1e-5f);
  } else {
    for (size_t k = 0; k < lfo.trace.size(); ++k) {
      const float byte = (lfo.trace[k] + 1.0f) * 0.5f / 0.003921569f;
      ASSERT_NEAR(byte, std::round(byte), 1e-3f) << "tick " << k << " is not a table value";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Waves, LfoRandom,
                         ::testing::Values(RandomCase{"noise", L::kNoise, true},
                                           RandomCase{"sampleAndHold", L::kSampleHold, false}),
                         [](const auto& info) { return info.param.name; });

TEST(LfoRandom, TableAndStartComeFromThePlatformGenerator) {
  OsLib_c::SeedRandom(77);
  L fresh;
  OsLib_c::SeedRandom(77);
  for (int32_t i = 0; i < L::kRandomCount; ++i) ASSERT_EQ(fresh.GetRandom(i), OsLib_c::Random() % 256) << i;

  // Same seed, same table and start: the same noise.
  std::vector<float> first;
  for (int32_t run = 0; run < 2; ++run) {
    OsLib_c::SeedRandom(5);
    Lfo lfo;
    lfo.Shape(L::kNoise, 300);
    lfo.NoteOn();
    lfo.Render(3000);
    if (run == 0)
      first = lfo.trace;
    else
      EXPECT_EQ(lfo.trace, first);
  }
}

TEST(LfoSymmetry, AQuarterSymmetryGivesTheFirstHalfAQuarterOfThePeriod) {
  Lfo lfo;
  lfo.Shape(L::kTriangle, 100);
  lfo.Set(L::kSymmetry, 25);
  lfo.NoteOn();
  lfo.Render(5512 * 4);
  const auto up = RisingCrossings(lfo.trace);
  ASSERT_GE(up.size(), 3u);
  EXPECT_NEAR(MeanPeriod(up), 5512.5, 0.5);
  for (size_t i = 0; i + 1 < up.size(); ++i) {
    const int32_t down = FirstWhere(lfo.trace, up[i] + 1, [](float v) { return v < 0.0f; });
    EXPECT_NEAR(down - up[i], 0.25 * 5512.5, 2.0);
  }
  EXPECT_NEAR(lfo.trace[static_cast<size_t>(689)], 1.0f, 1e-4f);  // the peak at 1/8 of the period
}

// ---- key sync and phase ----------------------------------------------------

TEST(LfoKeySync, EveryNewNoteRestartsTheWave) {
  Lfo lfo;
  lfo.Shape(L::kSine, 300);
  lfo.NoteOn();
  lfo.Render(3000);
  const std::vector<float> first(lfo.trace.begin(), lfo.trace.begin() + 2000);
  lfo.NoteOn(67, 90);
  lfo.Render(2000);
  const std::vector<float> second(lfo.trace.begin() + 3000, lfo.trace.end());
  EXPECT_EQ(second, first);
}

TEST(LfoKeySync, LegatoNotesLeaveTheWaveRunning) {
  Lfo lfo, reference;
  for (Lfo* l : {&lfo, &reference}) {
    l->Shape(L::kSine, 300);
    l->NoteOn();
    l->Render(3000);
  }
  lfo.NoteOn(67, 90, /*flag=*/true, /*legato=*/true);
  lfo.Render(4000);
  reference.Render(4000);
  EXPECT_EQ(lfo.trace, reference.trace);
}

struct PhaseCase {
  const char* name;
  int32_t wave;
  float phase;
  float value;
  int direction;  // sign of the first increment
};

class LfoPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(LfoPhase, StartsTheWaveAtThePhase) {
  const PhaseCase& c = GetParam();
  Lfo lfo, reference;
  lfo.Shape(c.wave, 100);
  reference.Shape(c.wave, 100);
  lfo.NoteOn();
  lfo.module.SetPhase(c.phase);
  EXPECT_NEAR(lfo.out.value, c.value, 1e-3f);
  // From there on it is the wave from phase 0, shifted (a phase on a segment
  // end holds that end for one tick).
  lfo.Render(8000);
  const float move = lfo.trace[3] - lfo.trace[2];
  EXPECT_EQ((move > 0.0f) - (move < 0.0f), c.direction);
  reference.NoteOn();
  reference.Render(8000 + 5513);
  const int32_t shift = static_cast<int32_t>(std::lround(c.phase * 5512.5));
  for (int32_t k = 0; k < 5000; k += 7)
    ASSERT_NEAR(lfo.trace[static_cast<size_t>(k)], reference.trace[static_cast<size_t>(k + shift)], 2e-3f) << k;
}

INSTANTIATE_TEST_SUITE_P(Phases, LfoPhase,
                         ::testing::Values(PhaseCase{"triangleZero", L::kTriangle, 0.0f, 0.0f, 1},
                                           PhaseCase{"triangleQuarter", L::kTriangle, 0.25f, 1.0f, -1},
                                           PhaseCase{"triangleHalf", L::kTriangle, 0.5f, 0.0f, -1},
                                           PhaseCase{"triangleThreeQuarters", L::kTriangle, 0.75f, -1.0f, 1},
                                           PhaseCase{"triangleTenth", L::kTriangle, 0.1f, 0.4f, 1},
                                           PhaseCase{"sawtoothStart", L::kSawtooth, 0.0f, 1.0f, -1},
                                           PhaseCase{"sawtoothHalf", L::kSawtooth, 0.5f, 0.0f, -1},
                                           PhaseCase{"squareLate", L::kSquare, 0.6f, -1.0f, 0},
                                           PhaseCase{"sineQuarter", L::kSine, 0.25f, 1.0f, 0},
                                           PhaseCase{"sineThreeQuarters", L::kSine, 0.75f, -1.0f, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(LfoPhase, PhaseOutsideTheCycleIsHeldToIt) {
  Lfo lfo;
  lfo.NoteOn();
  lfo.module.SetPhase(3.0f);
  EXPECT_NEAR(lfo.out.value, 0.0f, 1e-3f);  // phase 1: the end of the cycle
  lfo.module.SetPhase(-2.0f);
  EXPECT_NEAR(lfo.out.value, 0.0f, 1e-6f);
  EXPECT_GT(lfo.out.increment, 0.0f);
}

struct StartAtPhaseCase {
  const char* name;
  int32_t wave;
  int32_t hundredthsHz;
  int32_t symmetry;  // percent
  float rateOffset;
  float phase;
  bool flag;
  bool legato;
};

class LfoStartAtPhase : public ::testing::TestWithParam<StartAtPhaseCase> {};

// The note start with its phase in one call plays the very bits of the note
// start followed by the phase: outputs, carried tick fraction and the wave
// after, on a second note too (whose start follows the first's state).
TEST_P(LfoStartAtPhase, PlaysAsANoteStartThenThePhase) {
  const StartAtPhaseCase& c = GetParam();
  struct Heard {
    std::vector<uint64_t> starts;  // per note: value, increment, ticks, carried fraction
    std::vector<float> trace;
  };
  // Each way from the same seed: the random table and the noise start come
  // from the platform's generator.
  const auto play = [&c](bool joined) {
    OsLib_c::SeedRandom(19);
    Lfo lfo;
    lfo.Shape(c.wave, c.hundredthsHz);
    lfo.Set(L::kSymmetry, c.symmetry);
    lfo.module.SetRateOffset(c.rateOffset);
    // Left where a previous note ran to, so that flag and legato matter.
    lfo.NoteOn(48, 70);
    lfo.Render(777);
    Heard heard;
    for (int32_t note = 0; note < 2; ++note) {
      lfo.out.value = kNaN;
      lfo.out.increment = kNaN;
      lfo.out.ticks = -7;
      if (joined) {
        lfo.module.NoteOnAtPhase(0, Note_c(64 + note, 90), c.flag, c.legato, c.phase);
      } else {
        lfo.module.NoteOn(0, Note_c(64 + note, 90), c.flag, c.legato);
        lfo.module.SetPhase(c.phase);
      }
      heard.starts.push_back(std::bit_cast<uint32_t>(lfo.out.value));
      heard.starts.push_back(std::bit_cast<uint32_t>(lfo.out.increment));
      heard.starts.push_back(static_cast<uint64_t>(lfo.out.ticks));
      heard.starts.push_back(std::bit_cast<uint64_t>(lfo.module.GetTickRemainder()));
      lfo.Render(3001);
    }
    heard.trace = lfo.trace;
    return heard;
  };
  const Heard joined = play(true);
  const Heard apart = play(false);
  EXPECT_EQ(joined.starts, apart.starts);
  EXPECT_EQ(joined.trace, apart.trace);
  // The phase took: the start is not the wave's own start at zero.
  if (c.phase > 0.0f && c.wave != L::kSampleHold) {
    EXPECT_NE(joined.starts[0], std::bit_cast<uint32_t>(0.0f));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LfoStartAtPhase,
    ::testing::Values(StartAtPhaseCase{"triangleQuarter", L::kTriangle, 100, 50, 0.0f, 0.25f, false, false},
                      StartAtPhaseCase{"sineOddRate", L::kSine, 317, 50, 0.3f, 0.6f, false, false},
                      StartAtPhaseCase{"sineSkewed", L::kSine, 133, 21, -0.45f, 0.1f, false, false},
                      StartAtPhaseCase{"sawtoothZero", L::kSawtooth, 250, 50, 0.0f, 0.0f, false, false},
                      StartAtPhaseCase{"squareSkewedEnd", L::kSquare, 75, 80, 0.1f, 1.0f, false, false},
                      StartAtPhaseCase{"triangleFlagged", L::kTriangle, 410, 35, 0.2f, 0.7f, true, false},
                      StartAtPhaseCase{"sineLegato", L::kSine, 300, 50, 0.0f, 0.4f, false, true},
                      StartAtPhaseCase{"noiseHalf", L::kNoise, 200, 50, 0.0f, 0.5f, false, false},
                      StartAtPhaseCase{"sampleHoldFlagged", L::kSampleHold, 90, 50, 0.0f, 0.3f, true, false}),
    [](const auto& info) { return info.param.name; });

// A second start whose inputs moved since the first: it plays what the
// start followed by the phase plays, not the first start again.
struct MovedStartCase {
  const char* name;
  int32_t wave;
  int32_t noteValue;  // kNoteValueOff: the rate is "Frequency"
  float phase;
  std::function<void(LFOSimp_c&, float& phase)> move;
};

class LfoMovedStart : public ::testing::TestWithParam<MovedStartCase> {};

TEST_P(LfoMovedStart, TheMovedInputIsHeard) {
  const MovedStartCase& c = GetParam();
  const auto play = [&c](bool joined) {
    Lfo lfo;
    lfo.Shape(c.wave, 250);
    lfo.Set(L::kNoteValue, c.noteValue);
    lfo.module.SetTempo(120.0f);
    lfo.NoteOn(48, 70);
    lfo.Render(333);
    std::vector<uint64_t> starts;
    float phase = c.phase;
    for (int32_t note = 0; note < 2; ++note) {
      if (note == 1) c.move(lfo.module, phase);
      if (joined) {
        lfo.module.NoteOnAtPhase(0, Note_c(64, 90), false, false, phase);
      } else {
        lfo.module.NoteOn(0, Note_c(64, 90), false, false);
        lfo.module.SetPhase(phase);
      }
      starts.push_back(std::bit_cast<uint32_t>(lfo.out.value));
      starts.push_back(std::bit_cast<uint32_t>(lfo.out.increment));
      starts.push_back(static_cast<uint64_t>(lfo.out.ticks));
      starts.push_back(std::bit_cast<uint64_t>(lfo.module.GetTickRemainder()));
      if (note == 0) lfo.Render(600);
    }
    lfo.Render(3001);
    return std::make_pair(starts, lfo.trace);
  };
  const auto joined = play(true);
  const auto apart = play(false);
  EXPECT_EQ(joined.first, apart.first);
  EXPECT_EQ(joined.second, apart.second);
  // The move changed the start: a repeat of the first would be wrong.
  const std::vector<uint64_t> first(joined.first.begin(), joined.first.begin() + 4);
  const std::vector<uint64_t> second(joined.first.begin() + 4, joined.first.end());
  EXPECT_NE(first, second);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, LfoMovedStart,
    ::testing::Values(
        MovedStartCase{"frequency", L::kTriangle, kNoteValueOff, 0.3f,
                       [](L& m, float&) { m.SetInt(0, L::kFrequency, 317); }},
        MovedStartCase{"noteValue", L::kSine, kSixteenthNote, 0.3f,
                       [](L& m, float&) { m.SetInt(0, L::kNoteValue, kSixteenthNote + 3); }},
        MovedStartCase{"tempo", L::kSine, kSixteenthNote, 0.3f, [](L& m, float&) { m.SetTempo(97.0f); }},
        MovedStartCase{"sampleRate", L::kTriangle, kNoteValueOff, 0.3f,
                       [](L& m, float&) { m.SetSampleRate(48000.0f); }},
        MovedStartCase{"rateOffset", L::kSquare, kNoteValueOff, 0.3f, [](L& m, float&) { m.SetRateOffset(0.35f); }},
        MovedStartCase{"symmetry", L::kSawtooth, kNoteValueOff, 0.3f,
                       [](L& m, float&) { m.SetInt(0, L::kSymmetry, 30); }},
        MovedStartCase{"phase", L::kSine, kNoteValueOff, 0.3f, [](L&, float& phase) { phase = 0.55f; }},
        MovedStartCase{"waveform", L::kSine, kNoteValueOff, 0.3f,
                       [](L& m, float&) { m.SetInt(0, L::kWaveform, L::kTriangle); }},
        // A sawtooth opens with a jump, so the stage the wave stood at
        // decides whether its first step comes round and holds: the first
        // start comes from its falling first half, the second from the other.
        MovedStartCase{"stageBefore", L::kSawtooth, kNoteValueOff, 0.3f, [](L& m, float&) { m.SetPhase(0.75f); }}),
    [](const auto& info) { return info.param.name; });

// ---- rate changes ------------------------------------------------------------

TEST(LfoChangeRate, PlusAHalfDoublesTheSpeedWithoutAJump) {
  Lfo lfo;
  lfo.Shape(L::kTriangle, 100);
  lfo.NoteOn();
  lfo.Render(5512 * 2 + 300);  // mid-segment
  const int32_t at = lfo.Now();
  lfo.module.LoadWorkingCopies();
  lfo.module.ChangeRate(0.5f);
  EXPECT_FLOAT_EQ(lfo.module.GetRateOffset(), 0.5f);
  lfo.Render(5512 * 3);
  EXPECT_LT(LargestStep(lfo.trace, at - 10, lfo.Now()), 1.01f * 8.0f / 5512.0f);
  const auto up = RisingCrossings(lfo.trace, at);
  ASSERT_GE(up.size(), 4u);
  EXPECT_NEAR(MeanPeriod(up), 5512.5 / 2.0, 1.0);
  // The running segment still reached its end (+1) before turning.
  EXPECT_NEAR(*std::max_element(lfo.trace.begin() + at, lfo.trace.begin() + at + 700), 1.0f, 1e-4f);
}

TEST(LfoChangeRate, TheSameOffsetChangesNothing) {
  Lfo lfo;
  lfo.NoteOn();
  lfo.Render(100);
  const int32_t ticks = lfo.out.ticks;
  lfo.module.LoadWorkingCopies();
  lfo.module.ChangeRate(0.0f);
  EXPECT_EQ(lfo.out.ticks, ticks);
}

TEST(LfoChangeRate, BrokenOffsetsAreHeldToTheUsableRange) {
  struct Row {
    const char* name;
    float offset;
    float kept;
  };
  const Row rows[] = {{"notANumberIsNone", kNaN, 0.0f},
                      {"hugeIsEightOctavesOfSpeed", 1e30f, 8.0f},
                      {"minusInfinityIsEightSlower", -kInf, -8.0f}};
  for (const Row& r : rows) {
    Lfo lfo;
    lfo.NoteOn();
    lfo.Render(100);
    lfo.module.LoadWorkingCopies();
    lfo.module.ChangeRate(r.offset);
    EXPECT_EQ(lfo.module.GetRateOffset(), r.kept) << r.name;
    EXPECT_GE(lfo.out.ticks, 1) << r.name;
    EXPECT_TRUE(std::isfinite(lfo.out.increment)) << r.name;
  }
  // With no offset the wave keeps its rate.
  Lfo lfo;
  lfo.NoteOn();
  lfo.Render(3000);
  lfo.module.LoadWorkingCopies();
  lfo.module.ChangeRate(kNaN);
  lfo.Render(5512 * 5);
  EXPECT_NEAR(MeanPeriod(RisingCrossings(lfo.trace)), 5512.5, 1.0);
}

// ---- parameters ------------------------------------------------------------

TEST(LfoParameters, TurningSyncOffSwitchesTheNoteValueOff) {
  Lfo lfo;
  lfo.Set(L::kNoteValue, 7);
  lfo.Set(L::kSync, 0);
  EXPECT_EQ(lfo.module.GetInt(0, L::kNoteValue), kNoteValueOff);
  EXPECT_TRUE(lfo.module.GetBool(0, L::kSync));
  // The same for a whole set announced at once (a loaded preset).
  lfo.module.GetParaSet()->SetInt(0, L::kNoteValue, 10);
  lfo.module.GetParaSet()->SetBool(0, L::kSync, false);
  lfo.module.ParameterChanged(0, -1);
  EXPECT_EQ(lfo.module.GetInt(0, L::kNoteValue), kNoteValueOff);
  EXPECT_TRUE(lfo.module.GetBool(0, L::kSync));
}

TEST(LfoParameters, ListsReadAsTheyAreStored) {
  Lfo lfo;
  char text[32] = "";
  lfo.Set(L::kWaveform, L::kSampleHold);
  lfo.module.GetParameter(0, L::kWaveform)->GetEntryTextOfValue(text, sizeof(text));
  EXPECT_STREQ(text, "Sam&Ho");
  lfo.Set(L::kNoteValue, 7);
  lfo.module.GetParameter(0, L::kNoteValue)->GetEntryTextOfValue(text, sizeof(text));
  EXPECT_STREQ(text, " 1/4 ");
  EXPECT_EQ(lfo.module.GetTypeId(), ParaSet_c::MakeTypeId("ML02"));
  A adv;
  ParaSet_c* shared = nullptr;
  adv.SetupParameters(&shared, 1);
  adv.GetParameter(0, A::kNoteValue)->GetEntryTextOfValue(text, sizeof(text));
  EXPECT_STREQ(text, " 1/4 ");
  adv.SetInt(0, A::kNoteValue, kNoteValueOff);
  adv.GetParameter(0, A::kNoteValue)->GetEntryTextOfValue(text, sizeof(text));
  EXPECT_STREQ(text, " Off ");
  EXPECT_EQ(adv.GetTypeId(), ParaSet_c::MakeTypeId("ML01"));
  EXPECT_EQ(adv.GetParameter(0, 9)->GetType(), ParamType::Undefined);
}

// ---- the voice LFO ------------------------------------------------------------

struct Adv : Rig<A> {
  explicit Adv(float rate = 44100.0f) : Rig<A>(rate) {}
};

TEST(AdvLfo, DefaultIsAQuarterNoteTriangleAtTheTempo) {
  Adv adv;
  adv.NoteOn();
  adv.Render(2756 * 8);
  const auto up = RisingCrossings(adv.trace);
  ASSERT_GE(up.size(), 6u);
  EXPECT_NEAR(MeanPeriod(up), 2756.25, 0.5);
  EXPECT_NEAR(*std::max_element(adv.trace.begin(), adv.trace.end()), 1.0f, 1e-3f);
  EXPECT_NEAR(*std::min_element(adv.trace.begin(), adv.trace.end()), -1.0f, 1e-3f);
}

TEST(AdvLfo, OutputIsTheWaveTimesTheFade) {
  // The same wave and fade as separate modulators, driven side by side.
  Adv adv;
  Lfo lfo;
  Rig<EnvDAD_c> fade;
  adv.Set(A::kWaveform, L::kSine);
  adv.Set(A::kNoteValue, kNoteValueOff);
  adv.Set(A::kFrequency, 300);
  adv.Set(A::kDelay, 250);
  adv.Set(A::kAttack, 500);
  adv.Set(A::kDecay, 2000);
  lfo.Shape(L::kSine, 300);
  fade.Set(EnvDAD_c::kDelayTime, 250);
  fade.Set(EnvDAD_c::kAttackTime, 500);
  fade.Set(EnvDAD_c::kDecayTime, 2000);
  adv.NoteOn();
  lfo.NoteOn();
  fade.NoteOn();
  const int32_t ticks = static_cast<int32_t>(5512.5 * 3.0);
  adv.Render(ticks);
  lfo.Render(ticks);
  fade.Render(ticks);
  for (int32_t k = 0; k < ticks; ++k) {
    const size_t i = static_cast<size_t>(k);
    ASSERT_NEAR(adv.trace[i], lfo.trace[i] * fade.trace[i], 0.01f) << k;
  }
  // Silent through the delay, silent again after the decay.
  for (int32_t k = 0; k <= 1378; ++k) ASSERT_EQ(adv.trace[static_cast<size_t>(k)], 0.0f) << k;
  adv.Render(2000);
  EXPECT_EQ(adv.trace.back(), 0.0f);
}

TEST(AdvLfo, PhaseStartsTheWaveThere) {
  Adv adv;
  // The fade takes two ticks (no delay, no attack) before the wave shows.
  adv.Set(A::kPhase, 50);
  adv.NoteOn();
  adv.Render(4);
  EXPECT_EQ(adv.trace[0], 0.0f);
  EXPECT_NEAR(adv.trace[2], 0.0f, 0.01f);
  EXPECT_LT(adv.trace[3], adv.trace[2]);
  adv.Set(A::kPhase, 25);
  adv.NoteOn();
  adv.Render(4);
  EXPECT_NEAR(adv.trace[6], 1.0f, 0.01f);
}

TEST(AdvLfo, EveryNoteRestartsWaveAndFade) {
  Adv adv;
  adv.Set(A::kDelay, 100);
  adv.NoteOn();
  adv.Render(3000);
  const std::vector<float> first(adv.trace.begin(), adv.trace.begin() + 2500);
  adv.NoteOn(72, 50);
  adv.Render(2500);
  EXPECT_EQ(std::vector<float>(adv.trace.begin() + 3000, adv.trace.end()), first);
}

// A note that keeps the running output (flag) starts the fade from the level
// it had reached between two events, not from the level at the last event.
TEST(AdvLfo, AFlaggedNoteFadesOutFromTheLevelReached) {
  Adv adv;
  // A square holds 1 for its first half: the output is the fade alone.
  adv.Set(A::kWaveform, L::kSquare);
  adv.Set(A::kNoteValue, kNoteValueOff);
  adv.Set(A::kFrequency, 10);
  adv.Set(A::kDelay, 0);
  adv.Set(A::kAttack, 2000);
  adv.NoteOn();
  adv.Render(1001);
  const float reached = adv.trace.back();
  ASSERT_GT(reached, 0.05f);
  ASSERT_LT(reached, 0.95f);
  adv.module.NoteOn(0, Note_c(64, 90), true, false);
  EXPECT_NEAR(adv.out.value, reached + (reached - adv.trace[999]), 1e-4f);
  EXPECT_LT(adv.out.increment, 0.0f);
}

// A legato note with a flag leaves a sample-and-hold LFO and its fade
// running: the output goes on as if no note had come (its segment drawn
// again from the note on, so only to rounding).
TEST(AdvLfo, AFlaggedLegatoNoteLeavesARandomWaveRunning) {
  const auto play = [](bool legatoNote) {
    OsLib_c::SeedRandom(23);
    Adv adv;
    adv.Set(A::kWaveform, L::kSampleHold);
    adv.Set(A::kNoteValue, kNoteValueOff);
    adv.Set(A::kFrequency, 700);
    adv.Set(A::kDelay, 10);
    adv.Set(A::kAttack, 300);
    adv.NoteOn();
    adv.Render(517);
    if (legatoNote) adv.module.NoteOn(0, Note_c(64, 90), true, true);
    adv.Render(4000);
    return adv.trace;
  };
  const std::vector<float> legato = play(true);
  const std::vector<float> alone = play(false);
  ASSERT_EQ(legato.size(), alone.size());
  for (size_t i = 0; i < alone.size(); ++i) ASSERT_NEAR(legato[i], alone[i], 1e-5f) << i;
}

TEST(AdvLfo, RateChangeMidSegmentKeepsTheOutputContinuous) {
  Adv adv;
  adv.NoteOn();
  adv.Render(2756 * 3 + 500);
  const int32_t at = adv.Now();
  adv.module.ChangeRate(0.5f);
  adv.Render(2756 * 4);
  EXPECT_LT(LargestStep(adv.trace, at - 10, adv.Now()), 1.01f * 8.0f / 2756.0f);
  const auto up = RisingCrossings(adv.trace, at);
  ASSERT_GE(up.size(), 4u);
  EXPECT_NEAR(MeanPeriod(up), 2756.25 / 2.0, 1.0);
}

// The wave takes the rate offset the LFO holds at each note start: one
// moved between two notes sets the next note's speed, and so does its return.
TEST(AdvLfo, ARateOffsetMovedBetweenNotesSetsTheNextNotesSpeed) {
  struct Note {
    float offset;
    double period;  // quarter notes at 120 bpm: 2756.25 ticks at no offset
  };
  const Note notes[] = {{0.0f, 2756.25}, {0.5f, 2756.25 / 2.0}, {-0.5f, 2756.25 * 2.0}, {0.0f, 2756.25}};
  Adv adv;
  for (const Note& n : notes) {
    adv.module.SetRateOffset(n.offset);
    adv.trace.clear();
    adv.NoteOn();
    EXPECT_EQ(adv.module.GetLfo().GetRateOffset(), n.offset);
    adv.Render(2756 * 8);
    const auto up = RisingCrossings(adv.trace);
    ASSERT_GE(up.size(), 3u) << n.offset;
    EXPECT_NEAR(MeanPeriod(up), n.period, 1.0) << n.offset;
  }
}

TEST(AdvLfo, ParametersReachTheEmbeddedParts) {
  Adv adv;
  struct Row {
    int32_t own;
    Part_c* part;
    int32_t target;
    int32_t value;
  };
  L& lfo = adv.module.GetLfo();
  EnvDAD_c& fade = adv.module.GetFade();
  const Row rows[] = {
      {A::kWaveform, &lfo, L::kWaveform, L::kSquare},
      {A::kFrequency, &lfo, L::kFrequency, 1},
      {A::kFrequency, &lfo, L::kFrequency, 317},
      {A::kFrequency, &lfo, L::kFrequency, 3200},
      {A::kNoteValue, &lfo, L::kNoteValue, -12},
      {A::kNoteValue, &lfo, L::kNoteValue, 13},
      {A::kNoteValue, &lfo, L::kNoteValue, kNoteValueOff},
      {A::kSymmetry, &lfo, L::kSymmetry, 4},
      {A::kSymmetry, &lfo, L::kSymmetry, 73},
      {A::kDelay, &fade, EnvDAD_c::kDelayTime, 1234},
      {A::kAttack, &fade, EnvDAD_c::kAttackTime, 10000},
      {A::kDecay, &fade, EnvDAD_c::kDecayTime, 10001},
  };
  for (const Row& r : rows) {
    adv.Set(r.own, r.value);
    EXPECT_EQ(r.part->GetInt(0, r.target), r.value) << r.own << " = " << r.value;
  }
  EXPECT_TRUE(fade.GetParameter(0, EnvDAD_c::kDecayTime)->IsInfinite());
}

}  // namespace

}  // namespace lfo_test
