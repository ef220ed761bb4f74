// The value core on its own, with the shell replaced by recording hooks:
// where a change goes (set now, waiting for the next block, or carried to the
// idle side), which indices change nothing, and how mirror pairs drag their
// targets along without bouncing back.
#include "shell/ParameterValueCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Part.h"
#include "framework/ShellLink.h"
#include "platform/os/AudioThreadMark.h"
#include "platform/os/Lock.h"
#include "shell/AudioGate.h"
#include "shell/AudioPatchBay.h"
#include "shell/CommandPost.h"
#include "shell/CommandQueues.h"
#include "shell/ControllerRouting.h"
#include "shell/DeferredChanges.h"
#include "shell/LifeCycleState.h"
#include "shell/EditorNotices.h"
#include "shell/HostIdentity.h"
#include "shell/ModuleTable.h"
#include "shell/ParameterMap.h"
#include "shell/QueueCommand.h"
#include "shell/SignalGraph.h"
#include "shell/SynthConfig.h"
#include "shell/SynthThreadState.h"
#include "shell/SysGlo.h"
#include "tests/shell/lock_holder.h"
#include "tests/shell/mapsynth_support.h"
#include "tests/shell/shell_part_fakes.h"

namespace value_core_test {
namespace {

using Waits = std::vector<std::pair<int32_t, int32_t>>;

// Map indices: a level mirrored both ways with its copy, a text, the
// marker, a disabled entry and one without an owner.
enum : int32_t { kLevel, kCopy, kName, kMarker, kDisabled, kNoOwner, kTotal };
constexpr int32_t kInstruments = 2;

class Module : public Part_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("VC01"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    if (!AdoptParameterSet(shared, sets, 3)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[0].DefineNumeric("Level", "", 0.0f, 0, 100, 0, 50, 0);
    p[1].DefineNumeric("Copy", "", 0.0f, 0, 100, 0, 50, 0);
    p[2].DefineText("Name", false, false, "");
    paraSet_->CopyFirstSetToAll();
  }
  void ClearState() override {}
  void Recalculate(int32_t, int32_t, int32_t) override {}
};

// Records what the core asks of the shell.
class Hooks : public ParameterValueHooks_i, public ShellLink_c {
 public:
  bool IsFileParameter(const Part_c*, int32_t number) override { return number == fileNumber; }
  Lock_c* ParameterLockOf(int32_t, int32_t set) const override { return lockExists ? &locks[set] : nullptr; }
  void OnEffectParameterChanged(int32_t, Part_c*, int32_t number) override { reactions.push_back(number); }
  void OnParameterChanged(int32_t, Part_c*, int32_t number) override { reactions.push_back(number); }
  void ApplyToModuleCopies(int32_t, int32_t, Part_c*, int32_t number) override { copies.push_back(number); }
  void RouteStartingPart(Part_c*, int32_t) override {}

  void Clear() {
    reactions.clear();
    copies.clear();
  }

  int32_t fileNumber = -1;
  bool lockExists = true;
  mutable Lock_c locks[kInstruments];
  std::vector<int32_t> reactions, copies;
};

class ValueCoreFixture : public testing::Test {
 protected:
  ValueCoreFixture() {
    config.instruments = kInstruments;
    ParaSet_c* shared = nullptr;
    module.SetupParameters(&shared, kInstruments);
    EXPECT_TRUE(map.Allocate());
    map.Set(kLevel, "Level", false, -1, 0, &module, 0);
    map.Set(kCopy, "Copy", false, -1, 0, &module, 1);
    map.Set(kName, "Name", false, -1, 0, &module, 2);
    map.Set(kMarker, "-", false, -1, 0, &module, 0);
    map.Set(kDisabled, "Off", false, -1, 0, &module, 0, true);
    map.SetMarkerIndex(kMarker);
    map.AddParameterMirror(kLevel, kCopy, true);
    life.SetOpened(true);
    // Feedback is sent only after the first block.
    life.AddProcessed(64);
    notices.SetLink(&link);
    controllers.SetFeedbackMode(1);
  }

  // What reached the editor, and the map indices of the records posted to
  // the idle side (changes carried there) and of the feedback records.
  std::vector<int32_t> Notices() {
    std::vector<int32_t> out;
    out.swap(link.changed);
    return out;
  }
  std::vector<int32_t> Posted() { return Drained(queues.Idle(), 0); }
  std::vector<int32_t> Feedback() { return Drained(queues.Audio(), AudioQueueCommand::kControllerFeedback); }
  std::vector<int32_t> Drained(CmdBuffer_c& queue, char code) {
    std::vector<int32_t> out;
    queue.Drain([&](const HoldData_c& r) {
      if (code == 0 || r.code == code) out.push_back(r.b);
    });
    return out;
  }

