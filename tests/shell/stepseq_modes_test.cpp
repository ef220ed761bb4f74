// The arpeggiator's note order per mode, its held keys, velocities and
// octave folding, the step value it publishes, and the pass-through modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/os/OsLib.h"
#include "tests/shell/stepseq_fakes.h"

namespace seq_test {
namespace {

constexpr int32_t kStep = 6000;  // 1/16 at 120 BPM and 48 kHz

struct OrderCase {
  const char* name;
  int32_t mode;
  int32_t octaves;
  std::vector<int32_t> keys;  // pressed in this order, at the same frame
  std::vector<int32_t> expected;
};

const OrderCase kOrderCases[] = {
    {"UpTwoOctaves", StepSeq_c::kModeUp, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60, 64}},
    {"UpPressedDownwards", StepSeq_c::kModeUp, 1, {67, 64, 60}, {67, 60, 64, 67, 60, 64, 67, 60}},
    // Down starts in the top octave on the first key held.
    {"DownTwoOctaves", StepSeq_c::kModeDown, 2, {60, 64, 67}, {72, 67, 64, 60, 79, 76, 72, 67}},
    {"UpDown", StepSeq_c::kModeUpDown, 1, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67, 64}},
    {"UpDownRepeat", StepSeq_c::kModeUpDownPlus, 1, {60, 64, 67}, {60, 64, 67, 67, 64, 60, 60, 64}},
    {"UpDownOneKeyThreeOctaves", StepSeq_c::kModeUpDown, 3, {60}, {60, 72, 84, 72, 60, 72, 84, 72}},
    {"UpDownRepeatOneKey", StepSeq_c::kModeUpDownPlus, 3, {60}, {60, 72, 84, 84, 72, 60, 60, 72}},
    {"UpDownTwoOctaves", StepSeq_c::kModeUpDown, 2, {60, 64}, {60, 64, 72, 76, 72, 64, 60, 64}},
    // Down/Up starts falling in the top octave.
    {"DownUpOneKey", StepSeq_c::kModeDownUp, 3, {60}, {84, 72, 60, 72, 84, 72, 60, 72}},
    {"DownUpRepeatOneKey", StepSeq_c::kModeDownUpPlus, 2, {60}, {72, 60, 60, 72, 72, 60, 60, 72}},
    {"DownUp", StepSeq_c::kModeDownUp, 1, {60, 64, 67}, {60, 64, 67, 64, 60, 64, 67, 64}},
    // As played: the keys in the order they went down.
    {"AsPlayed", StepSeq_c::kModeAsPlayed, 1, {67, 60, 64}, {67, 60, 64, 67, 60, 64, 67, 60}},
    {"AsPlayedTwoOctaves", StepSeq_c::kModeAsPlayed, 2, {64, 60}, {64, 60, 76, 72, 64, 60, 76, 72}},
    // Every held key each step; the octave moves on each step.
    {"Chord", StepSeq_c::kModeChord, 2, {60, 64}, {60, 64, 72, 76, 60, 64, 72, 76}},
    // Keys fold back into range by octaves: 130 sounds as 118.
    {"FoldAtTheTop", StepSeq_c::kModeUp, 2, {118}, {118, 118, 118, 118, 118, 118, 118, 118}},
};

class StepOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StepOrder, PlaysTheKeysInTheModesOrder) {
  const OrderCase& c = GetParam();
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, c.mode);
  rig.Set(StepSeq_c::kOctaves, c.octaves);
  for (int32_t key : c.keys) rig.Press(key);
  const int32_t perStep = c.mode == StepSeq_c::kModeChord ? static_cast<int32_t>(c.keys.size()) : 1;
  rig.Run(static_cast<int64_t>(c.expected.size() / perStep) * kStep);
  EXPECT_EQ(rig.StartedKeys(), c.expected);
  // Each step's notes end before the next step's begin.
  EXPECT_LE(rig.owner.OpenNotes(), perStep);
  EXPECT_EQ(rig.owner.strayStops, 0);
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, StepOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(StepOrderRandom, PicksHeldKeysInTheOctaveRange) {
  OsLib_c::SeedRandom(1);
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeRandom);
  rig.Set(StepSeq_c::kOctaves, 3);
  rig.Press(60);
  rig.Press(64);
  rig.Press(67);
  rig.Run(64 * kStep);
  const std::set<int32_t> allowed = {60, 64, 67, 72, 76, 79, 84, 88, 91};
  std::set<int32_t> seen;
  for (int32_t key : rig.StartedKeys()) {
    EXPECT_TRUE(allowed.count(key)) << key;
    seen.insert(key);
  }
  EXPECT_EQ(rig.StartedKeys().size(), 64u);
  // Uniform over nine choices: 64 steps show most of them.
  EXPECT_GE(seen.size(), 6u);
}

