// Envelopes driven as a voice drives them (modulator_rig.h): stage durations
// in frames at two sample rates, key and velocity scaling, tempo sync, the
// fall stage, release from every stage, retrigger and legato, curved stages,
// and the delay-attack-decay envelope.

#include <gtest/gtest.h>

#include <cmath>

#include "modulator_rig.h"
#include "modulators/EnvADSFR.h"
#include "modulators/EnvDAD.h"

namespace {

using modtest::FirstWhere;
using modtest::FlatFrom;
using modtest::kFramesPerTick;
using modtest::LargestStep;
using modtest::PeakIndex;
using modtest::Rig;
using E = EnvADSFR_c;

// The tick count an envelope's output holds after it finishes, or while it holds a level with no
// end; it counts down by one each tick, so held states are checked as kHold minus the ticks since
// the hold began.
constexpr int32_t kHold = 2147482623;

// Times are stored in milliseconds, levels in thousandths.
struct Adsr : Rig<E> {
  // Ticks are 8 frames, so the default 44100 Hz gives 5512.5 control ticks per second; the
  // durations in the tests below come from this figure.
  explicit Adsr(float rate = 44100.0f) : Rig<E>(rate) {}
  // Each value goes straight to its parameter, so a sustain of 500 is a level of 0.5.
  void Times(int32_t aMs, int32_t dMs, int32_t sLevel, int32_t rMs) {
    Set(E::kATime, aMs);
    Set(E::kDTime, dMs);
    Set(E::kSLevel, sLevel);
    Set(E::kRTime, rMs);
  }
  // Ticks from now until the envelope reports finished (at most `limit`).
  int32_t TicksUntilFinished(int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      Render(1);
      if (module.IsFinished()) return n;
    }
    return -1;
  }
};

// ---- stage durations -------------------------------------------------------

enum class Stage { kAttack, kDecay, kRelease };

// Stage ticks are the milliseconds times ticks per second, rounded down. For example, 500 ms at
// 44100 Hz is 2756.25 ticks, so 2756 ticks or 22048 frames; at 96000 Hz it is exactly 6000 ticks
// or 48000 frames; and 1 ms at 44100 Hz is 5.51 ticks, so 5 ticks or 40 frames.
struct DurationCase {
  const char* name;
  float rate;
  Stage stage;
  int32_t ms;
  int32_t frames;  // the stage's length: whole control ticks of 8 frames
};

class EnvelopeDuration : public ::testing::TestWithParam<DurationCase> {};

// Each case measures one stage from the recorded trace, with one value per tick. The stages that
// are not measured are 1 ms, only 5 ticks at 44100 Hz, so they hardly move where the measured
// stage starts.
TEST_P(EnvelopeDuration, StageLastsWholeControlTicks) {
  const DurationCase& c = GetParam();
  Adsr env(c.rate);
  // The stages not measured are short so the measured one stands out.
  env.Times(c.stage == Stage::kAttack ? c.ms : 1, c.stage == Stage::kDecay ? c.ms : 1, 500,
            c.stage == Stage::kRelease ? c.ms : 1);
  env.NoteOn(60, 100);
  // The case's frame count is always a whole number of ticks, so this division is exact.
  const int32_t expectedTicks = c.frames / kFramesPerTick;
  switch (c.stage) {
    case Stage::kAttack: {
      // The trace starts at the note start, so the index of the highest value is the number of
      // ticks the attack took to reach full level.
      env.Render(expectedTicks + 100);
      const int32_t peak = PeakIndex(env.trace);
      EXPECT_EQ(peak * kFramesPerTick, c.frames);
      EXPECT_NEAR(env.trace[static_cast<size_t>(peak)], 1.0f, 1e-3f);
      break;
    }
    case Stage::kDecay: {
      env.Render(expectedTicks + 100);
      const int32_t peak = PeakIndex(env.trace);
      // The decay is the distance from the peak to where FlatFrom finds the trace settled, at the
      // 0.5 sustain level.
      const int32_t flat = FlatFrom(env.trace, peak);
      EXPECT_EQ((flat - peak) * kFramesPerTick, c.frames);
      EXPECT_NEAR(env.trace[static_cast<size_t>(flat)], 0.5f, 1e-3f);
      break;
    }
    case Stage::kRelease: {
      // 200 ticks is far past the 5-tick attack and the 5-tick decay.
      env.Render(200);  // attack and decay done, holding 0.5
      ASSERT_NEAR(env.Last(), 0.5f, 1e-3f);
      env.NoteOff();
      // The limit leaves 10 ticks of slack; a miss gives -1 times 8, which can never equal a frame
      // count.
      EXPECT_EQ(env.TicksUntilFinished(expectedTicks + 10) * kFramesPerTick, c.frames);
      EXPECT_EQ(env.out.value, 0.0f);
      break;
    }
  }
}

