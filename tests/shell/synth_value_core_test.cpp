// The one core through which values change: the parameter lock, nesting,
// module copies, change callbacks, the feedback records a change posts, the
// editor's change path, stepping and setting from text.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>

#include "shell/CommandPost.h"
#include "shell/EditorNotices.h"
#include "shell/ParameterMap.h"
#include "shell/QueueCommand.h"
#include "shell/SynthParts.h"
#include "tests/shell/lock_holder.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

using ValueCoreTest = MapFixture;

// Every copy of the module whose current set is the changed one recalculates.
TEST_F(ValueCoreTest, AChangeRecalculatesTheModuleCopiesOfItsSet) {
  auto synth = MakeMap();
  for (int32_t copy = 0; copy < 3; ++copy) {
    synth->Values(copy).NoteOn(copy == 2 ? 1 : 0, Note_c(60, 100), false, false);
    synth->Values(copy).recalculations.store(0);
  }
  synth->setParameter(kCutoff, 0.25f);
  // Copies 0 and 1 play set 0; copy 2 plays instrument 1's set.
  EXPECT_GE(synth->Values(0).recalculations.load(), 1);
  EXPECT_GE(synth->Values(1).recalculations.load(), 1);
  EXPECT_EQ(synth->Values(2).recalculations.load(), 0);
  EXPECT_EQ(synth->Values(1).lastRecalculated.load(), ValuePart::kCutoffNumber);
  synth->setParameter(kStride + kCutoff, 0.25f);
  EXPECT_GE(synth->Values(2).recalculations.load(), 1);
}

// A change waits for another thread's change of the same instrument; a
// single-set module takes no lock at all.
TEST_F(ValueCoreTest, HostChangesWaitForTheInstrumentsParameterLock) {
  auto synth = MakeMap();
  LockHolder holder(synth->InstrumentAt(0).GetRenderLockB());
  std::atomic<bool> cutoffDone{false};
  std::thread host([&] {
    synth->setParameter(kCutoff, 1.0f);
    cutoffDone.store(true);
  });
  // Instrument 1 and the single-set module are not behind that lock.
  synth->setParameter(kIns1Gain, 1.0f);
  synth->setParameter(kSingle, 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kIns1Gain), 1.0f);
  EXPECT_FLOAT_EQ(synth->getParameter(kSingle), 1.0f);
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(cutoffDone.load());
  holder.Release();
  host.join();
  EXPECT_FLOAT_EQ(synth->getParameter(kCutoff), 1.0f);
}

// Setting from text takes the same lock: a text written in pieces is never
// read half done by a reader that holds the lock.
TEST_F(ValueCoreTest, SettingFromTextWaitsForTheParameterLock) {
  auto synth = MakeMap();
  LockHolder holder(synth->InstrumentAt(0).GetRenderLockB());
  std::atomic<bool> done{false};
  std::thread editor([&] {
    synth->SetParameterFromText(kName, "pattern");
    done.store(true);
  });
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(done.load());
  holder.Release();
  editor.join();
  std::string text;
  synth->Parts().GetParameterMap().GetParameterTextString(kName, text);
  EXPECT_EQ(text, "pattern");
}

// A change made inside another change's side effects runs under the lock the
// outer one took, and the outer one still holds it afterwards.
TEST_F(ValueCoreTest, ANestedChangeNeitherRetakesNorReleasesTheLock) {
  auto synth = MakeMap();
  synth->nestedTarget = kReso;
  synth->setParameter(kCutoff, 0.5f);
  EXPECT_EQ(synth->nestedLockHeld.load(), 1);
  EXPECT_NEAR(synth->getParameter(kReso), 0.5f, 0.01f);
  // Released at the end: another thread may take it.
  std::atomic<bool> free{false};
  std::thread other([&] {
    Lock_c& lock = synth->InstrumentAt(0).GetRenderLockB();
    free.store(lock.TryEnter());
    if (free.load()) lock.Leave();
  });
  other.join();
  EXPECT_TRUE(free.load());
}

TEST_F(ValueCoreTest, EveryChangeRunsTheEntrysCallbackOnce) {
  auto synth = MakeMap();
  synth->setParameter(kCutoff, 0.1f);
  synth->setParameterAutomated(kEditorOnly, 0.5f);
  synth->Parts().ValueCore().SetParameterWithMirrors(kMode, &synth->Values(), 0, ValuePart::kModeNumber, 1.0f);
  EXPECT_EQ(synth->callbacks[kCutoff].load(), 1);
  EXPECT_EQ(synth->callbacks[kEditorOnly].load(), 1);
  EXPECT_EQ(synth->callbacks[kMode].load(), 1);
  // Setting from text and the plain integer setter run no callback.
  synth->SetParameterFromText(kName, "x");
  synth->Parts().GetParameterMap().SetParameterInt(kMode, 0);
  EXPECT_EQ(synth->callbacks[kName].load(), 0);
  EXPECT_EQ(synth->callbacks[kMode].load(), 1);
}

