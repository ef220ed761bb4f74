// The signal graph over a module table and a patch bay: which row a module
// belongs to, which copies a change reaches, the storage kind of a set, and
// where an instrument's routes are applied (at once, or handed to the audio
// side when a block may be running).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "moduletable_fakes.h"
#include "shell/AudioGate.h"
#include "shell/AudioPatchBay.h"
#include "shell/CommandPost.h"
#include "shell/CommandQueues.h"
#include "shell/InBuffer2.h"
#include "shell/LifeCycleState.h"
#include "shell/QueueCommand.h"
#include "shell/SignalGraph.h"
#include "shell/SynthThreadState.h"
#include "shell/SysGlo.h"

namespace {

using bustest::FakeModule;
using bustest::FakeSettings;
using bustest::FakeShell;

// Counts the recalculations a change of a copy sends it.
class CountingModule : public FakeModule {
 public:
  void Recalculate(int32_t reason, int32_t set, int32_t index) override {
    FakeModule::Recalculate(reason, set, index);
    recalcs.push_back({reason, set, index});
  }
  struct Call {
    int32_t reason, set, index;
  };
  std::vector<Call> recalcs;
};

// Binds rows with the graph as their modules' link, as the shell does.
class GraphHost : public FakeShell {
 public:
  ShellLink_c* GetRowShellLink() override { return link; }
  int32_t GetEffectProgramSlots() override { return 2; }
  ShellLink_c* link = nullptr;
};

class SignalGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { shell.link = &graph; }

  static constexpr int32_t kInstruments = 4;

  // Opens the gate as resume does: no closer, ready.
  void OpenGate() { gate.Publish(true); }
  int32_t PostedRoutes(int32_t* instrument) {
    int32_t count = 0;
    HoldData_c record;
    while (queues.Audio().Pop(&record)) {
      if (record.code == AudioQueueCommand::kApplyRoutes) {
        ++count;
        *instrument = record.a;
      }
    }
    return count;
  }

  GraphHost shell;
  ModuleTable_c table{&shell};
  AudioPatchBay_c bay{AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &table};
  AudioGate gate;
  CommandQueues queues;
  SysGlo_c sysGlo{"SignalGraphTest"};
  LifeCycleState life;
  const int owner = 0;  // the key of the graph's owner's thread state
  CommandPost post{queues, sysGlo, life, 8, &owner};
  SignalGraph graph{table, bay, gate, post, &owner, kInstruments};
};

TEST_F(SignalGraphTest, ARowIsFoundByItsFirstColumnBeforeAnyLaterColumn) {
  FakeModule a, b, shared;
  int32_t early = -1, late = -1, single = -1;
  // The shared module sits in column 1 of the first row and column 0 of the second.
  graph.RegisterModuleRow(&early, &a, 0, 2, kStorePerProgram);
  ASSERT_TRUE(graph.SetModuleRowEntry(early, 1, &shared));
  graph.RegisterModuleRow(&late, &shared, 1, 2, kStorePerProgram);
  ASSERT_TRUE(graph.SetModuleRowEntry(late, 1, &b));
  graph.RegisterModuleRow(&single, &b, 2, 1, kStorePerProgram);
  ASSERT_GE(late, 0);

  EXPECT_EQ(graph.FindModuleRow(&shared), late);
  EXPECT_EQ(graph.FindModuleRow(&b), single) << "a first column wins over an earlier row's later column";
  EXPECT_EQ(graph.FindModuleRow(&a), early);
  FakeModule stranger;
  EXPECT_EQ(graph.FindModuleRow(&stranger), -1);
  EXPECT_EQ(graph.FindModuleRow(nullptr), -1);
  EXPECT_FALSE(graph.SetModuleRowEntry(late, 2, &a)) << "a column outside the row";
}

