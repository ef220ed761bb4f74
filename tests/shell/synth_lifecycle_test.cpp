// The host's call sequence in every order a host may use it: resume before
// open, double open, close and reopen, rates that are not valid, and the
// prefill that every block writes before anything else.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shell/AudioGate.h"
#include "shell/EditorLink.h"
#include "shell/EditorNotices.h"
#include "shell/NoteFreqTable.h"
#include "shell/SharedTables.h"
#include "shell/SignalGraph.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/shell/synth_support.h"

namespace synth_test {
namespace {

using SynthLifecycleTest = SynthFixture;

// Resume on a synth that was never opened opens it first, at the default rate, and asks the host
// for MIDI at least once.
TEST_F(SynthLifecycleTest, ResumeBeforeOpenOpensAndRunsAt44100) {
  auto synth = Make();
  EXPECT_FALSE(synth->Parts().Life().IsOpened());
  synth->resume();
  EXPECT_TRUE(synth->Parts().Life().IsOpened());
  EXPECT_TRUE(synth->Parts().Life().IsActive());
  EXPECT_FLOAT_EQ(synth->Parts().Life().Rate(), 44100.0f);
  EXPECT_TRUE(synth->Parts().Gate().CanProcess());
  EXPECT_GE(host_.wantMidiCalls.load(), 1);
}

// A second open is ignored: the row count and the 48000 rate set after the first open both stay.
TEST_F(SynthLifecycleTest, SecondOpenKeepsTheStateOfTheFirst) {
  auto synth = Make();
  synth->open();
  synth->setSampleRate(48000.0f);
  const int32_t rows = synth->Parts().Graph().Table().GetRowCount();
  EXPECT_EQ(rows, 2);  // the two settings rows
  synth->open();
  EXPECT_EQ(synth->Parts().Graph().Table().GetRowCount(), rows);
  EXPECT_FLOAT_EQ(synth->Parts().Life().Rate(), 48000.0f);
}

// After close, the gate is shut and the table has no rows; open builds the two settings rows
// again, and only resume opens the gate.
TEST_F(SynthLifecycleTest, CloseAndReopenAllocatesAgain) {
  auto synth = Make();
  synth->close();  // on a plug-in that was never opened: nothing
  EXPECT_FALSE(synth->Parts().Life().IsOpened());
  synth->open();
  ASSERT_TRUE(synth->Parts().Life().IsOpened());
  synth->close();
  EXPECT_FALSE(synth->Parts().Life().IsOpened());
  EXPECT_FALSE(synth->Parts().Gate().CanProcess());
  EXPECT_EQ(synth->Parts().Graph().Table().GetRowCount(), 0);
  synth->open();
  EXPECT_TRUE(synth->Parts().Life().IsOpened());
  EXPECT_EQ(synth->Parts().Graph().Table().GetRowCount(), 2);
  synth->resume();
  EXPECT_TRUE(synth->Parts().Gate().CanProcess());
}

// The startup bank loads on the first resume only: a second resume does not load it again, and a
// synth given a chunk before its first resume does not load it at all.
TEST_F(SynthLifecycleTest, StartupBankLoadsOnlyWhenTheHostRestoredNothing) {
  auto fresh = Make();
  fresh->resume();
  fresh->suspend();
  fresh->resume();
  EXPECT_EQ(fresh->startupLoads, 1);

  // A host that restores its state before the first resume keeps it.
  auto restored = Make();
  // With isPreset false, getChunk returns the whole bank, and setChunk answers with the number of
  // bytes it took.
  void* chunk = nullptr;
  const VstInt32 size = fresh->getChunk(&chunk, false);
  ASSERT_GT(size, 0);
  ASSERT_EQ(restored->setChunk(chunk, size, false), size);
  restored->resume();
  EXPECT_EQ(restored->startupLoads, 0);
}

// Counts only full refreshes and text-colour calls; the other hooks are empty.
class RecordingEditor : public EditorLink_i {
 public:
  void ParameterChanged(int32_t, bool) override {}
  void RequestFullRefresh() override { ++refreshes; }
  void EditInstrumentChanged(int32_t) override {}
  void FlipFrame(int32_t) override {}
  void SpareHook2(bool) override {}
  void ApplyTextColour(int32_t) override { ++colours; }
  void ShowNoteEvent(bool, const NoteC_c&) override {}
  void ClearNoteDisplays() override {}
  int refreshes = 0;
  int colours = 0;
};

// The first pass has no editor linked and must not fail; only the second pass counts: one colour
// call, and two refreshes, one from the first block's probe and one from RefreshEditor.
TEST_F(SynthLifecycleTest, TheEditorIsToldWhenThereIsOneAndNothingBreaksWithout) {
  RecordingEditor editor;
  for (bool withEditor : {false, true}) {
    auto synth = Make();
    if (withEditor) synth->Parts().Notices().SetLink(&editor);
    synth->resume();
    Outputs out(2, 16);
    synth->processReplacing(nullptr, out.Pointers(), 16);  // the probe refreshes the editor
    synth->RefreshEditor();
  }
  EXPECT_EQ(editor.colours, 1);
  EXPECT_EQ(editor.refreshes, 2);
}

// Suspend on an unopened synth neither opens it nor marks it active.
TEST_F(SynthLifecycleTest, SuspendBeforeOpenDoesNothing) {
  auto synth = Make();
  synth->suspend();
  EXPECT_FALSE(synth->Parts().Life().IsOpened());
  EXPECT_FALSE(synth->Parts().Life().IsActive());
}

// Exactly 1000 is not a valid rate, so the gate stays shut and no piece is rendered; 1000.5 is
// above the limit and renders one piece.
TEST_F(SynthLifecycleTest, RatesAtOrBelow1000KeepBlocksSilent) {
  auto synth = Make();
  synth->resume();
  synth->setSampleRate(1000.0f);
  EXPECT_FALSE(synth->Parts().Life().IsRateValid());
  EXPECT_FALSE(synth->Parts().Gate().CanProcess());
  Outputs out(2, 64);
  synth->processReplacing(nullptr, out.Pointers(), 64);
  EXPECT_TRUE(synth->pieces.empty());
  synth->setSampleRate(1000.5f);
  EXPECT_TRUE(synth->Parts().Gate().CanProcess());
  synth->processReplacing(nullptr, out.Pointers(), 64);
  EXPECT_EQ(synth->pieces.size(), 1u);
}

// Each new rate has to reach both settings rows.
TEST_F(SynthLifecycleTest, SampleRateReachesTheModulesOfEveryRow) {
  auto synth = Make();
  synth->open();
  ASSERT_GE(synth->Parts().Graph().Table().GetRowCount(), 2);
  for (float rate : {48000.0f, 96000.0f}) {
    synth->setSampleRate(rate);
    EXPECT_FLOAT_EQ(synth->Parts().GetSynGlo().GetSampleRate(), rate);
    EXPECT_FLOAT_EQ(synth->Parts().GetSynGloIns().GetSampleRate(), rate);
  }
}

// The voice gets the rate from setSampleRate, one resume from resume, and one reset from suspend,
// which also clears the active state.
TEST_F(SynthLifecycleTest, ResumeAndSuspendReachTheVoices) {
  TestVoice voice;
  auto synth = Make();
  synth->voice = &voice;
  synth->open();
  synth->setSampleRate(44100.0f);
  EXPECT_FLOAT_EQ(voice.GetSampleRate(), 44100.0f);
  synth->resume();
  EXPECT_EQ(voice.resumes, 1);
  synth->suspend();
  EXPECT_EQ(voice.resets, 1);
  EXPECT_FALSE(synth->Parts().Life().IsActive());
  synth->close();
}

// The system settings set is the same object after close and reopen, while open still gives the
// other parts their sets.
TEST_F(SynthLifecycleTest, SettingsRowsAndGlobalPartsHaveTheirSetsAfterOpen) {
  auto synth = Make();
  synth->open();
  EXPECT_NE(synth->Parts().GetSynGlo().GetParaSet(), nullptr);
  EXPECT_NE(synth->Parts().GetSynGloIns().GetParaSet(), nullptr);
  EXPECT_NE(synth->Parts().GetNoteFreqTable().GetParaSet(), nullptr);
  ASSERT_NE(synth->Parts().GetSysGlo().GetParaSet(), nullptr);
  // The system settings survive a close and reopen.
  ParaSet_c* settings = synth->Parts().GetSysGlo().GetParaSet();
  synth->close();
  synth->open();
  EXPECT_EQ(synth->Parts().GetSysGlo().GetParaSet(), settings);
}

// A tuning loaded before is gone after a close and open: open starts from
// equal temperament (a host's saved state brings a tuning back); the system
// settings keep their values.
TEST_F(SynthLifecycleTest, OpenStartsTheTuningAnewAndKeepsTheSystemSettings) {
  auto synth = Make();
  synth->open();
  NoteFreqTable_c& tuning = synth->Parts().GetNoteFreqTable();
  const float* table = tuning.GetFrequencyTable();
  ASSERT_NE(table, nullptr);
  // Every semitone a quarter tone: A above middle C moves.
  std::string quarterTones;
  // Note n is tuned to n*50 cents, a quarter tone per step, so note 69 lands far from 440 Hz; the
  // loop writes 129 lines, notes 0 to 128.
  for (int n = 0; n <= 128; ++n) quarterTones += "note " + std::to_string(n) + " = " + std::to_string(n * 50) + "\n";
  ASSERT_TRUE(tuning.LoadTunData(quarterTones.data(), quarterTones.size()));
  tuning.Analyse();
  ASSERT_GT(std::fabs(table[69] - 440.0f), 10.0f);
  // Pan mode is changed before close so that the check below shows reopening keeps the system
  // settings.
  synth->Parts().GetSysGlo().SetInt(0, SysGlo_c::kPanMode, 0);
  synth->close();
  synth->open();
  // The module that read the table keeps a valid pointer to the same storage.
  EXPECT_EQ(tuning.GetFrequencyTable(), table);
  // Back in equal temperament after reopening: note 69 is 440 Hz and note 81, an octave up, is 880
  // Hz.
  EXPECT_NEAR(table[69], 440.0f, 0.01f);
  EXPECT_NEAR(table[81], 880.0f, 0.02f);
  EXPECT_EQ(tuning.GetNotesPerOctave(), 12);
  EXPECT_NEAR(tuning.GetStepSize(), 1.0f, 1e-4f);
  EXPECT_EQ(synth->Parts().GetSysGlo().GetInt(0, SysGlo_c::kPanMode), 0);
}

// The prefill: alternating -1e-7, +1e-7 from element 0, far below hearing and
// never a denormal.
void ExpectPrefill(const std::vector<float>& samples, size_t frames) {
  // Exact comparison, with -1e-7 at even indices and +1e-7 at odd ones; FP_NORMAL rules out zero
  // and denormals. ASSERT stops at the first bad frame.
  for (size_t i = 0; i < frames; ++i) {
    const float expected = (i % 2 == 0) ? -1e-7f : 1e-7f;
    ASSERT_EQ(samples[i], expected) << "frame " << i;
    ASSERT_EQ(std::fpclassify(samples[i]), FP_NORMAL);
  }
}

// Before resume every output gets the prefill and nothing is rendered. 700 frames cover the
// 256-entry template as 256 + 256 + 188.
TEST_F(SynthLifecycleTest, BeforeResumeEveryOutputGetsOnlyThePrefill) {
  auto synth = Make();
  synth->SetLayout(2, 2);
  constexpr int kFrames = 700;  // crosses the 256-frame runs of the template
  // Filling with 0.5 first means any sample the prefill skips would fail the check.
  Outputs out(6, kFrames, 0.5f);
  synth->processReplacing(nullptr, out.Pointers(), kFrames);
  for (const auto& channel : out.data) ExpectPrefill(channel, kFrames);
  EXPECT_TRUE(synth->pieces.empty());
  EXPECT_EQ(SilenceTemplate[0], -1e-7f);
  EXPECT_EQ(SilenceTemplate[255], 1e-7f);
  EXPECT_EQ(UnityTable[0], 1.0f);
  EXPECT_EQ(UnityTable[255], 1.0f);
}

// The accumulating process leaves the 0.25 already in the buffers, a zero-frame processReplacing
// changes nothing, and only one piece is recorded across the two calls.
TEST_F(SynthLifecycleTest, AccumulatingProcessNeverClearsAndZeroFramesWriteNothing) {
  auto synth = Make();
  synth->resume();
  Outputs out(2, 32, 0.25f);
  synth->process(nullptr, out.Pointers(), 32);
  for (const auto& channel : out.data) {
    for (float v : channel) ASSERT_EQ(v, 0.25f);
  }
  synth->processReplacing(nullptr, out.Pointers(), 0);
  for (const auto& channel : out.data) {
    for (float v : channel) ASSERT_EQ(v, 0.25f);
  }
  EXPECT_EQ(synth->pieces.size(), 1u);
}

// With output 1 null, output 0 gets the prefill, while outputs 2 and 3 after it keep their 0.5.
TEST_F(SynthLifecycleTest, ANullOutputStopsThePrefillThere) {
  auto synth = Make();
  synth->SetLayout(2, 0);
  Outputs out(4, 16, 0.5f);
  out.pointers[1] = nullptr;
  synth->processReplacing(nullptr, out.Pointers(), 16);
  ExpectPrefill(out.data[0], 16);
  EXPECT_EQ(out.data[2][0], 0.5f);
  EXPECT_EQ(out.data[3][0], 0.5f);
}

}  // namespace
}  // namespace synth_test
