// ShellSideEffects on its own, with its owner replaced by recording hooks:
// when a switch of the edit instrument or a preset file waits for the idle
// side, which of the owner's hooks each reaction and editor command reaches,
// and which parameters count as file work. The same reactions through a
// whole Synth (tuning, feedback, the keyboard) are in
// synth_side_effects_test.cpp.
#include "shell/ShellSideEffects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Note.h"
#include "framework/ParaSet.h"
#include "platform/os/Lock.h"
#include "platform/os/MessageSink.h"
#include "shell/AudioPorts.h"
#include "shell/CommandPost.h"
#include "shell/CommandQueues.h"
#include "shell/ControllerRouting.h"
#include "shell/DeferredChanges.h"
#include "shell/ECS2.h"
#include "shell/EditorNotices.h"
#include "shell/HostIdentity.h"
#include "shell/LifeCycleState.h"
#include "shell/NoteFreqTable.h"
#include "shell/ParameterMap.h"
#include "shell/QueueCommand.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"
#include "shell/SynthScopes.h"
#include "shell/SynthThreadState.h"
#include "shell/SysGlo.h"
#include "tests/shell/mapsynth_support.h"
#include "tests/shell/shell_part_fakes.h"
#include "tests/support/TextSink.h"

namespace shell_side_effects_test {
namespace {

constexpr int32_t kInstruments = 3;

// The owner: records every call as a line of text, so a case states the
// calls it expects.
class RecordingOwner : public SideEffectsHooks_i {
 public:
  void SetHostProgram(int32_t program) override { hostProgram = program; }
  void RequestDisplayUpdate() override { calls.push_back("display"); }
  void ApplySoloMute(int32_t instrument, bool solo, int32_t first, int32_t last, bool alternate) override {
    calls.push_back((solo ? "solo " : "mute ") + std::to_string(instrument) + " of " + std::to_string(first) + ".." +
                    std::to_string(last) + (alternate ? " alternate" : ""));
  }
  void SavePresetFile(int32_t instrument, const char* path) override {
    calls.push_back("save " + std::to_string(instrument) + " " + path);
  }
  int32_t LoadPresetFile(int32_t instrument, const char* path) override {
    calls.push_back("load " + std::to_string(instrument) + " " + path);
    return loadResult;
  }
  void StepInstrumentProgram(int32_t instrument, bool up) override {
    calls.push_back("step " + std::to_string(instrument) + (up ? " up" : " down"));
  }
  void AuditionNote(int32_t instrument, const NoteC_c& note) override {
    calls.push_back("audition " + std::to_string(instrument) + " " + std::to_string(note.key));
  }
  bool HandleEditorCommand(int32_t code, int32_t /*a*/, int32_t /*b*/, void*) override {
    calls.push_back("command " + std::to_string(code));
    return true;
  }
  void SetParameterFromText(int32_t mapIndex, const char* text) override {
    calls.push_back("text " + std::to_string(mapIndex) + " " + (text != nullptr ? text : "null"));
  }

  int32_t loadResult = 1;
  int32_t hostProgram = -1;
  std::vector<std::string> calls;
};

class ShellSideEffectsTest : public ::testing::Test {
 protected:
  ShellSideEffectsTest() {
    ParaSet_c* synthShared = nullptr;
    synGlo_.SetupGlobalParameters(&synthShared);
    ParaSet_c* instrumentShared = nullptr;
    synGloIns_.SetupParameters(&instrumentShared, kInstruments);
    for (int32_t i = 0; i < kInstruments; ++i) synGloIns_.SetInt(i, SynGloIns_c::kProgram, 10 + i);
    notices_.SetLink(&link_);
    life_.EndConstruction();
    previousSink_ = platform::SetMessageSink(&boxes_);
  }
  ~ShellSideEffectsTest() override { platform::SetMessageSink(previousSink_); }

  std::vector<HoldData_c> DrainIdle() {
    std::vector<HoldData_c> out;
    queues_.Idle().Drain([&](const HoldData_c& r) { out.push_back(r); });
    return out;
  }
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> out;
    out.swap(owner_.calls);
    return out;
  }

