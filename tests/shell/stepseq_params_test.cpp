// The arpeggiator's parameters and their effects: the parameter set, the
// resolution list, the pattern text with its live header, the module-file
// menu, the stops a mode change asks for, and what keeps notes from sticking
// when the pattern, the octaves or the length change while notes sound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/shell/stepseq_fakes.h"

namespace seq_test {
namespace stepseq_params_test {
namespace {

// At 120 BPM a quarter note lasts half a second, 24000 frames at 48 kHz, so a sixteenth is 24000 /
// 4 = 6000 frames.
constexpr int32_t kStep = 6000;  // 1/16 at 120 BPM and 48 kHz

// Checks every parameter's name, range and default, and that a freshly built rig still holds each
// default, before any Set. It then checks how the step count given at construction bounds the
// Length parameter.
TEST(StepParameters, SetMatchesTheDefinedRangesAndDefaults) {
  SeqRig rig;
  struct Row {
    int32_t index;
    const char* name;
    int32_t min;
    int32_t max;
    int32_t def;
  };
  const Row rows[] = {
      {StepSeq_c::kVersion, "Version", 200, 9900, 200},
      {StepSeq_c::kOnOff, "On/Off", 0, 1, 1},
      {StepSeq_c::kOpMode, "Op.Mode", 0, 10, 0},
      {StepSeq_c::kResolution, "Resolution", 1, 18, 13},
      {StepSeq_c::kLength, "Length", 2, 32, 16},
      {StepSeq_c::kOctaves, "Octaves", 1, 4, 1},
      {StepSeq_c::kSwing, "Swing", 0, 100, 0},
      {StepSeq_c::kPlayedVeloc, "Played Veloc", 0, 100, 50},
      {StepSeq_c::kFixNote, "FixNote", 0, 127, 60},
      {StepSeq_c::kFixVelo, "FixVelo", 0, 127, 100},
      {StepSeq_c::kNoteLength, "Note Length", 0, 100, 50},
      {StepSeq_c::kFileIO, "File IO", 0, 4, 0},
      {StepSeq_c::kRestart, "On/Off", 0, 1, 1},
  };
  // The set holds exactly kCount parameters, and the type id is whatever MakeTypeId builds from
  // the four-character tag.
  EXPECT_EQ(rig.seq.GetParaSet()->GetCount(), StepSeq_c::kCount);
  EXPECT_EQ(rig.seq.GetTypeId(), ParaSet_c::MakeTypeId("SEQ1"));
  for (const Row& r : rows) {
    const Parameter_c* p = rig.seq.GetParameter(0, r.index);
    ASSERT_NE(p, nullptr) << r.name;
    // The zeroed buffer keeps the name terminated even if GetName writes fewer than 32 characters.
    char name[32] = {};
    p->GetName(name, sizeof name);
    EXPECT_STREQ(name, r.name);
    EXPECT_EQ(p->GetMin(), r.min) << r.name;
    EXPECT_EQ(p->GetMax(), r.max) << r.name;
    EXPECT_EQ(p->GetDefault(), r.def) << r.name;
    // GetInt equal to GetDefault means construction stored each default as the live value.
    EXPECT_EQ(p->GetInt(), r.def) << r.name;
  }
  // A sequencer built for 8 steps offers at most 8.
  RecordingOwner owner;
  // Built for 8 steps and set up with one parameter set, the Length parameter's maximum drops from
  // 32 to 8.
  StepSeq_c small(&owner, 8);
  small.SetupParameters(nullptr, 1);
  EXPECT_EQ(small.GetParameter(0, StepSeq_c::kLength)->GetMax(), 8);
  // Asking for 0 steps still yields 2, the same as Length's minimum; this holds without
  // SetupParameters.
  StepSeq_c tiny(&owner, 0);
  EXPECT_EQ(tiny.GetMaxSteps(), 2);
}

// Writes a value through SetInt in set 0 and reads back the text GetDisplay shows for it.
TEST(StepParameters, ListEntriesReadAsShown) {
  SeqRig rig;
  struct Row {
    int32_t index;
    int32_t value;
    const char* shown;
  };
  // Resolution entries shown as "1/16*" and "1/16" sit at 12 and 13, next to each other in the
  // list; 13 is also Resolution's default.
  const Row rows[] = {{StepSeq_c::kOpMode, 0, "Off"},        {StepSeq_c::kOpMode, 1, "Mod-Only"},
                      {StepSeq_c::kOpMode, 5, "Up/Down+"},   {StepSeq_c::kOpMode, 10, "AsPlayed"},
                      {StepSeq_c::kResolution, 1, "1/1"},    {StepSeq_c::kResolution, 2, "1/1T"},
                      {StepSeq_c::kResolution, 12, "1/16*"}, {StepSeq_c::kResolution, 13, "1/16"},
                      {StepSeq_c::kResolution, 18, "1/64"},  {StepSeq_c::kFileIO, 3, "Paste"}};
  for (const Row& r : rows) {
    rig.seq.SetInt(0, r.index, r.value);
    char text[64] = {};
    rig.seq.GetDisplay(0, r.index, text, sizeof text);
    // The code trims spaces from both ends, so any padding GetDisplay adds does not affect the
    // comparison.
    std::string shown(text);
    while (!shown.empty() && shown.front() == ' ') shown.erase(shown.begin());
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, r.shown) << r.index << " " << r.value;
  }
}

// The list runs 1/1 and 1/1T, then three entries per division from 1/2 down to 1/32, then 1/64.
// Within each group of three the starred entry lasts one and a half plain steps, for example 9000
// = 1.5 × 6000. Each triplet uses beats cut to four decimals: 1/1T is 2.6666 × 24000 = 63998.4,
// truncated to 63998.
TEST(StepParameters, ResolutionGivesTheStepLength) {
  // Beats per step from the resolution list; triplets are truncated decimals.
  // A quarter note is 24000 frames at 120 BPM and 48 kHz.
  const int32_t expected[18] = {96000, 63998, 72000, 48000, 31999, 36000, 24000, 15998, 18000,
                                12000, 7999,  9000,  6000,  3998,  4500,  3000,  1999,  1500};
  for (int32_t v = 1; v <= 18; ++v) {
    SeqRig rig;
    rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
    rig.Set(StepSeq_c::kResolution, v);
    rig.Press(60);
    rig.Run(1);
    // Sounding frames plus gap frames make up one whole step, so their sum is compared with the
    // table.
    EXPECT_EQ(rig.seq.GetSoundingFrames() + rig.seq.GetGapFrames(), expected[v - 1]) << "resolution " << v;
  }
}

// Pairs SetText with Recalculate(1, 0, kStepData) for each edit. Velocity 0 is a rest and 128 a
// tie, and indices reach 127, so the text holds 128 steps.
TEST(StepPattern, OnlyAWholePatternTextChangesTheSteps) {
  SeqRig rig;
  StepSeqPatternText text;
  text.SetStep(0, StepSeqStep{48, 0});
  text.SetStep(5, StepSeqStep{72, 128});
  text.SetStep(127, StepSeqStep{0, 1});
  rig.seq.SetText(0, StepSeq_c::kStepData, text.GetText());
  rig.seq.Recalculate(1, 0, StepSeq_c::kStepData);
  EXPECT_EQ(rig.seq.GetStepVelocity(0), 0);
  EXPECT_EQ(rig.seq.GetStepNote(0), 48);
  EXPECT_EQ(rig.seq.GetStepVelocity(5), 128);
  EXPECT_EQ(rig.seq.GetStepNote(5), 72);
  EXPECT_EQ(rig.seq.GetStepVelocity(127), 1);
  EXPECT_EQ(rig.seq.GetStepNote(127), 0);

  // One character short or long: nothing changes.
  std::string whole = StepSeqPatternText::DefaultText();
  // The default text is 258 characters, since the one-short case takes 257 of it. Texts of 257 and
  // 259 characters, and the empty text, all leave the earlier steps as they were.
  for (const std::string& bad : {whole.substr(0, 257), whole + "e", std::string()}) {
    rig.seq.SetText(0, StepSeq_c::kStepData, bad.c_str());
    rig.seq.Recalculate(1, 0, StepSeq_c::kStepData);
    EXPECT_EQ(rig.seq.GetStepVelocity(0), 0) << bad.size();
    EXPECT_EQ(rig.seq.GetStepVelocity(5), 128) << bad.size();
  }

  // Bytes beyond a step's range read as the nearest value: a velocity above
  // a tie is a tie, a note above 127 is 127.
  std::string damaged = whole;
  // A two-character header comes first, then two bytes per step, so step 3 starts at index 2 + 2 ×
  // 3 = 8. Both bytes are set far out of range, so both clamp whichever order they come in.
  damaged[2 + 2 * 3] = static_cast<char>(220);
  damaged[3 + 2 * 3] = static_cast<char>(250);
  rig.seq.SetText(0, StepSeq_c::kStepData, damaged.c_str());
  rig.seq.Recalculate(1, 0, StepSeq_c::kStepData);
  EXPECT_EQ(rig.seq.GetStepNote(3), 127);
  EXPECT_EQ(rig.seq.GetStepVelocity(3), 128);
  // Step 0 reads 100, the default text's value. This shows the damaged text was taken whole and
  // replaced the earlier edit of step 0.
  EXPECT_EQ(rig.seq.GetStepVelocity(0), 100);
}

// With Length 12, 3 steps and 1 frame land just inside step 3. At least four display refreshes are
// expected, one for each of steps 0 to 3.
TEST(StepPattern, TheHeaderShowsTheLiveStepAndLength) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Set(StepSeq_c::kLength, 12);
  rig.Press(60);
  rig.Run(3 * kStep + 1);
  EXPECT_EQ(rig.seq.GetCurrentStep(), 3);
  EXPECT_GE(rig.seqShell.displayUpdates, 4);