TEST(StepOrderChord, AKeyJoiningASoundingStepSoundsAtOnceUntilItsEnd) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeChord);
  rig.Press(60);
  rig.Run(1000);
  rig.Press(64);
  // In the gap it waits for the next step.
  rig.Run(3000);
  rig.Press(67);
  rig.Run(2000 + 1);
  const std::vector<SeqNote> ons = rig.owner.Ons();
  ASSERT_EQ(ons.size(), 5u);
  EXPECT_EQ(ons[0].frame, 0);
  EXPECT_EQ(ons[1].key, 64);
  EXPECT_EQ(ons[1].frame, 1000);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(ons[i].frame, kStep);
  const std::vector<SeqNote> offs = rig.owner.Offs();
  ASSERT_EQ(offs.size(), 2u);
  EXPECT_EQ(offs[0].frame, 3000);
  EXPECT_EQ(offs[1].frame, 3000);
}

TEST(StepHeldKeys, ThirtyThirdKeyAndUnknownReleasesChangeNothing) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  for (int32_t key = 0; key < 33; ++key) rig.Press(40 + key);
  EXPECT_EQ(rig.seq.GetHeldCount(), 32);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(rig.seq.GetHeld(i).note, 40 + i);
  rig.Release(100);
  EXPECT_EQ(rig.seq.GetHeldCount(), 32);
  EXPECT_TRUE(rig.owner.Offs().empty());
  rig.Release(45);
  EXPECT_EQ(rig.seq.GetHeldCount(), 31);
  EXPECT_EQ(rig.seq.GetHeld(5).note, 46);
  EXPECT_EQ(rig.seq.GetHeld(31).note, StepSeqHeldNote::kEmpty);
}

// The same key held on two channels is held twice: each channel's note-off
// lets go of that channel's key, and the pattern goes on until both are up.
TEST(StepHeldKeys, TheSameKeyOnTwoChannelsIsHeldUntilEachChannelLetsGo) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Press(60, 100, 1);
  rig.Press(60, 100, 2);
  ASSERT_EQ(rig.seq.GetHeldCount(), 2);
  rig.Release(60, 2);
  ASSERT_EQ(rig.seq.GetHeldCount(), 1);
  EXPECT_EQ(rig.seq.GetHeld(0).played.channel, 1) << "channel 2's note-off let go of channel 1's key";
  rig.Release(60, 2);
  EXPECT_EQ(rig.seq.GetHeldCount(), 1) << "a second note-off of channel 2 has nothing left to end";
  rig.Run(3 * kStep);
  EXPECT_TRUE(rig.seq.IsRunning());
  rig.Release(60, 1);
  EXPECT_EQ(rig.seq.GetHeldCount(), 0);
  rig.Run(2 * kStep);
  EXPECT_FALSE(rig.seq.IsRunning());
  EXPECT_EQ(rig.owner.OpenNotes(), 0);
}

TEST(StepHeldKeys, ReleasingTheLastKeyStopsAtTheNextStepChange) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.SetPattern({100, 0, 100, 100});
  rig.Press(60);
  rig.Run(1000);
  rig.Release(60);
  // The released key still plays out its step; the rest that follows keeps
  // the pattern alive; the step after it finds no key and stops.
  rig.Run(4 * kStep);
  EXPECT_EQ(rig.StartedKeys(), (std::vector<int32_t>{60}));
  EXPECT_FALSE(rig.seq.IsRunning());
  EXPECT_EQ(rig.seq.GetCurrentNote(), StepSeq_c::kNoNote);
  EXPECT_EQ(rig.owner.OpenNotes(), 0);
  // The next key starts the pattern again at step 1.
  rig.owner.notes.clear();
  rig.Press(62);
  EXPECT_TRUE(rig.seq.IsRunning());
  EXPECT_EQ(rig.seq.GetCurrentStep(), 0);
  rig.Run(1);
  EXPECT_EQ(rig.StartedKeys(), (std::vector<int32_t>{62}));
}

