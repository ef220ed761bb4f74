// The chord memory: chords made from one key, learnt chords, and releases
// that end exactly what a key produced.
#include <gtest/gtest.h>

#include <vector>

#include "shell/ChordMem.h"

namespace {

// The fixture's ChordMem_c has two parameter sets. StartNote, Set and the reads all name set 1, so
// set 0 keeps its defaults, which LearntChordIsPlayedFromAnyKey checks.
class ChordMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    chord.SetupParameters(nullptr, 2);
    chord.StartNote(1, Note_c(60, 100), false);
    chord.SetSampleRate(48000.0f);
  }
  // A change as the shell's value core makes it.
  void Set(int32_t index, int32_t value) {
    // The value is stored first and Recalculate then gets the changed index, in the same order the
    // shell uses.
    chord.SetInt(1, index, value);
    chord.Recalculate(1, 1, index);
  }
  // The generator is called until it reports no more notes, and it clears start on its first call,
  // which the final EXPECT checks. The cap of 16 stays above the eight-note maximum, so a
  // generator that never stops ends the loop instead of hanging the test.
  std::vector<NoteC_c> Press(int32_t key, int32_t velocity, int32_t channel = 0) {
    std::vector<NoteC_c> out;
    bool start = true;
    NoteC_c n;
    while (chord.NextChordNoteOn(start, NoteC_c(key, velocity, channel), n)) {
      out.push_back(n);
      if (out.size() > 16) break;
    }
    EXPECT_FALSE(start);
    return out;
  }
  // The cap of 130 is above the 128 MIDI keys. start is not checked here, because a release with
  // nothing to end may return before touching it.
  std::vector<NoteC_c> Release(int32_t key, int32_t channel = 0) {
    std::vector<NoteC_c> out;
    bool start = true;
    NoteC_c n;
    while (chord.NextChordNoteOff(start, NoteC_c(key, 0, channel), n)) {
      out.push_back(n);
      if (out.size() > 130) break;
    }
    return out;
  }
  static std::vector<int32_t> Keys(const std::vector<NoteC_c>& notes) {
    std::vector<int32_t> keys;
    for (const NoteC_c& n : notes) keys.push_back(n.key);
    return keys;
  }
  static std::vector<int32_t> Velocities(const std::vector<NoteC_c>& notes) {
    std::vector<int32_t> v;
    for (const NoteC_c& n : notes) v.push_back(n.velocity);
    return v;
  }

  // Built the same way as the bare instance in WithoutParametersNothingIsMade; the fixture adds
  // parameters in SetUp.
  ChordMem_c chord{nullptr};
};

TEST_F(ChordMemory, PlayMakesTheChordOnThePlayedKey) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> params;
    int32_t key;
    int32_t velocity;
    std::vector<int32_t> keys;
    std::vector<int32_t> velocities;
  };
  // Index 4+2i holds note i's key and 5+2i its velocity. The default keys 60, 64 and 67 make 62
  // give 62, 66 and 69. A key beyond 0..127 moves an octave: 125+(67-60)=132 folds to 120, and
  // 5+(60-72)=-7 rises to 5. Velocities are limited to 1..127.
  const Case cases[] = {
      {"Defaults", {{ChordMem_c::kPolyphony, 3}}, 62, 90, {62, 66, 69}, {90, 90, 90}},
      {"FoldsDownAnOctave", {{ChordMem_c::kPolyphony, 2}, {6, 67}}, 125, 100, {125, 120}, {100, 100}},
      {"FoldsUpAnOctave", {{ChordMem_c::kPolyphony, 2}, {4, 72}, {6, 60}}, 5, 100, {5, 5}, {100, 100}},
      {"VelocityFloor", {{ChordMem_c::kPolyphony, 2}, {7, 20}}, 60, 10, {60, 64}, {10, 1}},
      {"VelocityCeiling", {{ChordMem_c::kPolyphony, 2}, {7, 127}}, 60, 120, {60, 64}, {120, 127}},
      {"NoPolyphonyIsOneNote", {{ChordMem_c::kPolyphony, 0}}, 50, 80, {50}, {80}},
      {"EightNotes",
       {{ChordMem_c::kPolyphony, 8}, {10, 70}, {12, 72}, {14, 74}, {16, 76}, {18, 77}},
       48,
       100,
       {48, 52, 55, 58, 60, 62, 64, 65},
       {100, 100, 100, 100, 100, 100, 100, 100}},
  };
  // Each case gets a fresh instance so no earlier case's settings leak in. All values are set
  // before one whole-set Recalculate, and every output note must keep input channel 4.
  for (const Case& c : cases) {
    ChordMem_c fresh(nullptr);
    fresh.SetupParameters(nullptr, 1);
    fresh.StartNote(0, Note_c(60, 100), false);
    fresh.SetSampleRate(48000.0f);
    fresh.SetInt(0, ChordMem_c::kOpMode, ChordMem_c::kModePlay);
    for (const auto& [index, value] : c.params) fresh.SetInt(0, index, value);
    fresh.Recalculate(1, 0, -1);
    std::vector<NoteC_c> out;
    bool start = true;
    NoteC_c n;
    while (fresh.NextChordNoteOn(start, NoteC_c(c.key, c.velocity, 4), n) && out.size() < 16) out.push_back(n);
    EXPECT_EQ(Keys(out), c.keys) << c.name;
    EXPECT_EQ(Velocities(out), c.velocities) << c.name;
    for (const NoteC_c& note : out) EXPECT_EQ(note.channel, 4) << c.name;
  }
}