  std::string viaString;
  rig.seq.GetTextString(0, StepSeq_c::kStepData, viaString);
  // The header in the returned text must reflect the running step and length, not the values
  // stored at setup.
  ASSERT_EQ(viaString.size(), static_cast<size_t>(StepSeqPatternText::kTextLength));
  StepSeqPatternText read;
  ASSERT_TRUE(read.Assign(viaString.c_str()));
  EXPECT_EQ(read.GetCurrentStep(), 3);
  EXPECT_EQ(read.GetLength(), 12);
  // The 300-byte buffer holds the full text plus its terminator, so GetText and GetTextString must
  // return the same characters.
  char viaBuffer[300] = {};
  rig.seq.GetText(0, StepSeq_c::kStepData, viaBuffer, sizeof viaBuffer);
  EXPECT_EQ(std::string(viaBuffer), viaString);

  // A chunk carries the header too: it is written into the stored text first.
  std::vector<uint8_t> block(static_cast<size_t>(rig.seq.GetChunkSize(0)), 0xEE);
  ASSERT_GT(rig.seq.WriteChunk(block.data(), static_cast<int32_t>(block.size()), 0), 0);
  StepSeqPatternText stored;
  ASSERT_TRUE(stored.Assign(rig.seq.GetParameter(0, StepSeq_c::kStepData)->GetTextPointer()));
  EXPECT_EQ(stored.GetCurrentStep(), 3);
  EXPECT_EQ(stored.GetLength(), 12);
}

// Each menu value, including 0 after 1, produces one recorded command naming this module, set 0
// and the chosen value, so five choices give exactly five records.
TEST(StepFileMenu, AChosenEntryRunsThatModuleFileCommand) {
  SeqRig rig;
  for (int32_t command : {1, 0, 2, 3, 4}) {
    rig.seq.SetInt(0, StepSeq_c::kFileIO, command);
    ASSERT_FALSE(rig.seqShell.fileCommands.empty());
    const FileCommand& c = rig.seqShell.fileCommands.back();
    EXPECT_EQ(c.part, &rig.seq);
    EXPECT_EQ(c.set, 0);
    EXPECT_EQ(c.command, command);
    EXPECT_EQ(c.name, "Arpeggiator");
  }
  EXPECT_EQ(rig.seqShell.fileCommands.size(), 5u);
  // Other parameters run none.
  rig.seq.SetInt(0, StepSeq_c::kSwing, 10);
  EXPECT_EQ(rig.seqShell.fileCommands.size(), 5u);

  // Nor does a module that is not ready yet (no rate).
  RecordingOwner owner;
  FakeSeqShell shell;
  StepSeq_c fresh(&owner, 32);
  fresh.SetupParameters(nullptr, 1);
  fresh.SetSynth(shell.Links());
  // A built, linked module that has even taken a note still issues no file command while it has no
  // rate.
  fresh.StartNote(0, Note_c(60, 100), false);
  fresh.SetInt(0, StepSeq_c::kFileIO, 1);
  EXPECT_TRUE(shell.fileCommands.empty());
}

// --- Mode changes ------------------------------------------------------------------------

struct ModeChangeCase {
  // The name becomes the test's suffix, so it must be a valid identifier.
  const char* name;
  int32_t from;
  int32_t to;
  bool running;  // the pattern runs when the mode changes
  bool onARest;  // its current step is a rest
  bool stops;    // the instrument's notes end and the pattern stops
};

// The pattern's step 1 is a rest. In these cases a stop is expected when a sounding step changes
// to Off, Mod-Only or Chord, when Off changes to Up, and when Mod-Only changes to Random. It is
// not expected on a rest, when already stopped, for Chord to Up, for Up to Down, or for Mod-Only
// to Off.
const ModeChangeCase kModeChangeCases[] = {
    {"UpToOffRunning", StepSeq_c::kModeUp, StepSeq_c::kModeOff, true, false, true},
    {"UpToOffOnARest", StepSeq_c::kModeUp, StepSeq_c::kModeOff, true, true, false},
    {"UpToOffStopped", StepSeq_c::kModeUp, StepSeq_c::kModeOff, false, false, false},
    {"UpToModOnlyRunning", StepSeq_c::kModeUp, StepSeq_c::kModeModOnly, true, false, true},
    {"UpToChordRunning", StepSeq_c::kModeUp, StepSeq_c::kModeChord, true, false, true},
    {"UpToChordOnARest", StepSeq_c::kModeUp, StepSeq_c::kModeChord, true, true, false},
    {"ChordToUpRunning", StepSeq_c::kModeChord, StepSeq_c::kModeUp, true, false, false},
    {"UpToDownRunning", StepSeq_c::kModeUp, StepSeq_c::kModeDown, true, false, false},
    {"OffToUp", StepSeq_c::kModeOff, StepSeq_c::kModeUp, false, false, true},
    {"ModOnlyToRandom", StepSeq_c::kModeModOnly, StepSeq_c::kModeRandom, true, false, true},
    {"ModOnlyToOff", StepSeq_c::kModeModOnly, StepSeq_c::kModeOff, true, false, false},
};

class ModeChange : public ::testing::TestWithParam<ModeChangeCase> {};

TEST_P(ModeChange, StopsOnlyWhereTheChangeAsksAndOnlyOnTheAudioSide) {
  const ModeChangeCase& c = GetParam();
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, c.from);
  rig.SetPattern({100, 0});
  // One rendered frame serves any request left by setting the first mode, so the counter cleared
  // next starts from zero.
  rig.Run(1);  // whatever the first mode asked for is done
  rig.shell.releaseAll = 0;
  if (c.running) {
    rig.Press(60);
    rig.Press(64);
    // Runs to 100 frames into step 0 while it sounds, or to 100 frames into the rest at step 1.
    rig.Run(c.onARest ? kStep + 100 : 100);
    // Off passes keys straight through, so the pattern need not run there.
    ASSERT_TRUE(rig.seq.IsRunning() || c.from == StepSeq_c::kModeOff);
  }
  const size_t notesBefore = rig.owner.notes.size();
  const int32_t soundingBefore = rig.seq.GetSoundingCount();