TEST_F(SignalGraphTest, AChangeReachesTheCopiesPlayingTheSameSet) {
  CountingModule copies[4];
  int32_t row = -1;
  graph.RegisterModuleRow(&row, &copies[0], 0, 4, kStorePerProgram);
  for (int32_t c = 1; c < 4; ++c) ASSERT_TRUE(graph.SetModuleRowEntry(row, c, &copies[c]));
  const int32_t sets[4] = {1, 0, 1, 1};
  for (int32_t c = 0; c < 4; ++c) copies[c].UseSet(sets[c]);

  // Reached through the link every bound module holds.
  ShellLink_c* link = copies[1].GetShell();
  ASSERT_EQ(link, &graph);
  link->ApplyToModuleCopies(1, 1, &copies[1], 5);
  for (int32_t c = 0; c < 4; ++c) {
    if (sets[c] != 1) {
      EXPECT_TRUE(copies[c].recalcs.empty()) << "copy " << c << " plays another set";
      continue;
    }
    ASSERT_EQ(copies[c].recalcs.size(), 1u) << "copy " << c;
    EXPECT_EQ(copies[c].recalcs[0].reason, 1);
    EXPECT_EQ(copies[c].recalcs[0].set, 1);
    EXPECT_EQ(copies[c].recalcs[0].index, 5);
  }

  // A module of no row changes nothing.
  CountingModule loose;
  graph.ApplyToModuleCopies(1, 1, &loose, 5);
  EXPECT_TRUE(loose.recalcs.empty());
}

// A host write's module hands the change to its copies itself; the value
// core asks whether that round ran before it runs one of its own. Only the
// same change for the same part, made on the asking thread after the count
// it took, answers yes: any other field apart (another copy of the row too,
// which a module's own change never names), no round since, or a round on
// another thread or of another graph leaves the second round to run.
TEST_F(SignalGraphTest, AHandOffIsKnownOnlyAsTheSameChangeOfTheRowOnTheAskingThread) {
  CountingModule copies[2], other;
  int32_t row = -1, otherRow = -1;
  graph.RegisterModuleRow(&row, &copies[0], 0, 2, kStorePerProgram);
  ASSERT_TRUE(graph.SetModuleRowEntry(row, 1, &copies[1]));
  graph.RegisterModuleRow(&otherRow, &other, 1, 1, kStorePerProgram);
  for (CountingModule* m : {&copies[0], &copies[1], &other}) m->UseSet(1);

  struct Asked {
    const char* what;
    int32_t flag, set;
    const Part_c* part;
    int32_t index;
    bool handedOver;
  };
  const Asked kAsked[] = {
      {"the change itself", 1, 1, &copies[0], 5, true},
      {"another copy of the row", 1, 1, &copies[1], 5, false},
      {"another parameter", 1, 1, &copies[0], 6, false},
      {"another set", 1, 2, &copies[0], 5, false},
      {"another reason", 2, 1, &copies[0], 5, false},
      {"another row", 1, 1, &other, 5, false},
  };
  for (const Asked& asked : kAsked) {
    SCOPED_TRACE(asked.what);
    const uint32_t since = graph.HandOffs();
    EXPECT_FALSE(graph.HandedOver(since, 1, 1, &copies[0], 5)) << "no round since the count";
    graph.ApplyToModuleCopies(1, 1, &copies[0], 5);
    EXPECT_NE(graph.HandOffs(), since);
    EXPECT_EQ(graph.HandedOver(since, asked.flag, asked.set, asked.part, asked.index), asked.handedOver);
  }

  // A round of this thread's count made on another thread, or by another
  // graph over the same table, is none of this thread's.
  const uint32_t since = graph.HandOffs();
  std::thread([&] { graph.ApplyToModuleCopies(1, 1, &copies[0], 5); }).join();
  EXPECT_FALSE(graph.HandedOver(since, 1, 1, &copies[0], 5)) << "another thread's round";
  SignalGraph twin{table, bay, gate, post, &owner, kInstruments};
  twin.ApplyToModuleCopies(1, 1, &copies[0], 5);
  EXPECT_FALSE(graph.HandedOver(since, 1, 1, &copies[0], 5)) << "another graph's round";
  EXPECT_TRUE(twin.HandedOver(since, 1, 1, &copies[0], 5));
}

TEST_F(SignalGraphTest, TheRowWalkStopsAtAnEmptyColumn) {
  FakeModule modules[4];
  int32_t row = -1;
  graph.RegisterModuleRow(&row, &modules[0], 0, 4, kStorePerProgram);
  ASSERT_TRUE(graph.SetModuleRowEntry(row, 1, &modules[1]));
  ASSERT_TRUE(graph.SetModuleRowEntry(row, 3, &modules[3]));  // column 2 stays empty
  for (FakeModule& m : modules) m.UseSet(0);

  std::vector<Part_c*> seen;
  int32_t cursor = 0;
  while (Part_c* m = graph.NextModuleOfRow(row, &cursor, 0)) seen.push_back(m);
  EXPECT_EQ(seen, (std::vector<Part_c*>{&modules[0], &modules[1]}));
  EXPECT_EQ(graph.NextModuleOfRow(row, nullptr, 0), nullptr);
  int32_t past = 4;
  EXPECT_EQ(graph.NextModuleOfRow(row, &past, 0), nullptr);
}

