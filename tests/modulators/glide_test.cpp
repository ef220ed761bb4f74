// Glide ramp driven as a voice drives it (modulator_rig.h): the starting
// offset by mode, the ramp's length in time and rate modes, retriggered
// glides, and the per-set memory of the previous key.

#include <gtest/gtest.h>

#include <cmath>

#include "modulator_rig.h"
#include "modulators/RampGlide.h"

namespace glide_test {

namespace {

using modtest::Rig;
using G = RampGlide_c;

constexpr int32_t kHold = 2147482623;

// Runs the glide at 44100 Hz, where a control tick is 8 samples, so one second is 5512.5 ticks;
// `sets` gives the module that many parameter sets, each with its own previous-key memory.
struct Glide : Rig<G> {
  explicit Glide(int32_t sets = 1) : Rig<G>(44100.0f, sets) {}
};

struct StartCase {
  const char* name;
  int32_t mode;
  int32_t lastKey;  // -1: none
  bool held;
  int32_t bend;
  int32_t key;
  float start;  // offset in units of 48 semitones
};

class GlideStart : public ::testing::TestWithParam<StartCase> {};

// The start is the distance from the previous key to the new one over 48 semitones, so it ramps
// towards zero. For example, 48 to 60 is 12 semitones up and starts at -12/48 = -0.25.
TEST_P(GlideStart, StartsAtTheDistanceAndRampsToZeroInTime) {
  const StartCase& c = GetParam();
  Glide g;
  g.Set(G::kGlideMode, c.mode);
  g.Set(G::kBend, c.bend);
  g.Set(G::kTime, 100);  // 0.1 s: 551.25 ticks, rounded to 551
  g.module.SetLastNote(0, c.lastKey, c.held);
  g.NoteOn(c.key, 100);
  EXPECT_FALSE(g.module.IsFinished());
  g.Render(700);
  EXPECT_FLOAT_EQ(g.trace[0], c.start);
  // Linear to zero: half way at half time, zero from the end on.
  EXPECT_NEAR(g.trace[275], c.start * (1.0f - 275.0f / 551.0f), 1e-4f);
  // Tick 551 is the rounded end of the 551.25-tick ramp.
  EXPECT_NEAR(g.trace[551], 0.0f, 1e-5f);
  // After the end the output stays where the ramp stopped rather than running past zero.
  EXPECT_NEAR(g.Last(), g.trace[551], 1e-7f);
  EXPECT_EQ(g.out.increment, 0.0f);
  // Once the ramp is done the glide holds: no slope and a long tick count, which may have run down
  // by the ticks rendered since.
  EXPECT_GT(g.out.ticks, kHold - 200);
}

// In bend mode the offset comes from kBend alone, in semitones: 48 gives 48/48 = 1.0 and -12 gives
// -0.25. The jump from key 0 to key 127 would be -127/48 and is clipped to -1.
INSTANTIATE_TEST_SUITE_P(Modes, GlideStart,
                         ::testing::Values(StartCase{"offNeverGlides", G::kOff, 48, true, 0, 60, 0.0f},
                                           StartCase{"heldOctaveUp", G::kHeld, 48, true, 0, 60, -0.25f},
                                           StartCase{"heldWithoutAHeldKey", G::kHeld, 48, false, 0, 60, 0.0f},
                                           StartCase{"heldFirstNote", G::kHeld, -1, true, 0, 60, 0.0f},
                                           StartCase{"onOctaveUp", G::kOn, 48, false, 0, 60, -0.25f},
                                           StartCase{"onFifthDown", G::kOn, 67, false, 0, 60, 7.0f / 48.0f},
                                           StartCase{"onFirstNote", G::kOn, -1, false, 0, 60, 0.0f},
                                           StartCase{"onBeyondFourOctavesIsHeldToOne", G::kOn, 0, false, 0, 127, -1.0f},
                                           StartCase{"bendFullUp", G::kBendIn, 12, false, 48, 60, 1.0f},
                                           StartCase{"bendIgnoresThePreviousKey", G::kBendIn, 60, true, -12, 30,
                                                     -0.25f}),
                         [](const auto& info) { return info.param.name; });

struct LengthCase {
  const char* name;
  int32_t mode;
  int32_t constMode;
  int32_t timeMs;
  int32_t lastKey, key;
  int32_t ticks;  // time x 5512.5, rounded
};

class GlideLength : public ::testing::TestWithParam<LengthCase> {};

// In rate mode kTime is the time per 48 semitones, so the length scales with the distance. For
// example, 12 semitones at 1200 ms take 300 ms, which is 1653.75 ticks and rounds to 1654.
TEST_P(GlideLength, LastsTheTimeOrTheTimePerFourOctaves) {
  const LengthCase& c = GetParam();
  Glide g;
  g.Set(G::kGlideMode, c.mode);
  g.Set(G::kConst, c.constMode);
  g.Set(G::kTime, c.timeMs);
  g.module.SetLastNote(0, c.lastKey, true);
  g.NoteOn(c.key, 100);
  // The ramp's length is set at note on, before anything is rendered.
  EXPECT_EQ(g.out.ticks, c.ticks);
  g.Render(c.ticks + 10);
  // A nonzero value one tick before the end shows the ramp does not arrive early.
  EXPECT_GT(std::fabs(g.trace[static_cast<size_t>(c.ticks) - 1]), 0.0f);
  // Arrived: within half a cent (1e-4 of four octaves).
  EXPECT_NEAR(g.trace[static_cast<size_t>(c.ticks)], 0.0f, 1e-4f);
}

// Worked rates at 1200 ms per four octaves: 24 semitones take 600 ms, or 3307.5 ticks, giving
// 3308; one semitone takes 25 ms, or 137.8 ticks, giving 138. The default 30 ms is 165.375 ticks,
// giving 165.
INSTANTIATE_TEST_SUITE_P(Modes, GlideLength,
                         ::testing::Values(LengthCase{"defaultTime", G::kOn, G::kConstTime, 30, 48, 60, 165},
                                           LengthCase{"longestTime", G::kOn, G::kConstTime, 1200, 48, 60, 6615},
                                           LengthCase{"rateOctave", G::kOn, G::kConstRate, 1200, 48, 60, 1654},
                                           LengthCase{"rateTwoOctaves", G::kHeld, G::kConstRate, 1200, 36, 60, 3308},
                                           LengthCase{"rateOneSemitone", G::kOn, G::kConstRate, 1200, 61, 60, 138}),
                         [](const auto& info) { return info.param.name; });

TEST(GlideRetrigger, ANewNoteContinuesFromTheOffsetLeft) {
  Glide g;
  g.Set(G::kGlideMode, G::kOn);
  // 1000 ms is 5512.5 ticks, so 2756 ticks is the half-way point.
  g.Set(G::kTime, 1000);
  g.module.SetLastNote(0, 48, true);
  g.NoteOn(60, 100);  // from an octave below
  g.Render(2756);     // half way: about -0.125
  const float left = g.out.value;
  ASSERT_NEAR(left, -0.125f, 1e-3f);
  g.module.SetLastNote(0, 60, true);
  // With the flag set, the new glide starts from the offset still left and adds the new distance:
  // -0.125 - 0.25.
  g.NoteOn(72, 100, /*flag=*/true);  // another octave up
  EXPECT_FLOAT_EQ(g.out.value, left - 0.25f);
  g.module.SetLastNote(0, 72, true);
  // Without the flag, the offset left is dropped and the same key adds no distance, so the start
  // is zero.
  g.NoteOn(72, 100, /*flag=*/false);  // the same key, not retriggered: no glide
  EXPECT_EQ(g.out.value, 0.0f);
}

TEST(GlideMemory, EachSetRemembersItsOwnKeyAndOutsideSetsAreClamped) {
  Glide g(3);
  g.module.SetLastNote(0, 40, true);
  g.module.SetLastNote(2, 50, false);
  // -7 clamps to set 0 and overwrites key 40 with 41; below, 99 clamps to set 2 and replaces 50,
  // not held, with 52, held.
  g.module.SetLastNote(-7, 41, true);  // counts as set 0
  g.module.SetLastNote(99, 52, true);  // counts as the last set
  EXPECT_EQ(g.module.GetLastKey(0), 41);
  EXPECT_EQ(g.module.GetLastKey(1), -1);
  EXPECT_EQ(g.module.GetLastKey(2), 52);
  EXPECT_TRUE(g.module.GetKeyHeld(2));
  EXPECT_EQ(g.module.GetSetCount(), 3);
  g.Set(G::kGlideMode, G::kOn, 2);
  // Set 2 remembers key 52, so key 64 starts 12 semitones below: -12/48.
  g.NoteOn(64, 100, false, false, 2);
  EXPECT_FLOAT_EQ(g.out.value, -12.0f / 48.0f);
  g.Set(G::kGlideMode, G::kOn, 1);
  g.NoteOn(64, 100, false, false, 1);  // set 1 has no previous key
  EXPECT_EQ(g.out.value, 0.0f);
}

// Without SetupParameters the module has no per-set arrays. Memory calls are ignored and read as
// no key, and a note on leaves the value alone while reporting the hold count.
TEST(GlideMemory, WithoutParametersThereIsNoMemoryAndNothingBreaks) {
  G bare;
  float value = 0.0f, increment = 0.0f;
  int32_t ticks = 0;
  bare.BindOutputs(&value, &increment, &ticks);
  bare.SetLastNote(0, 60, true);  // no arrays yet
  EXPECT_EQ(bare.GetLastKey(0), -1);
  EXPECT_FALSE(bare.GetKeyHeld(0));
  value = 0.3f;
  bare.NoteOn(0, Note_c(60, 100), false, false);  // no parameter set: nothing written
  EXPECT_EQ(value, 0.3f);
  EXPECT_EQ(ticks, kHold);
}

TEST(GlideParameters, ListsAndRanges) {
  Glide g;
  char text[16] = "";
  const struct {
    int32_t index, value;
    const char* entry;
  } rows[] = {{G::kGlideMode, G::kOff, "Off "},   {G::kGlideMode, G::kHeld, "Held"},
              {G::kGlideMode, G::kOn, " On "},    {G::kGlideMode, G::kBendIn, "Bend"},
              {G::kConst, G::kConstTime, "Time"}, {G::kConst, G::kConstRate, "Rate"}};
  for (const auto& r : rows) {
    g.Set(r.index, r.value);
    // Entry texts are padded to four characters, as the list stores them.
    g.module.GetParameter(0, r.index)->GetEntryTextOfValue(text, sizeof(text));
    EXPECT_STREQ(text, r.entry);
  }
  EXPECT_EQ(g.module.GetParameter(0, G::kTime)->GetMin(), 1);
  EXPECT_EQ(g.module.GetParameter(0, G::kTime)->GetMax(), 1200);
  EXPECT_EQ(g.module.GetTypeId(), ParaSet_c::MakeTypeId("MRG0"));
}

}  // namespace

}  // namespace glide_test