  // Counts are taken just before the change, so any difference can only come from the mode change.
  rig.Set(StepSeq_c::kOpMode, c.to);
  // The parameter side only leaves a request: nothing has ended yet.
  EXPECT_EQ(rig.owner.notes.size(), notesBefore);
  EXPECT_EQ(rig.seq.GetSoundingCount(), soundingBefore);
  EXPECT_EQ(rig.shell.releaseAll, 0);

  // One rendered frame is enough to serve the request on the audio side.
  rig.seq.Render(1);
  EXPECT_EQ(rig.shell.releaseAll, c.stops ? 1 : 0);
  if (c.stops) {
    EXPECT_FALSE(rig.seq.IsRunning());
    EXPECT_EQ(rig.seq.GetHeldCount(), 0);
    EXPECT_EQ(rig.seq.GetCurrentStep(), 0);
    EXPECT_EQ(rig.owner.OpenNotes(), 0);
  } else if (c.running && c.from != StepSeq_c::kModeOff && c.from != StepSeq_c::kModeModOnly) {
    EXPECT_EQ(rig.seq.GetHeldCount(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Arpeggiator, ModeChange, ::testing::ValuesIn(kModeChangeCases),
                         [](const ::testing::TestParamInfo<ModeChangeCase>& info) { return info.param.name; });

// Reset only leaves a request: the sounding note stays open until the next Render.
TEST(StepStop, ResetAndStopRequestsActOnTheNextRenderOrNote) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Press(60);
  rig.Run(kStep + 100);
  ASSERT_EQ(rig.seq.GetCurrentStep(), 1);
  rig.seq.Reset();
  EXPECT_EQ(rig.owner.OpenNotes(), 1);
  rig.seq.Render(1);
  EXPECT_EQ(rig.owner.OpenNotes(), 0);
  EXPECT_FALSE(rig.seq.IsRunning());
  EXPECT_EQ(rig.seq.GetCurrentStep(), 0);

  // A request is also served by the next key, which then starts afresh.
  rig.Press(60);
  rig.Run(kStep + 100);
  rig.seq.RequestStop();
  // The pending stop is served before the new key joins, so key 60 is dropped, 64 is the only held
  // key, and the pattern restarts at step 0.
  rig.Press(64);
  EXPECT_EQ(rig.owner.OpenNotes(), 0);
  EXPECT_EQ(rig.seq.GetHeldCount(), 1);
  EXPECT_EQ(rig.seq.GetCurrentStep(), 0);
  EXPECT_TRUE(rig.seq.IsRunning());
}

// ClearHeldNotes ends every note and stops the pattern either way. Only with the Restart switch on
// does it also rewind to step 0; otherwise it stays at step 2.
TEST(StepStop, AllNotesOffKeepsTheStepWithoutTheRestartSwitch) {
  for (bool restart : {true, false}) {
    SeqRig rig;
    rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
    rig.Set(StepSeq_c::kRestart, restart ? 1 : 0);
    rig.Press(60);
    rig.Run(2 * kStep + 100);
    rig.seq.ClearHeldNotes();
    EXPECT_EQ(rig.owner.OpenNotes(), 0);
    EXPECT_EQ(rig.seq.GetHeldCount(), 0);
    EXPECT_FALSE(rig.seq.IsRunning());
    EXPECT_EQ(rig.seq.GetCurrentStep(), restart ? 0 : 2);
  }
}

// --- Edits while notes sound ---------------------------------------------------------------

TEST(StepEdits, FewerOctavesWhileANoteSoundsEndTheNoteThatStarted) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Set(StepSeq_c::kOctaves, 3);
  rig.Press(60);
  rig.Run(2 * kStep + 100);  // the third step sounds 84
  ASSERT_EQ(rig.StartedKeys().back(), 84);
  // Drops the range to one octave while 84, now outside it, is sounding.
  rig.Set(StepSeq_c::kOctaves, 1);
  rig.Run(4 * kStep);
  ASSERT_FALSE(rig.owner.Offs().empty());
  // The third stop ends 84, after the stops of 60 and 72, even though the new range no longer
  // contains it.
  EXPECT_EQ(rig.owner.Offs()[2].key, 84);
  EXPECT_EQ(rig.owner.strayStops, 0);
  EXPECT_LE(rig.owner.OpenNotes(), 1);
  // Later steps stay inside the one octave left.
  const std::vector<int32_t> keys = rig.StartedKeys();
  // The fourth and every later started note stay at 60, the only octave left.
  for (size_t i = 3; i < keys.size(); ++i) EXPECT_EQ(keys[i], 60);
  // Stop(true) must end whatever is still open, leaving no note behind.
  rig.seq.Stop(true);
  EXPECT_EQ(rig.owner.OpenNotes(), 0);
}

TEST(StepEdits, AStepThatIsNoLongerATieEndsWhatTheTieHeld) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.SetPattern({100, 128, 100, 100});
  rig.Press(60);
  rig.Press(64);
  // With the default 50 percent note length a step sounds 3000 of its 6000 frames. Key 60 is still
  // open at frame 4000 only because step 1 is a tie.
  rig.Run(4000);  // step 0 kept its note for the tie that follows
  ASSERT_EQ(rig.owner.OpenNotes(), 1);
  rig.SetPattern({100, 100, 100, 100});
  // Runs to frame 6001, just past the start of step 1, which is now a plain step.
  rig.Run(2000 + 1);
  // The old note ends on the frame the new one starts: never two at once.
  const std::vector<SeqNote>& n = rig.owner.notes;
  ASSERT_GE(n.size(), 3u);
  EXPECT_FALSE(n[1].on);
  EXPECT_EQ(n[1].key, 60);
  // The off of 60 falls on frame 6000, the same frame the tie would have continued.
  EXPECT_EQ(n[1].frame, kStep);
  EXPECT_TRUE(n[2].on);
  EXPECT_EQ(n[2].key, 64);
  EXPECT_EQ(rig.owner.OpenNotes(), 1);
}