  // The changes waiting for the next block, as (map index, host index).
  Waits Waiting() {
    Waits out;
    deferred.RetryAll([&](const DeferredChanges::Change& c) { out.emplace_back(c.mapIndex, c.hostIndex); });
    return out;
  }

  Module module;
  std::atomic<int32_t> editInstrument{0};
  ParameterMap map{kTotal, kTotal, kInstruments, editInstrument};
  DeferredChanges deferred;
  SynthConfig config;
  LifeCycleState life;
  const int threadOwner = 0;
  Hooks hooks;
  CommandQueues queues;
  SysGlo_c sysGlo{"Test"};
  CommandPost post{queues, sysGlo, life, config.stride, &threadOwner};
  HostIdentity host;
  shell_fakes::NoRoutingHooks routingHooks;
  ControllerRouting controllers{routingHooks, routingHooks, routingHooks, map, host, life, deferred, &routingHooks};
  EditorNotices notices{map};
  map_test::RecordingEditor link;
  // The module has no row (a set per program) until a test gives it one.
  ModuleTable_c table;
  AudioPatchBay_c patchBay{AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &table};
  AudioGate gate;
  SignalGraph graph{table, patchBay, gate, post, &threadOwner, kInstruments};
  ParameterValueCore core{map, deferred, config, life, &threadOwner, hooks, graph, {post, controllers, notices}, hooks};
};

// Marks the calling thread as doing the owner's audio work for a scope.
class AudioSide {
 public:
  explicit AudioSide(const void* owner) : state_(AcquireThreadState(owner)) { state_.audioSide = true; }
  ~AudioSide() {
    state_.audioSide = false;
    ReleaseThreadState(state_);
  }