  RecordingOwner owner_;
  SysGlo_c sysGlo_{"Test"};
  SynGlo_c synGlo_{1};
  SynGloIns_c synGloIns_{128, 1, 0};
  ECS2_c ecs2_{nullptr, "Test"};
  NoteFreqTable_c tuning_;
  CommandQueues queues_;
  LifeCycleState life_;
  // Keyed by the owner, as the Synth's parts all are.
  CommandPost post_{queues_, sysGlo_, life_, 8, &owner_};
  std::atomic<int32_t> edit_{0};
  ParameterMap map_{8, 8, kInstruments, edit_};
  HostIdentity host_;
  DeferredChanges deferred_;
  shell_fakes::NoRoutingHooks routingHooks_;
  ControllerRouting controllers_{routingHooks_, routingHooks_, routingHooks_, map_, host_, life_, deferred_,
                                 &routingHooks_};
  shell_fakes::NoPortHooks portHooks_;
  SynthConfig config_;
  Lock_c lifeCycle_;
  shell_fakes::NoInstruments noInstruments_;
  AudioPorts ports_{portHooks_, config_, host_, synGloIns_, noInstruments_.slots, lifeCycle_};
  EditorNotices notices_{map_};
  map_test::RecordingEditor link_;
  std::unique_ptr<Instrument_c*[]> table_;  // never opened: no instrument exists
  ShellSideEffects effects_{{sysGlo_, synGlo_, synGloIns_, ecs2_, tuning_},
                            {post_, controllers_, ports_, notices_},
                            map_,
                            kInstruments,
                            table_,
                            edit_,
                            &owner_,
                            life_,
                            owner_};
  testsupport::TextSink boxes_;
  platform::MessageSink* previousSink_ = nullptr;
};

// A switch from a controller (outside any host call on its thread) or the
// audio side waits for the idle side as a record, unless the instance is
// still being built; otherwise it happens at once, and the settings, the
// editor, the host's program and (once built) the host's display follow.
TEST_F(ShellSideEffectsTest, TheEditInstrumentSwitchWaitsOrHappensAtOnce) {
  struct Case {
    const char* what;
    bool hostCall;
    bool audioSide;
    bool constructing;
    int32_t wanted;
    int32_t edit;  // afterwards
    bool waits;
  };
  const Case cases[] = {
      {"from a controller", false, false, false, 2, 0, true},
      {"from the host on its audio thread", true, true, false, 2, 0, true},
      {"from a controller while being built", false, false, true, 1, 1, false},
      {"from the host", true, false, false, 2, 2, false},
      {"beyond the table, clamped", true, false, false, 9, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit_.store(0);
    link_.editChanges.clear();
    const int32_t refreshes = link_.refreshes;
    if (c.constructing) life_.BeginConstruction();
    {
      std::optional<HostCallScope> call;
      if (c.hostCall) call.emplace(life_, &owner_);
      std::optional<AudioSideScope> audio;
      if (c.audioSide) audio.emplace(static_cast<const void*>(&owner_));
      synGlo_.SetInt(0, SynGlo_c::kEditIns, c.wanted);
      effects_.OnParameterChanged(0, &synGlo_, SynGlo_c::kEditIns);
    }
    life_.EndConstruction();
    const std::vector<HoldData_c> records = DrainIdle();
    EXPECT_EQ(effects_.GetEditInstrument(), c.edit);
    if (c.waits) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].code, IdleQueueCommand::kEditInstrument);
      EXPECT_EQ(records[0].a, c.wanted);
      EXPECT_TRUE(TakeCalls().empty());
      EXPECT_TRUE(link_.editChanges.empty());
      EXPECT_EQ(link_.refreshes, refreshes);
      continue;
    }
    EXPECT_TRUE(records.empty());
    // The host's display is not asked for while the instance is being built.
    EXPECT_EQ(TakeCalls(), c.constructing ? std::vector<std::string>{} : std::vector<std::string>{"display"});
    EXPECT_EQ(link_.refreshes, refreshes + 1);
    EXPECT_EQ(link_.editChanges, std::vector<int32_t>{c.edit});
    EXPECT_EQ(owner_.hostProgram, 10 + c.edit);
    EXPECT_EQ(synGlo_.GetInt(0, SynGlo_c::kEditIns), c.edit);
    for (int32_t i = 0; i < kInstruments; ++i) {
      EXPECT_EQ(synGloIns_.GetInt(i, SynGloIns_c::kEdited), i == c.edit ? 1 : 0);
    }
  }
  // The instrument already edited: nothing is redrawn again.
  effects_.SelectEditInstrument(2);
  EXPECT_TRUE(TakeCalls().empty());
}

// A reaction left to the idle side arrives there once per change however
// often it is posted before the drain, as a plain reaction or one that runs
// under the set's parameter lock, with its set, part and number.
TEST_F(ShellSideEffectsTest, PostedReactionsReachTheIdleQueueOncePerChange) {
  struct Case {
    const char* what;
    bool locked;
    char code;
  };
  const Case cases[] = {
      {"plain", false, IdleQueueCommand::kParameterReaction},
      {"under the parameter lock", true, IdleQueueCommand::kLockedReaction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto post = [&](int32_t set, int32_t number) {
      return c.locked ? effects_.PostLockedReaction(set, &synGloIns_, number)
                      : effects_.PostParameterReaction(set, &synGloIns_, number);
    };
    EXPECT_TRUE(post(2, SynGloIns_c::kProgram));
    post(2, SynGloIns_c::kProgram);
    EXPECT_TRUE(post(1, SynGloIns_c::kProgram));
    const std::vector<HoldData_c> records = DrainIdle();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, c.code);
    EXPECT_EQ(records[0].a, 2);
    EXPECT_EQ(records[1].a, 1);
    for (const HoldData_c& r : records) {
      EXPECT_EQ(r.b, SynGloIns_c::kProgram);
      EXPECT_EQ(r.p1, &synGloIns_);
    }
    EXPECT_TRUE(TakeCalls().empty());
  }
}