// In Off and in Learn, a press comes out as exactly one note with the key, velocity and channel
// unchanged.
TEST_F(ChordMemory, OffAndLearnPassTheKeyThrough) {
  for (int32_t mode : {ChordMem_c::kModeOff, ChordMem_c::kModeLearn}) {
    Set(ChordMem_c::kOpMode, mode);
    const std::vector<NoteC_c> out = Press(71, 127, 9);
    ASSERT_EQ(out.size(), 1u) << mode;
    EXPECT_EQ(out[0].key, 71);
    EXPECT_EQ(out[0].velocity, 127);
    EXPECT_EQ(out[0].channel, 9);
  }
}

// The release uses what the press produced, not the current settings: here polyphony 1 and mode
// Off would give only 62. Releasing does not forget the chord, since a second release repeats it,
// while an unplayed key or an out-of-range key yields nothing.
TEST_F(ChordMemory, AReleaseEndsWhatTheKeyProducedWhateverChangedSince) {
  Set(ChordMem_c::kOpMode, ChordMem_c::kModePlay);
  Set(ChordMem_c::kPolyphony, 3);
  Press(62, 90, 5);
  // The chord and the mode change while the key is down.
  Set(ChordMem_c::kPolyphony, 1);
  Set(ChordMem_c::kOpMode, ChordMem_c::kModeOff);
  const std::vector<NoteC_c> offs = Release(62, 5);
  EXPECT_EQ(Keys(offs), (std::vector<int32_t>{62, 66, 69}));
  for (const NoteC_c& n : offs) {
    EXPECT_EQ(n.velocity, 0);
    EXPECT_EQ(n.channel, 5);
  }
  // A second release repeats them; a key never played ends nothing.
  EXPECT_EQ(Keys(Release(62, 5)), (std::vector<int32_t>{62, 66, 69}));
  EXPECT_TRUE(Release(63, 5).empty());
  EXPECT_TRUE(Release(-5, 5).empty());
}

// The same key held on several channels is several played notes: each
// channel's release ends what that channel's press made, on that channel,
// and nothing of the others, in any mode and whichever channel came last.
TEST_F(ChordMemory, EachChannelsReleaseEndsItsOwnPress) {
  // Presses on channels 0, 9 and 15 are released in another order (9, 0, 15), and each release
  // must give back its own chord on its own channel.
  for (int32_t mode : {ChordMem_c::kModeOff, ChordMem_c::kModePlay}) {
    Set(ChordMem_c::kOpMode, mode);
    Set(ChordMem_c::kPolyphony, 3);
    const std::vector<int32_t> made = mode == ChordMem_c::kModePlay ? std::vector<int32_t>{60, 64, 67}
                                                                    : std::vector<int32_t>{60};
    for (int32_t channel : {0, 9, 15}) EXPECT_EQ(Keys(Press(60, 100, channel)), made) << mode;
    for (int32_t channel : {9, 0, 15}) {
      const std::vector<NoteC_c> offs = Release(60, channel);
      EXPECT_EQ(Keys(offs), made) << "mode " << mode << " channel " << channel;
      for (const NoteC_c& n : offs) EXPECT_EQ(n.channel, channel) << "mode " << mode;
    }
    // A channel that never pressed the key has nothing to end.
    EXPECT_TRUE(Release(60, 3).empty()) << mode;
  }
}

// Key 67 belongs to both chords (60+7 and 67+0), and each release still ends the full list of its
// own press.
TEST_F(ChordMemory, ChordsSharingANoteEachEndIt) {
  Set(ChordMem_c::kOpMode, ChordMem_c::kModePlay);
  Set(ChordMem_c::kPolyphony, 2);
  Set(6, 67);  // a fifth
  EXPECT_EQ(Keys(Press(60, 100)), (std::vector<int32_t>{60, 67}));
  EXPECT_EQ(Keys(Press(67, 100)), (std::vector<int32_t>{67, 74}));
  EXPECT_EQ(Keys(Release(60)), (std::vector<int32_t>{60, 67}));
  EXPECT_EQ(Keys(Release(67)), (std::vector<int32_t>{67, 74}));
}