TEST(StepEdits, ChordStepsEditedIntoTiesAndBackStayWithinTheList) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeChord);
  for (int32_t k = 0; k < 32; ++k) rig.Press(40 + k);
  for (int32_t round = 0; round < 6; ++round) {
    // Next step a tie while this one ends, then no tie when the next starts.
    rig.SetPattern({100, 128});
    rig.Run(kStep - 100);
    rig.SetPattern({100, 100});
    rig.Run(200);
    // Thirty-two keys are held, so no more than 32 notes may be open at once, and the sounding
    // list must stay within kMaxSounding.
    EXPECT_LE(rig.seq.GetSoundingCount(), StepSeq_c::kMaxSounding);
    EXPECT_LE(rig.owner.OpenNotes(), 32);
    rig.Run(kStep - 100);
  }
  rig.seq.Stop(true);
  EXPECT_EQ(rig.owner.OpenNotes(), 0);
  EXPECT_EQ(rig.owner.strayStops, 0);
}

TEST(StepEdits, AShorterPatternMovesAStepBeyondItBackToTheStart) {
  SeqRig rig;
  rig.Set(StepSeq_c::kOpMode, StepSeq_c::kModeUp);
  rig.Set(StepSeq_c::kLength, 8);
  rig.Press(60);
  rig.Run(5 * kStep + 100);
  ASSERT_EQ(rig.seq.GetCurrentStep(), 5);
  // Step 5 lies beyond the new length of 4.
  rig.Set(StepSeq_c::kLength, 4);
  rig.seq.Render(1);
  // After one rendered frame both the running step and the shown step are back at 0.
  EXPECT_EQ(rig.seq.GetCurrentStep(), 0);
  EXPECT_EQ(rig.seq.GetShownStep(), 0);
  rig.Run(8 * kStep);
  EXPECT_LE(rig.owner.OpenNotes(), 1);
  EXPECT_EQ(rig.owner.strayStops, 0);
  // Eight more steps show the pattern stays inside steps 0 to 3 without leaving notes open or
  // stopping any note twice.
  EXPECT_LT(rig.seq.GetCurrentStep(), 4);
}

}  // namespace
}  // namespace stepseq_params_test
}  // namespace seq_test