// A preset path names a file to save or load: never while file work must
// wait (one reaction record however often it changes), otherwise through
// the owner's preset hooks; a load that fails tells the user.
TEST_F(ShellSideEffectsTest, PresetPathsReachThePresetHooksOrWaitForTheIdleSide) {
  struct Case {
    const char* what;
    bool waits;
    int32_t number;
    const char* path;
    int32_t loadResult;
    std::vector<std::string> calls;
    size_t reactions;
    size_t boxes;
  };
  const Case cases[] = {
      {"save, waiting", true, SynGloIns_c::kPresetSavePath, "a.fxp", 1, {}, 1, 0},
      {"load, waiting", true, SynGloIns_c::kPresetLoadPath, "a.fxp", 1, {}, 1, 0},
      {"save", false, SynGloIns_c::kPresetSavePath, "b.fxp", 1, {"save 1 b.fxp"}, 0, 0},
      {"load", false, SynGloIns_c::kPresetLoadPath, "c.fxp", 1, {"load 1 c.fxp"}, 0, 0},
      {"load that fails", false, SynGloIns_c::kPresetLoadPath, "d.fxp", 0, {"load 1 d.fxp"}, 0, 1},
      {"empty load path", false, SynGloIns_c::kPresetLoadPath, "", 1, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.texts.clear();
    owner_.loadResult = c.loadResult;
    // File work waits inside a value change on this thread.
    SynthThreadState& thread = AcquireThreadState(&owner_);
    if (c.waits) ++thread.valueDepth;
    synGloIns_.SetText(1, c.number, c.path);
    effects_.OnParameterChanged(1, &synGloIns_, c.number);
    effects_.OnParameterChanged(1, &synGloIns_, c.number);
    if (c.waits) --thread.valueDepth;
    ReleaseThreadState(thread);
    const std::vector<HoldData_c> records = DrainIdle();
    ASSERT_EQ(records.size(), c.reactions);
    if (c.reactions == 1) {
      EXPECT_EQ(records[0].code, IdleQueueCommand::kParameterReaction);
      EXPECT_EQ(records[0].a, 1);
      EXPECT_EQ(records[0].b, c.number);
      EXPECT_EQ(records[0].p1, &synGloIns_);
    }
    std::vector<std::string> twice = c.calls;
    twice.insert(twice.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(TakeCalls(), twice);
    EXPECT_EQ(boxes_.texts.size(), 2 * c.boxes);
  }
}

// Each editor command the shell knows reaches its hook; instrument -1 means
// the edit instrument; the navigation keys go back through the owner's
// command entry, so a product's own handling of those commands runs.
TEST_F(ShellSideEffectsTest, EditorCommandsReachTheirHooks) {
  synGloIns_.SetText(1, SynGloIns_c::kPresetLoadPath, "bank/e.fxp");
  effects_.SelectEditInstrument(1);
  TakeCalls();
  Note_c played;
  played.key = 64;
  played.velocity = 90;
  struct Case {
    const char* what;
    int32_t code, a, b;
    void* data;
    bool consumed;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"left key", 5, 0, 256 + 11, nullptr, true, {"command 16"}},
      {"right key", 5, 0, 13, nullptr, true, {"command 15"}},
      {"another key", 5, 0, 12, nullptr, false, {}},
      {"preset path as text", 13, 40, 0, nullptr, true, {"text 40 bank/e.fxp"}},
      {"next program of the edit instrument", 15, -1, 0, nullptr, true, {"step 1 up"}},
      {"previous program of instrument 2", 16, 2, 0, nullptr, true, {"step 2 down"}},
      {"audition", 61, 2, 0, &played, true, {"audition 2 64"}},
      {"audition without a note", 61, 2, 0, nullptr, true, {}},
      {"assign", 62, 0, 0, nullptr, true, {}},
      {"unknown", 99, 0, 0, nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(effects_.HandleEditorCommand(c.code, c.a, c.b, c.data), c.consumed);
    EXPECT_EQ(TakeCalls(), c.calls);
  }
  EXPECT_TRUE(effects_.HandleEditorCommand(51, -1, 0, nullptr));
  EXPECT_EQ(link_.flips, std::vector<int32_t>{1});
}

// Solo and mute reach the owner's switch; a program or bank number becomes
// an idle record for the instrument, and the program the host's current one.
TEST_F(ShellSideEffectsTest, InstrumentSwitchesReachTheOwnerOrTheIdleSide) {
  effects_.OnParameterChanged(2, &synGloIns_, SynGloIns_c::kSolo);
  effects_.OnParameterChanged(0, &synGloIns_, SynGloIns_c::kMute);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"solo 2 of 0..2", "mute 0 of 0..2"}));

  synGloIns_.SetInt(2, SynGloIns_c::kProgram, 7);
  effects_.OnParameterChanged(2, &synGloIns_, SynGloIns_c::kProgram);
  // The edit instrument (0) keeps its program as the host's.
  EXPECT_EQ(owner_.hostProgram, 10);
  synGloIns_.SetInt(2, SynGloIns_c::kBank, 3);
  effects_.OnParameterChanged(2, &synGloIns_, SynGloIns_c::kBank);
  const std::vector<HoldData_c> records = DrainIdle();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].code, IdleQueueCommand::kInstrumentProgram);
  EXPECT_EQ(records[0].a, 2);
  EXPECT_EQ(records[0].b, 7);
  EXPECT_EQ(records[1].code, IdleQueueCommand::kSelectBank);
  EXPECT_EQ(records[1].a, 2);
  EXPECT_EQ(records[1].b, 3);
}