// The lambda names each instance after its case's name, so the names must be unique and contain
// only characters a test name allows.
INSTANTIATE_TEST_SUITE_P(
    TwoRates, EnvelopeDuration,
    ::testing::Values(DurationCase{"attackHalfSecondAt44100", 44100.0f, Stage::kAttack, 500, 22048},
                      DurationCase{"attackHalfSecondAt96000", 96000.0f, Stage::kAttack, 500, 48000},
                      DurationCase{"attackShortestAt44100", 44100.0f, Stage::kAttack, 1, 40},
                      DurationCase{"attackShortestAt96000", 96000.0f, Stage::kAttack, 1, 96},
                      DurationCase{"attackLongestAt44100", 44100.0f, Stage::kAttack, 10000, 441000},
                      DurationCase{"attackLongestAt96000", 96000.0f, Stage::kAttack, 10000, 960000},
                      DurationCase{"decayQuarterSecondAt44100", 44100.0f, Stage::kDecay, 250, 11024},
                      DurationCase{"decayQuarterSecondAt96000", 96000.0f, Stage::kDecay, 250, 24000},
                      DurationCase{"releaseOneSecondAt44100", 44100.0f, Stage::kRelease, 1000, 44096},
                      DurationCase{"releaseOneSecondAt96000", 96000.0f, Stage::kRelease, 1000, 96000},
                      DurationCase{"releaseTwoAndAHalfAt44100", 44100.0f, Stage::kRelease, 2500, 110248},
                      DurationCase{"releaseTwoAndAHalfAt96000", 96000.0f, Stage::kRelease, 2500, 240000}),
    [](const auto& info) { return info.param.name; });

// ---- key and velocity scaling ------------------------------------------------

struct KeyCase {
  const char* name;
  int32_t pitchScale;
  int32_t key;
  double factor;  // on the 1 s attack
};

class EnvelopeKeyScaling : public ::testing::TestWithParam<KeyCase> {};

