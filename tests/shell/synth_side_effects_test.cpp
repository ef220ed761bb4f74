// Settings that switch the shell itself, as a host or the editor changes
// them, and the editor's command entry.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/CmdBuffer.h"
#include "shell/CommandPost.h"
#include "shell/EditorNotices.h"
#include "shell/ParameterMap.h"
#include "shell/QueueCommand.h"
#include "shell/SynGlo.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

using SideEffectsTest = MapFixture;

std::vector<HoldData_c> Drain(CmdBuffer_c& queue) {
  std::vector<HoldData_c> out;
  queue.Drain([&](const HoldData_c& r) { out.push_back(r); });
  return out;
}

// "keyboard" = note x 1000 + velocity: a note for the audio side.
TEST_F(SideEffectsTest, TheKeyboardSettingPlaysNotes) {
  struct Case {
    int32_t value;
    bool posts;
    uint8_t status;
    uint8_t key;
    uint8_t velocity;
  };
  // Without "Pad Velocity" every note-on plays at 127; the test sets it on.
  for (const Case& c : {Case{60100, true, 0x90, 60, 100}, Case{60000, true, 0x80, 60, 0},
                        Case{130500, true, 0x90, 127, 127}, Case{200000, false, 0, 0, 0}}) {
    SCOPED_TRACE(c.value);
    auto synth = MakeMap();
    synth->Parts().GetSysGlo().SetInt(0, SysGlo_c::kPadVelocity, 1);
    synth->Parts().GetSynGlo().SetInt(0, SynGlo_c::kKeyboard, c.value);
    synth->OnParameterChanged(0, &synth->Parts().GetSynGlo(), SynGlo_c::kKeyboard);
    const std::vector<HoldData_c> records = Drain(synth->Parts().Post().Queues().Audio());
    ASSERT_EQ(records.size(), c.posts ? 1u : 0u);
    if (!c.posts) continue;
    EXPECT_EQ(records[0].code, AudioQueueCommand::kNote);
    EXPECT_EQ(records[0].midi[0], c.status);
    EXPECT_EQ(records[0].midi[1], c.key);
    EXPECT_EQ(records[0].midi[2], c.velocity);
  }
}

// "Glo Tune" in tenths of a hertz for A: a factor for the voices.
TEST_F(SideEffectsTest, GlobalTuneGivesTheVoicesTheirFactor) {
  auto synth = MakeMap();
  EXPECT_FLOAT_EQ(synth->Parts().SideEffects().GetGlobalTuneFactor(), 1.0f);
  struct Case {
    int32_t tenths;
    float factor;
  };
  // 4153 is A a semitone lower (415.3 Hz); 4662 a semitone higher.
  for (const Case& c : {Case{4400, 1.0f}, Case{4153, 0.94387f}, Case{4662, 1.05954f}}) {
    SCOPED_TRACE(c.tenths);
    synth->Parts().GetSynGlo().SetInt(0, SynGlo_c::kGloTune, c.tenths);
    synth->OnParameterChanged(0, &synth->Parts().GetSynGlo(), SynGlo_c::kGloTune);
    EXPECT_NEAR(synth->Parts().SideEffects().GetGlobalTuneFactor(), c.factor, 2e-4f);
    // The offset is a quarter of the octave distance, so the factor is 2^(4 x offset).
    EXPECT_NEAR(std::exp2(4.0f * synth->Parts().SideEffects().GetGlobalTuneOffset()), c.factor, 2e-4f);
  }
  // A whole program reloaded refreshes it too.
  synth->Parts().GetSynGlo().SetInt(0, SynGlo_c::kGloTune, 4400);
  synth->OnParameterChanged(0, nullptr, -1);
  EXPECT_FLOAT_EQ(synth->Parts().SideEffects().GetGlobalTuneFactor(), 1.0f);
}

TEST_F(SideEffectsTest, SwitchingFeedbackOnSendsEveryAssignmentOnceAndOffSendsNothing) {
  auto synth = MakeMap();
  Block(*synth, 32);
  auto bursts = [&] {
    int n = 0;
    for (const HoldData_c& r : Drain(synth->Parts().Post().Queues().Audio())) n += r.code == 'Y' && r.b == -1 ? 1 : 0;
    return n;
  };
  synth->setParameter(kCCMode, 1.0f);
  EXPECT_EQ(bursts(), 1);
  EXPECT_EQ(synth->Parts().Controllers().FeedbackMode(), 1);
  synth->setParameter(kCCMode, 0.0f);
  EXPECT_EQ(bursts(), 0);
  EXPECT_EQ(synth->Parts().Controllers().FeedbackMode(), 0);
}