TEST_F(ShellSideEffectsTest, FileParametersAreTheOnesThatLoadSaveOrWriteSettings) {
  struct Case {
    const char* what;
    const Part_c* part;
    int32_t number;
    bool file;
  };
  const Case cases[] = {
      {"any system setting", &sysGlo_, 3, true},
      {"learning on and off", &ecs2_, ECS2_c::kOnOff, true},
      {"another controller-table value", &ecs2_, ECS2_c::kOnOff + 100, false},
      {"a tuning file", &tuning_, NoteFreqTable_c::kTunFilePath, true},
      {"a whole tuning program", &tuning_, -1, true},
      {"a preset load path", &synGloIns_, SynGloIns_c::kPresetLoadPath, true},
      {"a program number", &synGloIns_, SynGloIns_c::kProgram, false},
      {"a multi load", &synGlo_, SynGlo_c::kMultiLoad, true},
      {"the global tuning", &synGlo_, SynGlo_c::kGloTune, false},
      {"no part", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(effects_.IsFileParameter(c.part, c.number), c.file);
  }
}

// An editor change of a fixed instrument's control makes it the one edited,
// unless its entry opts out or the control is a synth-wide or system setting.
TEST_F(ShellSideEffectsTest, EditingAFixedInstrumentsControlSelectsIt) {
  ASSERT_TRUE(map_.Allocate());
  map_.Set(1, "Edited", false, -1, 0, &synGloIns_, SynGloIns_c::kMute);
  map_.Set(2, "Fixed", false, 2, 0, &synGloIns_, SynGloIns_c::kMute);
  map_.Set(3, "Stays", false, 1002, 0, &synGloIns_, SynGloIns_c::kMute);
  map_.Set(4, "Synth-wide", false, 2, 0, &synGlo_, SynGlo_c::kGloTune);
  map_.Set(5, "System", false, 2, 0, &sysGlo_, 0);
  struct Case {
    const char* what;
    int32_t mapIndex;
    const Part_c* owner;
    int32_t edit;
  };
  const Case cases[] = {
      {"the edit instrument's control", 1, &synGloIns_, 0},
      {"instrument 2's control", 2, &synGloIns_, 2},
      {"an entry that keeps the edit instrument", 3, &synGloIns_, 0},
      {"a synth-wide setting", 4, &synGlo_, 0},
      {"a system setting", 5, &sysGlo_, 0},
      {"past the map", 9, &synGloIns_, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    effects_.SelectEditInstrument(0);
    effects_.FollowEditInstrument(c.mapIndex, c.owner);
    EXPECT_EQ(effects_.GetEditInstrument(), c.edit);
  }
}

// Every instrument starts on the program of its number; the first is edited.
TEST_F(ShellSideEffectsTest, InstrumentProgramsStartOnTheirNumbers) {
  synGloIns_.SetInt(2, SynGloIns_c::kEdited, 1);
  effects_.InitInstrumentPrograms(-1, 9);
  for (int32_t i = 0; i < kInstruments; ++i) {
    EXPECT_EQ(synGloIns_.GetInt(i, SynGloIns_c::kProgram), i);
    EXPECT_EQ(synGloIns_.GetInt(i, SynGloIns_c::kEdited), i == 0 ? 1 : 0);
  }
}

}  // namespace
}  // namespace shell_side_effects_test