TEST_F(SignalGraphTest, StorageKindOfASetDefaultsToPerProgram) {
  FakeModule perProgram, perEffect, single;
  int32_t row = -1;
  graph.RegisterModuleRow(&row, &perProgram, 0, 1, kStorePerProgram);
  graph.RegisterModuleRow(&row, &perEffect, 1, 1, kStorePerEffectProgram);
  graph.RegisterModuleRow(&row, &single, 2, 1, kStoreSingle);
  ParaSet_c* unrowed = nullptr;
  FakeModule loose;
  loose.SetupParameters(&unrowed, 1);

  struct Case {
    const ParaSet_c* set;
    int32_t kind;
  };
  const Case cases[] = {
      {perProgram.GetParaSet(), kStorePerProgram},
      {perEffect.GetParaSet(), kStorePerEffectProgram},
      {single.GetParaSet(), kStoreSingle},
      {unrowed, kStorePerProgram},
      {nullptr, kStorePerProgram},
  };
  for (const Case& c : cases) EXPECT_EQ(graph.GetStorageKind(c.set), c.kind);
  EXPECT_NE(unrowed, nullptr);
}

TEST_F(SignalGraphTest, RoutesApplyAtOnceOnlyWhereNoBlockCanRunMeanwhile) {
  struct Case {
    const char* what;
    bool gateOpen;
    bool audioSide;
    bool appliedNow;
  };
  const Case cases[] = {
      {"gate closed (open, load before resume)", false, false, true},
      {"a block may run: handed to the audio side", true, false, false},
      {"on the audio side itself", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeModule voices[2];
    FakeSettings settings;
    InBuffer2_c bus;
    ModuleTable_c rows{&shell};
    AudioPatchBay_c patches{AudioPatchBay_c::kShellCapacity, AudioPatchBay_c::kShellCapacity, &rows};
    AudioGate doors;
    SignalGraph g{rows, patches, doors, post, &owner, kInstruments};
    int32_t row = -1;
    g.RegisterModuleRow(&row, &voices[0], 0, 2, kStorePerProgram);
    ASSERT_TRUE(g.SetModuleRowEntry(row, 1, &voices[1]));
    ASSERT_EQ(g.AddSignalRoute("Osc", row, &bus, nullptr, &settings, FakeSettings::kParameter, 1), 1);
    settings.values[2] = 1;
    for (FakeModule& v : voices) v.UseSet(2);
    if (c.gateOpen) doors.Publish(true);

    {
      SynthThreadState& state = AcquireThreadState(&owner);
      const bool was = state.audioSide;
      state.audioSide = c.audioSide;
      g.ApplySignalRoutes(2);
      state.audioSide = was;
      ReleaseThreadState(state);
    }
    int32_t posted = -1;
    const int32_t records = PostedRoutes(&posted);
    for (FakeModule& v : voices) EXPECT_EQ(v.GetPatchLink(true), c.appliedNow ? &bus : nullptr);
    EXPECT_EQ(records, c.appliedNow ? 0 : 1);
    if (!c.appliedNow) {
      EXPECT_EQ(posted, 2);
    }
  }
}

TEST_F(SignalGraphTest, RoutesOfAnInstrumentOutsideTheTableAreIgnored) {
  for (const int32_t instrument : {-1, kInstruments}) {
    OpenGate();
    graph.ApplySignalRoutes(instrument);
    int32_t posted = -1;
    EXPECT_EQ(PostedRoutes(&posted), 0) << instrument;
  }
}

TEST_F(SignalGraphTest, AFixedRouteReachesTheRowAtOnce) {
  FakeModule voices[3];
  InBuffer2_c a, b, input;
  int32_t row = -1;
  graph.RegisterModuleRow(&row, &voices[0], 0, 3, kStorePerProgram);
  for (int32_t c = 1; c < 3; ++c) ASSERT_TRUE(graph.SetModuleRowEntry(row, c, &voices[c]));
  graph.ConnectRowInput(row, &input, 0);
  EXPECT_EQ(table.GetSharedBusCount(), 1);
  EXPECT_EQ(graph.AddSignalRoute("Pan", row, &a, &b, nullptr, -1, 0), 1);
  for (FakeModule& v : voices) {
    EXPECT_EQ(v.GetPatchLink(true), &a);
    EXPECT_EQ(v.GetPatchLink(false), &b);
  }
}

}  // namespace