 private:
  SynthThreadState& state_;
};

TEST_F(ValueCoreFixture, AHostChangeIsSetNowWaitsOrLeavesTheAudioSide) {
  struct Case {
    const char* what;
    bool audioSide;
    bool lockBusy;
    bool fileParameter;
    bool set;      // the value and its mirror moved
    bool waits;    // waits for the next block
    bool carried;  // posted to the idle side
  };
  const Case cases[] = {
      {"off the audio side", false, false, false, true, false, false},
      {"audio side, lock free", true, false, false, true, false, false},
      {"audio side, lock busy", true, true, false, false, true, false},
      {"audio side, file parameter", true, false, true, false, false, true},
      {"file parameter off the audio side", false, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t set = 0; set < kInstruments; ++set) {
      module.SetInt(set, 0, 0);
      module.SetInt(set, 1, 0);
    }
    hooks.Clear();
    hooks.fileNumber = c.fileParameter ? 0 : -1;
    {
      LockHolder holder(hooks.locks[0]);
      if (!c.lockBusy) holder.Release();
      std::optional<AudioSide> audio;
      if (c.audioSide) audio.emplace(&threadOwner);
      core.SetParameterValue(kLevel, 1.0f);
    }
    EXPECT_EQ(module.GetInt(0, 0), c.set ? 100 : 0);
    EXPECT_EQ(module.GetInt(0, 1), c.set ? 100 : 0);
    // The other instrument's set did not move.
    EXPECT_EQ(module.GetInt(1, 0), 0);
    EXPECT_EQ(Notices(), c.set ? (std::vector<int32_t>{kLevel, kCopy}) : std::vector<int32_t>{});
    EXPECT_EQ(Feedback().empty(), !c.set);
    EXPECT_EQ(Waiting(), c.waits ? Waits({{kLevel, kLevel}}) : Waits());
    EXPECT_EQ(Posted(), c.carried ? std::vector<int32_t>{kLevel} : std::vector<int32_t>{});
    EXPECT_EQ(life.HostCallCount(), 0);
  }
}

TEST_F(ValueCoreFixture, IndicesThatChangeNothing) {
  struct Case {
    const char* what;
    int32_t hostIndex;
    bool open;
  };
  const Case cases[] = {
      {"before open", kLevel, false}, {"negative", -1, true},       {"the marker", kMarker, true},
      {"disabled", kDisabled, true},  {"no owner", kNoOwner, true}, {"past the map", kTotal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    module.SetInt(0, 0, 7);
    hooks.Clear();
    life.SetOpened(c.open);
    core.SetParameterValue(c.hostIndex, 1.0f);
    EXPECT_EQ(module.GetInt(0, 0), 7);
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(hooks.reactions.empty());
  }
  life.SetOpened(false);
  EXPECT_EQ(core.GetParameterValue(kLevel), 0.0f);
}

// A set without its lock's owner drops the change; a single-set module
// needs no lock at all.
TEST_F(ValueCoreFixture, AChangeNeedsTheLockOfItsSetUnlessItsModuleHasOneSet) {
  hooks.lockExists = false;
  EXPECT_TRUE(core.SetValueLocked(kLevel, &module, 0, 0, 1.0f, true));
  EXPECT_EQ(module.GetInt(0, 0), 50);
  EXPECT_TRUE(Notices().empty());
  // The module's row keeps one set.
  table.RegisterModuleRow(nullptr, &module, 0, 1, kStoreSingle);
  EXPECT_TRUE(core.SetValueLocked(kLevel, &module, 0, 0, 1.0f, true));
  EXPECT_EQ(module.GetInt(0, 0), 100);
  EXPECT_EQ(hooks.reactions, std::vector<int32_t>{0});
  EXPECT_EQ(hooks.copies, std::vector<int32_t>{0});
  EXPECT_EQ(Notices(), std::vector<int32_t>{kLevel});
}

// A text is written like a change of its set, under the set's lock when it
// has one; an index without an owner writes nothing.
TEST_F(ValueCoreFixture, ATextIsWrittenAsAChangeOfItsSet) {
  struct Case {
    const char* what;
    int32_t mapIndex;
    bool lockExists;
    bool written;
  };
  const Case cases[] = {
      {"a text with its set's lock", kName, true, true},
      {"a set without a lock's owner", kName, false, true},
      {"no owner", kNoOwner, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    module.SetText(0, 2, "old");
    hooks.Clear();
    hooks.lockExists = c.lockExists;
    EXPECT_EQ(core.SetParameterFromText(c.mapIndex, "new pattern"), c.written);
    std::string text;
    module.GetTextString(0, 2, text);
    EXPECT_EQ(text, c.written ? "new pattern" : "old");
    const std::vector<int32_t> changed = c.written ? std::vector<int32_t>{2} : std::vector<int32_t>{};
    EXPECT_EQ(hooks.reactions, changed);
    EXPECT_EQ(hooks.copies, changed);
    EXPECT_EQ(Notices(), c.written ? std::vector<int32_t>{kName} : std::vector<int32_t>{});
    // No automation and no feedback follow a text.
    EXPECT_TRUE(Feedback().empty());
    EXPECT_TRUE(Posted().empty());
  }
  EXPECT_FALSE(core.SetParameterFromText(kName, nullptr));
}

// A display reads the set a host's change writes: an edit-instrument entry
// the instrument of the host index; the audio thread never waits for it.
TEST_F(ValueCoreFixture, ADisplayIsReadFromTheSetOfTheHostIndexUnderItsLock) {
  module.SetInt(0, 0, 10);
  module.SetInt(1, 0, 90);
  auto shown = [&](int32_t set) {
    char text[64] = {};
    module.GetDisplay(set, 0, text, sizeof text);
    return std::string(text);
  };
  ASSERT_NE(shown(0), shown(1));
  struct Case {
    const char* what;
    int32_t hostIndex;
    bool audioThread;
    bool lockBusy;
    std::string text;
  };
  const Case cases[] = {
      {"instrument 0", kLevel, false, false, shown(0)},
      {"instrument 1", config.stride + kLevel, false, false, shown(1)},
      {"past the last instrument", 5 * config.stride + kLevel, false, false, shown(1)},
      {"audio thread, lock free", config.stride + kLevel, true, false, shown(1)},
      {"audio thread, lock busy", config.stride + kLevel, true, true, ""},
      {"no owner", kNoOwner, false, false, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char text[64] = "untouched";
    {
      LockHolder holder(hooks.locks[1]);
      if (!c.lockBusy) holder.Release();
      std::optional<platform::AudioThreadScope> audio;
      if (c.audioThread) audio.emplace();
      core.GetParameterDisplayText(c.hostIndex, text, sizeof text);
    }
    EXPECT_EQ(std::string(text), c.text);
  }
  // At most length - 1 characters: the start of the whole text.
  char small[3] = "xx";
  core.GetParameterDisplayText(config.stride + kLevel, small, sizeof small);
  EXPECT_EQ(std::string(small), shown(1).substr(0, 2));
}

// A pair registered both ways moves its target once and does not come back;
// a walk of every pair makes each target its source's value again.
TEST_F(ValueCoreFixture, MirrorsFollowTheirSourceWithoutBouncing) {
  core.SetParameterValue(kCopy, 0.25f);
  EXPECT_EQ(module.GetInt(0, 1), 25);
  EXPECT_EQ(module.GetInt(0, 0), 25);
  EXPECT_EQ(Notices(), (std::vector<int32_t>{kCopy, kLevel}));
  module.SetInt(0, 0, 80);
  core.PropagateMirrors(-1, 0.0f);
  EXPECT_EQ(module.GetInt(0, 1), 80);
  EXPECT_EQ(module.GetInt(0, 0), 80);
}

}  // namespace
}  // namespace value_core_test