// Feedback records are posted only while feedback is sent, and one per
// parameter however often it changes before the next block.
TEST_F(ValueCoreTest, FeedbackRecordsOnlyInSendModeAndWithoutDuplicates) {
  auto synth = MakeMap();
  Block(*synth, 32);
  auto feedbackRecords = [&] {
    int count = 0;
    HoldData_c r;
    while (synth->Parts().Post().Queues().Audio().Pop(&r))
      count += r.code == AudioQueueCommand::kControllerFeedback ? 1 : 0;
    return count;
  };
  for (int i = 0; i < 50; ++i) synth->setParameter(kCutoff, static_cast<float>(i) / 50.0f);
  EXPECT_EQ(feedbackRecords(), 0);
  synth->setParameter(kCCMode, 1.0f);
  // The full burst of every assignment (b = -1), and the mode's own change.
  EXPECT_EQ(feedbackRecords(), 2);
  for (int i = 0; i < 50; ++i) synth->setParameter(kCutoff, static_cast<float>(i) / 50.0f);
  for (int i = 0; i < 50; ++i) synth->setParameter(kStride + kCutoff, static_cast<float>(i) / 50.0f);
  EXPECT_EQ(feedbackRecords(), 2);
}

TEST_F(ValueCoreTest, TheEditorsChangeIsAutomatedExceptSoloMuteAndEditorIndices) {
  auto synth = MakeMap();
  synth->setParameterAutomated(kCutoff, 0.5f);
  synth->setParameterAutomated(kIns1Gain, 0.5f);  // instrument 1: its host index
  synth->setParameterAutomated(kSolo, 1.0f);
  synth->setParameterAutomated(kMute, 1.0f);
  synth->setParameterAutomated(kEditorOnly, 1.0f);
  ASSERT_EQ(mapHost_.automated.size(), 2u);
  EXPECT_EQ(mapHost_.automated[0].first, kCutoff);
  EXPECT_EQ(mapHost_.automated[1].first, kStride + kIns1Gain);
  // The quiet ones still changed, for instrument 1, which editing its gain
  // made the edit instrument.
  EXPECT_EQ(synth->Parts().GetSynGloIns().GetInt(1, SynGloIns_c::kMute), 1);
  EXPECT_EQ(synth->Values().GetInt(1, ValuePart::kEditorOnlyNumber), 10);
}

TEST_F(ValueCoreTest, EditingAFixedInstrumentsControlMakesItTheEditInstrument) {
  struct Case {
    const char* what;
    int32_t mapIndex;
    int32_t editAfter;
  };
  for (const Case& c : {Case{"follows edit", kIns1Gain, 1}, Case{"does not follow", kIns1Quiet, 0},
                        Case{"edit-instrument entry", kCutoff, 0}, Case{"synth-wide setting", kGloTune, 0}}) {
    SCOPED_TRACE(c.what);
    auto synth = MakeMap();
    synth->setParameterAutomated(c.mapIndex, 0.7f);
    EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), c.editAfter);
    synth->Parts().SideEffects().SelectEditInstrument(0);
    synth->SetParameterFromText(c.mapIndex, "5");
    EXPECT_EQ(synth->Parts().SideEffects().GetEditInstrument(), c.editAfter);
  }
}

TEST_F(ValueCoreTest, SteppingStaysInsideTheRange) {
  auto synth = MakeMap();
  synth->setParameter(kCutoff, 1.0f);
  synth->StepParameter(kCutoff, 1);
  EXPECT_FLOAT_EQ(synth->getParameter(kCutoff), 1.0f);
  synth->StepParameter(kCutoff, -1);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 99);
  synth->setParameter(kCutoff, 0.0f);
  synth->StepParameter(kCutoff, 0);  // 0 counts as down
  EXPECT_FLOAT_EQ(synth->getParameter(kCutoff), 0.0f);
  synth->StepParameter(kCutoff, 3);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 1);
}

TEST_F(ValueCoreTest, SettingFromTextSelectsListEntriesAndTellsTheEditor) {
  auto synth = MakeMap();
  RecordingEditor editor;
  synth->Parts().Notices().SetLink(&editor);
  synth->logChanges = true;
  synth->SetParameterFromText(kMode, "Tri ");
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kModeNumber), 2);
  EXPECT_EQ(synth->changes, (std::vector<std::pair<int32_t, int32_t>>{{0, ValuePart::kModeNumber}}));
  EXPECT_EQ(editor.changed, (std::vector<int32_t>{kMode}));
  // No automation and no feedback on this path.
  EXPECT_TRUE(mapHost_.automated.empty());
  synth->SetParameterFromText(kUnmapped, "x");
  synth->SetParameterFromText(kMode, nullptr);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kModeNumber), 2);
  synth->Parts().Notices().SetLink(nullptr);
}

// Values that are no number change nothing; others are clamped.
TEST_F(ValueCoreTest, HostValuesOutsideTheRange) {
  auto synth = MakeMap();
  synth->setParameter(kCutoff, 0.3f);
  synth->setParameter(kCutoff, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 30);
  synth->setParameter(kCutoff, 7.0f);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 100);
  synth->setParameter(kCutoff, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kCutoffNumber), 0);
}

TEST_F(ValueCoreTest, TheStateChunkCarriesTheMappedValues) {
  auto synth = MakeMap();
  synth->setParameter(kCutoff, 0.3f);
  synth->setParameter(kStride + kCutoff, 0.6f);
  void* data = nullptr;
  const VstInt32 size = synth->getChunk(&data, false);
  const std::string saved(static_cast<const char*>(data), static_cast<size_t>(size));
  auto other = MakeMap();
  ASSERT_EQ(other->setChunk(const_cast<char*>(saved.data()), size, false), size);
  EXPECT_EQ(other->Values().GetInt(0, ValuePart::kCutoffNumber), 30);
  EXPECT_EQ(other->Values().GetInt(1, ValuePart::kCutoffNumber), 60);
}

}  // namespace
}  // namespace map_test