// From inside a host call the edit instrument switches at once; a controller
// (no host call on its thread) leaves it to the idle side.
TEST_F(SideEffectsTest, EditInstrumentSwitchesAtOnceOnlyInsideAHostCall) {
  auto synth = MakeMap();
  RecordingEditor editor;
  synth->Parts().Notices().SetLink(&editor);
  synth->setParameter(kEditIns, 1.0f);  // range 0..64: instrument 64, clamped to the last
  EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), 1);
  EXPECT_EQ(editor.editChanges, (std::vector<int32_t>{1}));
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(1, SynGloIns_c::kEdited), 1);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kEdited), 0);
  // The controller path.
  synth->Parts().ValueCore().SetParameterWithMirrors(kEditIns, &synth->Parts().GetSynGlo(), 0, SynGlo_c::kEditIns,
                                                     0.0f);
  EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), 1);
  synth->fxIdle();
  EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), 0);
  EXPECT_EQ(editor.editChanges, (std::vector<int32_t>{1, 0}));
  synth->Parts().Notices().SetLink(nullptr);
}

TEST_F(SideEffectsTest, SelectingTheEditInstrumentAgainChangesNothing) {
  auto synth = MakeMap();
  RecordingEditor editor;
  synth->Parts().Notices().SetLink(&editor);
  synth->Parts().SideEffects().SelectEditInstrument(0);
  synth->Parts().SideEffects().SelectEditInstrument(-3);  // clamped to 0
  EXPECT_EQ(editor.refreshes, 0);
  EXPECT_TRUE(editor.editChanges.empty());
  synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kProgram, 9);
  synth->Parts().SideEffects().SelectEditInstrument(7);  // clamped to 1
  EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), 1);
  EXPECT_EQ(editor.refreshes, 1);
  EXPECT_EQ(synth->getProgram(), 9);
  EXPECT_EQ(synth->Parts().GetSynGlo().GetInt(0, SynGlo_c::kEditIns), 1);
  synth->Parts().Notices().SetLink(nullptr);
}

TEST_F(SideEffectsTest, ProgramAndBankSettingsPostTheirWorkToTheIdleSide) {
  auto synth = MakeMap();
  synth->Parts().SideEffects().SelectEditInstrument(1);
  synth->setParameter(kStride + kProgram, 5.0f / 127.0f);
  synth->setParameter(kStride + kBank, 3.0f / 127.0f);
  synth->setParameter(kSynthProgram + 0, 0.0f);  // editor-only: not a host parameter, ignored
  synth->setParameterAutomated(kSynthProgram, 12.0f / 127.0f);
  synth->fxIdle();
  ASSERT_EQ(synth->programRecords.size(), 2u);
  EXPECT_EQ(synth->programRecords[0].code, IdleQueueCommand::kInstrumentProgram);
  EXPECT_EQ(synth->programRecords[0].a, 1);
  EXPECT_EQ(synth->programRecords[0].b, 5);
  EXPECT_EQ(synth->programRecords[1].code, IdleQueueCommand::kSelectBank);
  EXPECT_EQ(synth->programRecords[1].b, 3);
  // The host's current program follows the synth-wide "Program".
  EXPECT_EQ(synth->getProgram(), 12);
}

// The file work of a preset path runs on the idle side, outside the
// parameter lock of the change that set the path.
TEST_F(SideEffectsTest, PresetPathsLoadAndSaveAndAFailedLoadSaysSo) {
  auto synth = MakeMap();
  synth->SetParameterFromText(kPresetSave, "/tmp/a.fxp");
  EXPECT_TRUE(synth->saved.empty());
  synth->fxIdle();
  EXPECT_EQ(synth->saved, (std::vector<std::string>{"/tmp/a.fxp"}));
  synth->SetParameterFromText(kPresetLoad, "");
  synth->fxIdle();
  EXPECT_TRUE(synth->loaded.empty());
  synth->loadResult = 0;
  synth->SetParameterFromText(kPresetLoad, "/tmp/b.fxp");
  synth->fxIdle();
  EXPECT_EQ(synth->loaded, (std::vector<std::string>{"/tmp/b.fxp"}));
  ASSERT_EQ(sink_.boxes.size(), 1u);
  EXPECT_EQ(sink_.boxes[0], "Load Error|This preset could not be loaded!");
}

// A controller that moves a parameter working on files never does that work
// on the audio thread: the idle side does it.
TEST_F(SideEffectsTest, FileParametersMovedByControllersWaitForTheIdleSide) {
  auto synth = MakeMap();
  FakeAssignments table;
  table.slots = {{0, 30, 0, kPadVelocity}, {0, 31, 0, kTuningLoad}};
  synth->Parts().Controllers().SetAssignments(&table);
  synth->Parts().GetSysGlo().SetInt(0, SysGlo_c::kPadVelocity, 1);
  Block(*synth, 32, {{0xB0, 30, 0}});
  // The value itself waits too: the settings store is written on the idle side.
  EXPECT_EQ(synth->Parts().GetSysGlo().GetInt(0, SysGlo_c::kPadVelocity), 1);
  synth->fxIdle();
  EXPECT_EQ(synth->Parts().GetSysGlo().GetInt(0, SysGlo_c::kPadVelocity), 0);
}