// 1000 ms is 5512.5 ticks, and the expected time is that figure times the factor. For example, key
// 72 with a scale of 100 is one octave above key 60, so the factor is 0.5 and the attack is
// 2756.25 ticks; a scale of 50 gives half an octave, 2^-0.5.
TEST_P(EnvelopeKeyScaling, EveryOctaveHalvesOrDoublesTheTimes) {
  const KeyCase& c = GetParam();
  Adsr env;
  env.Times(1000, 1000, 500, 1000);
  env.Set(E::kPitchScale, c.pitchScale);
  env.NoteOn(c.key, 100);
  // The slowest case doubles both the attack and the decay, to 11025 ticks each, and this still
  // ends well inside 30000 ticks.
  env.Render(30000);
  const double attack = PeakIndex(env.trace);
  // The tolerance of 1.5 ticks covers the rounding down to whole ticks.
  EXPECT_NEAR(attack, 5512.5 * c.factor, 1.5);
  // Decay follows the same scale.
  const double decay = FlatFrom(env.trace, static_cast<int32_t>(attack)) - attack;
  EXPECT_NEAR(decay, 5512.5 * c.factor, 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EnvelopeKeyScaling,
    ::testing::Values(KeyCase{"centreUnchanged", 100, 60, 1.0}, KeyCase{"octaveUpHalves", 100, 72, 0.5},
                      KeyCase{"octaveDownDoubles", 100, 48, 2.0}, KeyCase{"twoOctavesUpQuarters", 100, 84, 0.25},
                      KeyCase{"negativeScaleOctaveUpDoubles", -100, 72, 2.0},
                      KeyCase{"halfScaleOctaveUp", 50, 72, 0.70710678}, KeyCase{"noScaleIgnoresKey", 0, 96, 1.0}),
    [](const auto& info) { return info.param.name; });

struct VelocityCase {
  const char* name;
  int32_t velocityScale;
  int32_t velocity;
  bool velocityAttack;
  double attack, decay, release;  // factors on 1 s stages
};

class EnvelopeVelocityScaling : public ::testing::TestWithParam<VelocityCase> {};

TEST_P(EnvelopeVelocityScaling, LouderNotesShortenTheAttack) {
  const VelocityCase& c = GetParam();
  Adsr env;
  // Each case gives a factor to each of the three 1 s stages. Loud notes divide the attack by 4
  // but multiply the decay and the release by 4. With velocityAttack set, only the attack is
  // scaled.
  env.Times(1000, 1000, 500, 1000);
  env.Set(E::kVelocityScale, c.velocityScale);
  env.Set(E::kVelocityAttack, c.velocityAttack ? 1 : 0);
  env.NoteOn(60, c.velocity);
  // The longest attack plus decay in these cases is 22050 + 1378 or 1378 + 22050 ticks, which fits
  // inside 40000 ticks.
  env.Render(40000);
  const double attack = PeakIndex(env.trace);
  const double decay = FlatFrom(env.trace, static_cast<int32_t>(attack)) - attack;
  // Each tolerance is 1 % of its own factor, so the quarter-length stages are held just as tightly
  // as the long ones.
  EXPECT_NEAR(attack / 5512.5, c.attack, c.attack * 0.01);
  EXPECT_NEAR(decay / 5512.5, c.decay, c.decay * 0.01);
  env.NoteOff();
  // A release four times as long is 22050 ticks, well inside the 60000-tick limit.
  const double release = env.TicksUntilFinished(60000);
  EXPECT_NEAR(release / 5512.5, c.release, c.release * 0.01);
}

// Velocity 127 gives a velocity factor of 4, velocity 0 one of 1/4.
INSTANTIATE_TEST_SUITE_P(Velocities, EnvelopeVelocityScaling,
                         ::testing::Values(VelocityCase{"noScale", 0, 127, false, 1.0, 1.0, 1.0},
                                           VelocityCase{"loudAttackOnly", 100, 127, true, 0.25, 1.0, 1.0},
                                           VelocityCase{"loudAllStages", 100, 127, false, 0.25, 4.0, 4.0},
                                           VelocityCase{"softAllStages", 100, 0, false, 4.0, 0.25, 0.25},
                                           VelocityCase{"softAttackOnly", 100, 0, true, 4.0, 1.0, 1.0},
                                           VelocityCase{"negativeScaleLoud", -100, 127, false, 4.0, 0.25, 0.25}),
                         [](const auto& info) { return info.param.name; });

// ---- tempo sync ----------------------------------------------------------------

struct SyncCase {
  // A value of 400 is four sixteenths, or one beat. At 120 bpm that is 0.5 s; at 90 bpm it is 4 ×
  // 15/90 ≈ 0.667 s. A value of 3200 is 32 sixteenths, two 4/4 bars, which is 4 s at 120 bpm.
  const char* name;
  float bpm;
  int32_t aSync;  // hundredths of a sixteenth
  double seconds;
};

class EnvelopeSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(EnvelopeSync, StagesLastSixteenthsAtTheTempo) {
  const SyncCase& c = GetParam();
  Adsr env;
  env.Times(5000, 5000, 500, 5000);  // ignored while synced
  env.Set(E::kSync, 1);
  env.Set(E::kASync, c.aSync);
  env.Set(E::kDSync, 100);
  env.module.SetTempo(c.bpm);
  // The high key and the full velocity would shorten the times if scaling applied, so an exact
  // match shows that synced stages ignore both.
  env.NoteOn(84, 127);  // key and velocity scaling do not apply
  env.Render(30000);
  EXPECT_NEAR(PeakIndex(env.trace), c.seconds * 5512.5, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Tempos, EnvelopeSync,
                         ::testing::Values(SyncCase{"fourSixteenthsAt120", 120.0f, 400, 0.5},
                                           SyncCase{"fourSixteenthsAt90", 90.0f, 400, 4.0 * 15.0 / 90.0},
                                           SyncCase{"oneSixteenthAt120", 120.0f, 100, 0.125},
                                           SyncCase{"twoBarsAt120", 120.0f, 3200, 4.0}),
                         [](const auto& info) { return info.param.name; });

// ---- the fall stage ----------------------------------------------------------

TEST(EnvelopeFall, FastestFallReachesItsTargetIn10Ms) {
  // A positive F Time rises toward full level and a negative one falls toward silence. ±1000 are
  // the fastest settings.
  for (int32_t fall : {1000, -1000}) {
    Adsr env;
    env.Times(1, 1, 500, 1000);
    env.Set(E::kFTime, fall);
    env.NoteOn();
    const int32_t start = 10;  // attack and decay: 5 ticks each
    env.Render(200);
    const float target = fall > 0 ? 1.0f : 0.0f;
    // The search starts after the 10 ticks of attack and decay, so it only finds the fall reaching
    // its target.
    const int32_t reached = FirstWhere(env.trace, start, [&](float v) { return std::fabs(v - target) < 1e-4f; });
    // 0.01 s at 5512.5 ticks per second: 55 ticks after the decay.
    EXPECT_NEAR(reached - start, 55, 1) << fall;
    EXPECT_NEAR(env.out.value, target, 1e-4f) << fall;
    // Falling to silence ends the note while the key is held.
    EXPECT_EQ(env.module.IsFinished(), fall < 0) << fall;
  }
}

// With F Time left at 0, the 0.3 sustain must still hold after 20 s, and the note must not end
// while the key is held.
TEST(EnvelopeFall, NoFallHoldsTheSustainLevel) {
  Adsr env;
  env.Times(1, 1, 300, 1000);
  env.NoteOn();
  env.RenderSeconds(20.0);
  EXPECT_NEAR(env.Last(), 0.3f, 1e-4f);
  EXPECT_FALSE(env.module.IsFinished());
}

// With a sustain of 0 and no fall, the envelope goes idle once the decay ends. It then holds 0
// with a tick count that has been counting down from kHold for less than 200 ticks.
TEST(EnvelopeFall, SilentSustainWithoutFallFinishesAtOnce) {
  Adsr env;
  env.Times(10, 10, 0, 1000);
  env.NoteOn();
  env.Render(200);
  EXPECT_TRUE(env.module.IsFinished());
  EXPECT_EQ(env.module.GetStage(), E::kIdle);
  EXPECT_GT(env.out.ticks, kHold - 200);
  EXPECT_EQ(env.out.value, 0.0f);
}

TEST(EnvelopeFall, LongestHoldAtTheHighestRateDoesNotOverflowTheTickCount) {
  // 99999 s at 24000 control ticks per second is 2.4e9 ticks: past int32.
  Adsr env(192000.0f);
  // F Time stays at its default of 0, so after the 10 ticks of attack and decay the fall stage
  // just holds 0.7. Its tick count must start near kHold and must not have wrapped below zero.
  env.Times(1, 1, 700, 1000);
  env.NoteOn();
  env.Render(2000);
  EXPECT_EQ(env.module.GetStage(), E::kFall);
  EXPECT_GT(env.out.ticks, kHold - 2000);
  EXPECT_NEAR(env.Last(), 0.7f, 1e-4f);
  env.RenderSeconds(5.0);
  EXPECT_NEAR(env.Last(), 0.7f, 1e-4f);
}

// Key 127 is 103 semitones above the centre of 24, and a negative pitch scale lengthens times by
// 2^(103/12) ≈ 384. Full velocity multiplies the decay and the fall by 4 more, about 1536 in all,
// so the 1 ms decay becomes about 1.5 s and the fall is about 1536 times 10 s.
TEST(EnvelopeFall, ScaledFallKeepsAPositiveTickCount) {
  // The slowest fall (10 s) scaled up by key and velocity at the highest rate.
  Adsr env(192000.0f);
  env.Times(1, 1, 500, 1000);
  env.Set(E::kFTime, -1);
  env.Set(E::kPitchScale, -100);
  env.Set(E::kVelocityScale, 100);
  env.Set(E::kVelocityAttack, 0);
  env.module.SetKeyTrackCentre(24);
  env.NoteOn(127, 127);
  env.RenderSeconds(2.0);  // the decay is scaled up to about 1.5 s
  EXPECT_EQ(env.module.GetStage(), E::kFall);
  EXPECT_GT(env.out.ticks, 0);
  // A negative F Time falls toward silence, so the per-tick step must be negative and finite.
  EXPECT_LT(env.out.increment, 0.0f);
  EXPECT_TRUE(std::isfinite(env.out.increment));
}

// ---- release from every stage ---------------------------------------------

struct ReleaseCase {
  // At 500 ms each, the attack runs from tick 0 to 2756 and the decay from 2756 to 5512. So an
  // offAfter of 1000 releases during the attack, 4000 during the decay, 8000 during the sustain,
  // and 5600 just after the decay, in the fall stage when F Time is not 0.
  const char* name;
  int32_t fall;  // "F Time"
  bool logDecay;
  int32_t offAfter;  // ticks from note start to note off
};

class EnvelopeReleaseFrom : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(EnvelopeReleaseFrom, FallsWithoutAJumpAndFinishes) {
  const ReleaseCase& c = GetParam();
  Adsr env;
  env.Times(500, 500, 400, 500);  // attack 2756 ticks, decay 2756 ticks
  env.Set(E::kFTime, c.fall);
  env.Set(E::kLogDecay, c.logDecay ? 1 : 0);
  env.NoteOn();
  env.Render(c.offAfter);
  const float before = env.Last();
  // The largest change between ticks before the note off is the allowance for the first released
  // tick.
  const float step = LargestStep(env.trace, 0, env.Now());
  env.NoteOff();
  const int32_t off = env.Now();
  const int32_t took = env.TicksUntilFinished(20000);
  ASSERT_GT(took, 0);
  // No click: the first released value continues from the last held one.
  EXPECT_NEAR(env.trace[static_cast<size_t>(off)], before, std::fmax(step, 2e-4f) * 1.01f);
  // After the note off, the level may only stay level or go down, to within float rounding.
  for (int32_t i = off + 1; i < env.Now(); ++i)
    ASSERT_LE(env.trace[static_cast<size_t>(i)], env.trace[static_cast<size_t>(i) - 1] + 1e-6f) << i;
  EXPECT_EQ(env.out.value, 0.0f);
  EXPECT_EQ(env.module.GetStage(), E::kIdle);
  // Once idle, the output holds with a fresh kHold count.
  EXPECT_EQ(env.out.ticks, kHold);
  // A release never outlasts the full-level release (2756 ticks), plus a
  // held tick where a curve is rejoined.
  EXPECT_LE(took, 2758);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, EnvelopeReleaseFrom,
    ::testing::Values(ReleaseCase{"attack", 0, false, 1000}, ReleaseCase{"decay", 0, false, 4000},
                      ReleaseCase{"sustain", 0, false, 8000}, ReleaseCase{"risingFall", 200, false, 5600},
                      ReleaseCase{"fallingFall", -200, false, 5600}, ReleaseCase{"curvedAttack", 0, true, 1000},
                      ReleaseCase{"curvedDecay", 0, true, 4000}, ReleaseCase{"curvedSustain", 0, true, 8000},
                      ReleaseCase{"curvedFall", 200, true, 5600}),
    [](const auto& info) { return info.param.name; });

// The note off comes half way up a 1 s attack. An early release keeps the slope of a release from
// full level, 1/5512 per tick.
TEST(EnvelopeRelease, EarlyReleaseFallsAtTheSlopeOfAFullRelease) {
  Adsr env;
  env.Times(1000, 1000, 800, 1000);
  env.NoteOn();
  while (env.Last() < 0.5f) env.Render(1);  // half way up the attack
  const float level = env.Last();
  env.NoteOff();
  EXPECT_TRUE(env.module.IsReleaseFromEarlyStage());
  const int32_t off = env.Now();
  const int32_t took = env.TicksUntilFinished(10000);
  // 1 s from full level, so about half a second from half level.
  EXPECT_NEAR(took, level * 5512.0f, 2.0f);
  // Over 1000 ticks the drop is 1000/5512 ≈ 0.181, whatever level the release started from.
  const float fell = env.trace[static_cast<size_t>(off)] - env.trace[static_cast<size_t>(off) + 1000];
  EXPECT_NEAR(fell, 1000.0f / 5512.0f, 1e-4f);
}

TEST(EnvelopeRelease, LateReleaseTakesTheWholeReleaseTimeFromAnyLevel) {
  Adsr env;
  env.Times(1, 1, 300, 1000);
  env.NoteOn();
  env.Render(100);
  env.NoteOff();
  EXPECT_FALSE(env.module.IsReleaseFromEarlyStage());
  // A release after the decay takes the whole 1 s, 5512 whole ticks, even though it starts from
  // 0.3.
  EXPECT_EQ(env.TicksUntilFinished(10000), 5512);
}

TEST(EnvelopeRelease, NoteOffOnAFinishedEnvelopeOnlyHolds) {
  Adsr env;
  env.Times(1, 1, 300, 1);
  env.NoteOn();
  env.Render(50);
  env.NoteOff();
  env.Render(50);
  ASSERT_TRUE(env.module.IsFinished());
  // The tick count is spoiled on purpose, so the check shows that NoteOff on a finished envelope
  // reloads kHold and changes nothing else.
  env.out.ticks = 3;
  env.NoteOff();
  EXPECT_EQ(env.out.ticks, kHold);
  EXPECT_EQ(env.module.GetStage(), E::kIdle);
  EXPECT_TRUE(env.module.IsFinished());
}

TEST(EnvelopeRelease, FastReleaseEndsIdleWithin5Ms) {
  Adsr env;
  env.Times(1, 1, 800, 5000);
  env.NoteOn();
  env.Render(100);
  env.module.FastRelease();
  // 28 ticks at 5512.5 per second, independent of the 5 s release time that was set.
  EXPECT_EQ(env.TicksUntilFinished(100), 28);
  EXPECT_EQ(env.out.value, 0.0f);
}

// ---- retrigger and legato -------------------------------------------------------

TEST(EnvelopeRetrigger, FlagStartsTheAttackFromThePresentLevel) {
  Adsr env;
  env.Times(1000, 1, 1000, 1000);
  env.NoteOn();
  env.Render(200);
  env.NoteOff();
  env.Render(1000);  // released to about 0.8
  const float level = env.Last();
  const int32_t at = env.Now();
  // With the flag set, the new attack starts at the present level and still takes its full 5512
  // ticks to reach the peak.
  env.NoteOn(64, 100, /*flag=*/true);
  env.Render(6000);
  EXPECT_NEAR(env.trace[static_cast<size_t>(at)], level, 2e-4f);
  EXPECT_EQ(PeakIndex(env.trace, at) - at, 5512);
  EXPECT_FALSE(env.module.IsFinished());
}

TEST(EnvelopeRetrigger, WithoutTheFlagTheAttackStartsFromZero) {
  Adsr env;
  env.Times(1000, 1, 1000, 1000);
  env.NoteOn();
  env.Render(2000);
  const int32_t at = env.Now();
  // Without the flag, the very first tick after the note-on is 0 again.
  env.NoteOn(64, 100, /*flag=*/false);
  env.Render(10);
  EXPECT_EQ(env.trace[static_cast<size_t>(at)], 0.0f);
  EXPECT_EQ(env.module.GetStage(), E::kAttack);
}

TEST(EnvelopeLegato, ANoteStillHeldKeepsTheStageAndTheCurve) {
  for (bool curved : {false, true}) {
    // Both envelopes are still in the 1653-tick attack after 1000 ticks. Only one gets the legato
    // note, with a different key and velocity, and its trace must stay equal bit for bit, so
    // neither the stage, the curve nor the scaling is recomputed.
    Adsr env, reference;
    for (Adsr* e : {&env, &reference}) {
      e->Times(300, 300, 500, 300);
      e->Set(E::kLogDecay, curved ? 1 : 0);
      e->NoteOn(60, 100);
      e->Render(1000);
    }
    env.NoteOn(67, 30, /*flag=*/true, /*legato=*/true);
    env.Render(3000);
    reference.Render(3000);
    for (size_t i = 0; i < env.trace.size(); ++i) ASSERT_EQ(env.trace[i], reference.trace[i]) << curved << " " << i;
  }
}

TEST(EnvelopeLegato, LegatoAfterTheNoteEndedRestartsTheAttack) {
  Adsr env;
  env.Times(300, 300, 500, 300);
  env.NoteOn();
  env.Render(4000);
  env.NoteOff();
  env.Render(200);
  // After the note off the release is running, and a legato note-on then restarts the attack
  // instead of continuing.
  env.NoteOn(62, 100, /*flag=*/true, /*legato=*/true);
  EXPECT_EQ(env.module.GetStage(), E::kAttack);
  env.Render(2000);
  EXPECT_NEAR(env.trace[static_cast<size_t>(PeakIndex(env.trace, 4200))], 1.0f, 1e-3f);
}

// ---- curved stages ------------------------------------------------------------

TEST(EnvelopeCurves, CurvedStagesKeepTheirTimesAndBend) {
  Adsr env;
  env.Times(1000, 1000, 0, 1000);
  env.Set(E::kLogDecay, 1);
  // On a straight line, both halfway points would sit at 0.5. Below 0.4 half way up the attack,
  // and below 0.3 half way down the decay, show the bends while the peak and the end keep their
  // 5512-tick spacing.
  env.Set(E::kACurve, 150);  // starts slowly
  env.Set(E::kDCurve, 33);   // falls fast first
  env.NoteOn();
  env.Render(12000);
  const int32_t peak = PeakIndex(env.trace);
  EXPECT_NEAR(peak, 5512, 2);
  EXPECT_LT(env.trace[static_cast<size_t>(peak / 2)], 0.4f);
  EXPECT_LT(env.trace[static_cast<size_t>(peak + 5512 / 2)], 0.3f);
  // Sustain 0 without a fall: the envelope ends when the decay is done.
  EXPECT_TRUE(env.module.IsFinished());
  const int32_t end = FirstWhere(env.trace, peak, [](float v) { return v == 0.0f; });
  EXPECT_NEAR(end - peak, 5512, 2);
}

// ---- stage-time inputs ------------------------------------------------------

TEST(EnvelopeInputs, ModulationInputsScaleAttackDecayAndRelease) {
  Adsr env;
  env.Times(1000, 1000, 500, 1000);
  env.NoteOn();
  // The voice writes its routes after the note start.
  *env.module.GetModOutput(0) = 2.0f;   // attack / 16
  *env.module.GetModOutput(1) = -1.0f;  // decay x 4
  *env.module.GetModOutput(2) = 1.0f;   // release / 4
  // The attack is entered again after the inputs are written, so its time sees them, as the decay
  // and the release that start later do.
  env.module.EnterStage(E::kAttack);
  env.Render(40000);
  const int32_t peak = PeakIndex(env.trace);
  EXPECT_NEAR(peak, 5512.5 / 16, 5512.5 / 16 * 0.02);
  EXPECT_NEAR(FlatFrom(env.trace, peak) - peak, 5512.5 * 4, 5512.5 * 4 * 0.02);
  env.NoteOff();
  EXPECT_NEAR(env.TicksUntilFinished(10000), 5512.5 / 4, 5512.5 / 4 * 0.02);
}

// ---- parameters ------------------------------------------------------------

TEST(EnvelopeParameters, NamesRangesAndDefaults) {
  Adsr env;
  struct Row {
    int32_t index;
    const char* name;
    int32_t min, max, def;
  };
  // The expected values are the parameter's name, minimum, maximum and the value it has right
  // after construction.
  const Row rows[] = {
      {E::kVersion, "Version", 200, 9900, 200},
      {E::kATime, "A Time", 1, 10000, 1},
      {E::kSLevel, "S Level", 0, 1000, 1000},
      {E::kFTime, "F Time", -1000, 1000, 0},
      {E::kVelocityAttack, "Velocity Attack", 0, 1, 1},
      {E::kACurve, "A c", 15, 185, 71},
      {E::kDCurve, "D c", 15, 185, 33},
      {E::kFCurve, "F c", 15, 185, 90},
      {E::kFSync, "FSync", -9600, 9600, 0},
      {E::kRSync, "RSync", 0, 9600, 100},
  };
  for (const Row& r : rows) {
    const Parameter_c* p = env.module.GetParameter(0, r.index);
    ASSERT_NE(p, nullptr) << r.name;
    char name[32] = "?";
    p->GetName(name, sizeof(name));
    EXPECT_STREQ(name, r.name);
    EXPECT_EQ(p->GetMin(), r.min) << r.name;
    EXPECT_EQ(p->GetMax(), r.max) << r.name;
    EXPECT_EQ(p->GetInt(), r.def) << r.name;
  }
  EXPECT_EQ(env.module.GetTypeId(), ParaSet_c::MakeTypeId("ME03"));
}

// ---- the delay-attack-decay envelope --------------------------------------------

using D = EnvDAD_c;

// 500, 250 and 1000 ms round down to 2756, 1378 and 5512 ticks at 44100 Hz, and come to exactly
// 6000, 3000 and 12000 ticks at 96000 Hz.
struct DadCase {
  const char* name;
  float rate;
  int32_t delayTicks, attackTicks, decayTicks;
};

class EnvDadDuration : public ::testing::TestWithParam<DadCase> {};

TEST_P(EnvDadDuration, DelayAttackDecayInWholeTicks) {
  const DadCase& c = GetParam();
  Rig<D> env(c.rate);
  env.Set(D::kDelayTime, 500);
  env.Set(D::kAttackTime, 250);
  env.Set(D::kDecayTime, 1000);
  env.NoteOn();
  env.Render(c.delayTicks + c.attackTicks + c.decayTicks + 100);
  // The first nonzero value comes one tick after the delay, because the attack's first tick is
  // still 0. This is why one tick is taken off the rise.
  const int32_t rise = FirstWhere(env.trace, 0, [](float v) { return v > 0.0f; });
  EXPECT_EQ(rise - 1, c.delayTicks);
  const int32_t peak = PeakIndex(env.trace);
  EXPECT_EQ(peak - c.delayTicks, c.attackTicks);
  EXPECT_NEAR(env.trace[static_cast<size_t>(peak)], 1.0f, 1e-3f);
  const int32_t end = FirstWhere(env.trace, peak, [](float v) { return v == 0.0f; });
  EXPECT_EQ(end - peak, c.decayTicks);
  EXPECT_TRUE(env.module.IsFinished());
  EXPECT_EQ(env.module.GetStage(), D::kDone);
  EXPECT_EQ(env.out.value, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(TwoRates, EnvDadDuration,
                         ::testing::Values(DadCase{"at44100", 44100.0f, 2756, 1378, 5512},
                                           DadCase{"at96000", 96000.0f, 6000, 3000, 12000}),
                         [](const auto& info) { return info.param.name; });

TEST(EnvDad, InfiniteDecayHoldsFullLevel) {
  Rig<D> env;
  env.Set(D::kAttackTime, 100);
  env.NoteOn();
  env.Render(1000);
  // One delay tick plus a 551-tick attack brings full level at tick 552. The hold count has gone
  // down by one each tick since then.
  EXPECT_EQ(env.out.ticks, kHold - (env.Now() - 552));
  env.RenderSeconds(30.0);
  EXPECT_NEAR(env.Last(), 1.0f, 1e-4f);
  EXPECT_FALSE(env.module.IsFinished());
}

TEST(EnvDad, NoteEndChangesNothing) {
  Rig<D> env, reference;
  for (Rig<D>* e : {&env, &reference}) {
    e->Set(D::kDelayTime, 100);
    e->Set(D::kAttackTime, 100);
    e->Set(D::kDecayTime, 300);
    e->NoteOn();
    e->Render(700);
  }
  env.NoteOff();
  env.Render(3000);
  reference.Render(3000);
  // Both envelopes got the same setup and note, so equal traces show that NoteOff has no effect on
  // this envelope.
  EXPECT_EQ(env.trace, reference.trace);
}

TEST(EnvDad, ZeroTimesRiseInOneTickAndFallInOne) {
  // At 8000 Hz there are 1000 ticks per second, so 1 ms is exactly one tick. The delay and the
  // attack, left at their defaults, also take one tick each here.
  Rig<D> env(8000.0f);  // 1000 ticks per second: the shortest decay is one tick
  env.Set(D::kDecayTime, 1);
  env.NoteOn();
  env.Render(5);
  ASSERT_EQ(env.trace.size(), 5u);
  EXPECT_EQ(env.trace[0], 0.0f);  // the delay's one tick
  EXPECT_EQ(env.trace[1], 0.0f);  // attack starts
  EXPECT_EQ(env.trace[2], 1.0f);
  EXPECT_EQ(env.trace[3], 0.0f);
  EXPECT_TRUE(env.module.IsFinished());
}

TEST(EnvDad, ScalingParametersLeaveTheTimesAlone) {
  Rig<D> env;
  env.Set(D::kAttackTime, 1000);
  env.Set(D::kPitchScale, 100);
  env.Set(D::kVelocityScale, 100);
  env.NoteOn(96, 127);
  env.Render(7000);
  // The one delay tick plus the 5512-tick attack. Key 96 and velocity 127 would move the peak if
  // either scale applied.
  EXPECT_EQ(PeakIndex(env.trace), 1 + 5512);
  EXPECT_EQ(env.module.GetKeyTimeScale(), 1.0f);
  EXPECT_EQ(env.module.GetVelocityTimeScale(), 1.0f);
}

TEST(EnvDad, RetriggerFadesFromThePresentLevelDuringTheDelay) {
  Rig<D> env;
  env.Set(D::kDelayTime, 100);
  env.Set(D::kAttackTime, 1);
  env.NoteOn();
  // The decay is left at its default, so after 1000 ticks the level is held at full.
  env.Render(1000);
  ASSERT_NEAR(env.Last(), 1.0f, 1e-4f);
  const int32_t at = env.Now();
  env.NoteOn(60, 100, /*flag=*/true);
  env.Render(600);
  EXPECT_NEAR(env.trace[static_cast<size_t>(at)], 1.0f, 1e-4f);
  // Down to 0 over the delay (551 ticks), then up again.
  EXPECT_NEAR(env.trace[static_cast<size_t>(at + 551)], 0.0f, 1e-3f);
  // A fade from 1 to 0 over 551 ticks moves by about 0.0018 a tick. A jump would break the bound
  // of 0.01.
  EXPECT_LT(LargestStep(env.trace, at, at + 551), 0.01f);
}

}  // namespace