// Entering Learn resets polyphony to 0. Each LearnNote appends a key and velocity pair and adds
// one to polyphony. Playing then moves by the difference from the first learnt note: from 60, keys
// 64, 67, 71 give 60, 63, 67, and velocities 80, 90, 100 at 50 give 50, 60, 70.
TEST_F(ChordMemory, LearntChordIsPlayedFromAnyKey) {
  Set(ChordMem_c::kOpMode, ChordMem_c::kModeLearn);
  EXPECT_EQ(chord.GetInt(1, ChordMem_c::kPolyphony), 0);
  chord.LearnNote(NoteC_c(64, 80, 0));
  chord.LearnNote(NoteC_c(67, 90, 0));
  chord.LearnNote(NoteC_c(71, 100, 0));
  EXPECT_EQ(chord.GetInt(1, ChordMem_c::kPolyphony), 3);
  const int32_t learnt[] = {64, 80, 67, 90, 71, 100};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(chord.GetInt(1, 4 + i), learnt[i]) << i;
  // The other set is untouched.
  EXPECT_EQ(chord.GetInt(0, ChordMem_c::kPolyphony), 1);

  Set(ChordMem_c::kOpMode, ChordMem_c::kModePlay);
  const std::vector<NoteC_c> out = Press(60, 50);
  EXPECT_EQ(Keys(out), (std::vector<int32_t>{60, 63, 67}));
  EXPECT_EQ(Velocities(out), (std::vector<int32_t>{50, 60, 70}));
  EXPECT_EQ(Keys(Release(60)), (std::vector<int32_t>{60, 63, 67}));
}

// Slot 7 holding 57 shows that the first eight notes (50 to 57) are kept and the later two are
// dropped.
TEST_F(ChordMemory, LearningKeepsEightNotesAndRestartsEmpty) {
  Set(ChordMem_c::kOpMode, ChordMem_c::kModeLearn);
  for (int32_t k = 0; k < 10; ++k) chord.LearnNote(NoteC_c(50 + k, 60 + k, 0));
  EXPECT_EQ(chord.GetInt(1, ChordMem_c::kPolyphony), 8);
  EXPECT_EQ(chord.GetInt(1, 4 + 2 * 7), 57);
  // Staying in Learn keeps the chord; entering it again starts a new one.
  Set(ChordMem_c::kOpMode, ChordMem_c::kModeLearn);
  EXPECT_EQ(chord.GetInt(1, ChordMem_c::kPolyphony), 8);
  Set(ChordMem_c::kOpMode, ChordMem_c::kModePlay);
  Set(ChordMem_c::kOpMode, ChordMem_c::kModeLearn);
  EXPECT_EQ(chord.GetInt(1, ChordMem_c::kPolyphony), 0);
}

TEST_F(ChordMemory, SwitchAndModeFollowEachOther) {
  struct Step {
    int32_t index;
    int32_t value;
    bool on;
    int32_t mode;
  };
  // Switching on gives Play, not Learn. Mode values 0, 1 and 2 read back as Off, Learn and Play,
  // and the switch follows, on except in Off.
  const Step steps[] = {
      {ChordMem_c::kOnOff, 1, true, ChordMem_c::kModePlay},   {ChordMem_c::kOpMode, 0, false, ChordMem_c::kModeOff},
      {ChordMem_c::kOpMode, 1, true, ChordMem_c::kModeLearn}, {ChordMem_c::kOnOff, 0, false, ChordMem_c::kModeOff},
      {ChordMem_c::kOpMode, 2, true, ChordMem_c::kModePlay},
  };
  for (const Step& s : steps) {
    chord.SetInt(1, s.index, s.value);
    EXPECT_EQ(chord.GetBool(1, ChordMem_c::kOnOff), s.on) << s.index << "=" << s.value;
    EXPECT_EQ(chord.GetInt(1, ChordMem_c::kOpMode), s.mode) << s.index << "=" << s.value;
  }
  // A whole set arriving in Learn (a program stored while learning) comes back off.
  chord.GetParaSet()->SetInt(1, ChordMem_c::kOpMode, ChordMem_c::kModeLearn);
  chord.ParameterChanged(1, -1);
  EXPECT_FALSE(chord.GetBool(1, ChordMem_c::kOnOff));
  EXPECT_EQ(chord.GetInt(1, ChordMem_c::kOpMode), ChordMem_c::kModeOff);
}

// Without SetupParameters no note is made and n keeps its -7 sentinel values. LearnNote still
// runs, and the type id is still given.
TEST_F(ChordMemory, WithoutParametersNothingIsMade) {
  ChordMem_c bare(nullptr);
  bool start = true;
  NoteC_c n(-7, -7, -7);
  EXPECT_FALSE(bare.NextChordNoteOn(start, NoteC_c(60, 100, 0), n));
  EXPECT_EQ(n.key, -7);
  bare.LearnNote(NoteC_c(60, 100, 0));
  EXPECT_EQ(bare.GetTypeId(), ParaSet_c::MakeTypeId("CMM1"));
}

}  // namespace