TEST_F(SideEffectsTest, TransposeAndReceiveSwitchesReachTheInstrument) {
  auto synth = MakeMap();
  Block(*synth, 32);
  synth->setParameter(kStride + kTranspose, 1.0f);
  EXPECT_EQ(synth->InstrumentAt(1).GetTranspose(), 24);
  EXPECT_EQ(synth->InstrumentAt(0).GetTranspose(), 0);
  // A transposition change releases the instrument's notes first.
  const std::vector<HoldData_c> records = Drain(synth->Parts().Post().Queues().Audio());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, AudioQueueCommand::kReleaseNotes);
  EXPECT_EQ(records[0].a, 1);
  synth->setParameter(kSustainSwitch, 0.0f);
  EXPECT_FALSE(synth->InstrumentAt(0).GetReceiveSustain());
  EXPECT_TRUE(synth->InstrumentAt(1).GetReceiveSustain());
  // A whole program: every switch follows its setting.
  synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kReceiveModWheel, 0);
  synth->Parts().GetSynGloIns().SetInt(1, SynGloIns_c::kNoteFade, -5);
  synth->OnParameterChanged(1, nullptr, -1);
  EXPECT_FALSE(synth->InstrumentAt(1).GetReceiveModWheel());
  EXPECT_EQ(synth->InstrumentAt(1).GetTranspose(), -5);
  // The same numbers of another part are not these switches.
  synth->OnParameterChanged(0, &synth->Values(), SynGloIns_c::kNoteFade);
  EXPECT_EQ(synth->InstrumentAt(0).GetTranspose(), 0);
}

TEST_F(SideEffectsTest, AWholeProgramRunsEveryEntrysCallback) {
  auto synth = MakeMap();
  synth->OnParameterChanged(0, nullptr, -1);
  for (int32_t m : {kCutoff, kLayerAmp, kEditorOnly, kPadVelocity}) EXPECT_EQ(synth->callbacks[m].load(), 1) << m;
  EXPECT_EQ(synth->callbacks[kUnmapped].load(), 0);
}

TEST_F(SideEffectsTest, OutputSelectionPointsTheInstrumentAtItsOutput) {
  auto synth = MakeMap();
  synth->SetParameterFromText(kOutputSelect, "S01");
  EXPECT_EQ(synth->InstrumentAt(0).GetFirstOutputChannel(), 0);
}

TEST_F(SideEffectsTest, StartupInitialisesProgramsAndTheEditedFlag) {
  auto synth = MakeMap();
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kProgram), 0);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(1, SynGloIns_c::kProgram), 1);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kEdited), 1);
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(1, SynGloIns_c::kEdited), 0);
}

TEST_F(SideEffectsTest, EditorCommands) {
  auto synth = MakeMap();
  RecordingEditor editor;
  synth->Parts().Notices().SetLink(&editor);
  synth->Parts().SideEffects().SelectEditInstrument(1);
  struct Case {
    int32_t code;
    int32_t a;
    int32_t b;
    bool consumed;
  };
  Note_c played(64, 90);
  for (const Case& c : {Case{5, 0, 267, true}, Case{5, 0, 269, true}, Case{5, 0, 268, false}, Case{15, -1, 0, true},
                        Case{16, 0, 0, true}, Case{51, -1, 0, true}, Case{62, 0, 0, true}, Case{63, 0, 0, true},
                        Case{64, 0, 0, true}, Case{6, 0, 0, false}, Case{99, 0, 0, false}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(synth->HandleEditorCommand(c.code, c.a, c.b, nullptr), c.consumed);
  }
  EXPECT_TRUE(synth->HandleEditorCommand(61, 0, 0, &played));
  // Key 11 (left, 267 modulo 256) steps instrument 0 down, 13 (right) up; 15
  // and 16 step the instrument given, -1 the edit instrument.
  EXPECT_EQ(synth->steps, (std::vector<int32_t>{-1, 0, 1, -1}));
  EXPECT_EQ(editor.flips, (std::vector<int32_t>{1}));
  EXPECT_EQ(editor.spare, (std::vector<bool>{true, false}));
  EXPECT_EQ(synth->auditions, (std::vector<int32_t>{64}));
  synth->Parts().Notices().SetLink(nullptr);
}

TEST_F(SideEffectsTest, PresetPathCommandWritesTheEditInstrumentsPathAsText) {
  auto synth = MakeMap();
  synth->Parts().GetSynGloIns().SetText(0, SynGloIns_c::kPresetLoadPath, "/presets/x.fxp");
  EXPECT_TRUE(synth->HandleEditorCommand(13, kName, 0, nullptr));
  std::string text;
  synth->Parts().GetParameterMap().GetParameterTextString(kName, text);
  EXPECT_EQ(text, "/presets/x.fxp");
  EXPECT_EQ(synth->Parts().SideEffects().GetInstrumentPresetPath(2), nullptr);
}

}  // namespace
}  // namespace map_test