TEST(StepHeldKeys, WithoutTheRestartSwitchThePatternGoesOnFromWhereItStopped) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Set(StepSeq_c::kRestart, 0);
  std::vector<uint8_t> pattern = {10, 20, 30, 40, 50, 60};
  rig.SetPattern(pattern);
  rig.Set(StepSeq_c::kPlayedVeloc, 0);
  rig.Press(60);
  rig.Run(2 * kStep + 1);  // steps 0, 1 and the start of 2
  rig.Release(60);
  rig.Run(kStep);  // stops at the change to step 3
  ASSERT_FALSE(rig.seq.IsRunning());
  EXPECT_EQ(rig.seq.GetCurrentStep(), 3);
  rig.owner.notes.clear();
  rig.Press(62);
  rig.Run(1);
  ASSERT_EQ(rig.owner.Ons().size(), 1u);
  EXPECT_EQ(rig.owner.Ons()[0].velocity, 40);
}

TEST(StepVelocity, StepAndPlayedVelocitiesMixByTheirShare) {
  struct Case {
    int32_t playedShare;
    int32_t held;
    uint8_t step;
    int32_t expected;
  };
  const Case cases[] = {{0, 40, 120, 120}, {50, 40, 120, 80},   {100, 40, 120, 40},
                        {25, 1, 1, 1},     {50, 127, 127, 127}, {100, 127, 1, 127}};
  for (const Case& c : cases) {
    SeqRig rig;
    rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
    rig.Set(StepSeq_c::kPlayedVeloc, c.playedShare);
    rig.SetPattern({c.step, c.step});
    rig.Press(60, c.held);
    rig.Run(1);
    ASSERT_EQ(rig.owner.Ons().size(), 1u);
    const SeqNote n = rig.owner.Ons()[0];
    EXPECT_EQ(n.velocity, c.expected) << c.playedShare << " " << c.held << " " << int(c.step);
    // Step notes are made on channel 0 and remember the key that was played.
    EXPECT_EQ(n.channel, 0);
    EXPECT_EQ(n.playedKey, 60);
  }
}

TEST(StepRestsAndTies, ARestLeavesNoteAndOctaveAsTheyWere) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Set(StepSeq_c::kOctaves, 2);
  rig.SetPattern({100, 0, 100, 100, 0, 100});
  rig.Press(60);
  rig.Press(67);
  rig.Run(12 * kStep);
  EXPECT_EQ(rig.StartedKeys(), (std::vector<int32_t>{60, 67, 72, 79, 60, 67, 72, 79}));
}

TEST(StepValue, FollowsEveryStepButTies) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.SetPattern({100, 0, 128, 50});
  rig.stepValue = -5.0f;
  rig.Press(60);
  const float expected[] = {100.0f / 127.0f, 0.0f, 0.0f, 50.0f / 127.0f, 100.0f / 127.0f};
  for (float e : expected) {
    rig.Run(1);
    EXPECT_FLOAT_EQ(rig.stepValue, e);
    rig.Run(kStep - 1);
  }
}

TEST(StepPassThrough, OffPlaysKeysAtOnceAndRendersWhole) {
  SeqRig rig;
  rig.Press(60, 90, 3);
  ASSERT_EQ(rig.owner.notes.size(), 1u);
  EXPECT_TRUE(rig.owner.notes[0].on);
  EXPECT_EQ(rig.owner.notes[0].key, 60);
  EXPECT_EQ(rig.owner.notes[0].velocity, 90);
  EXPECT_EQ(rig.owner.notes[0].channel, 3);
  rig.seq.Render(10000);
  EXPECT_EQ(rig.owner.rendered, (std::vector<int32_t>{10000}));
  rig.Release(60, 3);
  ASSERT_EQ(rig.owner.notes.size(), 2u);
  EXPECT_FALSE(rig.owner.notes[1].on);
  EXPECT_EQ(rig.owner.notes[1].channel, 3);
  EXPECT_EQ(rig.seq.GetHeldCount(), 0);
}

TEST(StepPassThrough, ModOnlyPlaysKeysAtOnceAndStepsOnlyTheValue) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeModOnly);
  rig.SetPattern({100, 40});
  rig.Press(60, 90, 2);
  rig.Press(64, 90, 2);
  rig.Run(kStep + 1);
  // Only the two keys themselves sound; the steps move the value.
  EXPECT_EQ(rig.StartedKeys(), (std::vector<int32_t>{60, 64}));
  EXPECT_FLOAT_EQ(rig.stepValue, 40.0f / 127.0f);
  EXPECT_TRUE(rig.seq.IsRunning());
  rig.Release(60, 2);
  rig.Release(64, 2);
  EXPECT_EQ(rig.owner.OpenNotes(2), 0);
  rig.Run(2 * kStep);
  EXPECT_FALSE(rig.seq.IsRunning());
}

}  // namespace
}  // namespace seq_test
