// The record table on its own: which owner operation each queue record
// reaches and with what, the records it handles without the owner (routes,
// error boxes, work passed from queue A to the idle queue), and the records
// it must refuse (routes of an instrument that does not exist).
#include "shell/IdleDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/AudioPatchBay.h"
#include "shell/CommandPost.h"
#include "shell/QueueCommand.h"
#include "shell/SysGlo.h"
#include "tests/shell/mapsynth_support.h"

namespace idle_dispatch_test {
namespace {

// With two instruments, kInstruments itself and -1 are both out of range for route records.
constexpr int32_t kInstruments = 2;
// Map indices per instrument: a host index is instrument × kStride + map index, so instrument 1,
// index 5 gives 64 + 5 = 69.
constexpr int32_t kStride = 64;

// The Synth, the value core and the side effects in one, writing one log.
class RecordingDispatchHooks : public IdleDispatchHooks_i, public IdleValues_i, public EditInstrumentSwitch_i {
 public:
  void HandleAudioRecord(const HoldData_c& r) override { Log("audio", r.code, r.a, r.b); }
  void HandleProgramRecord(const HoldData_c& r) override { Log("program", r.code, r.a, r.b); }
  void SelectEditInstrument(int32_t instrument) override { Log("edit", 'O', instrument, 0); }
  void SetMappedValue(int32_t set, int32_t mapIndex, float value) override {
    Log("file value", 'V', set, mapIndex);
    values.push_back(value);
  }
  void SetParameterValue(int32_t hostIndex, float value) override {
    Log("host value", 'U', hostIndex, 0);
    values.push_back(value);
  }
  void OnParameterChanged(int32_t set, Part_c* part, int32_t number) override {
    Log("reaction", 0, set, number);
    owners.push_back(part);
  }
  void RunReaction(int32_t set, Part_c* part, int32_t number) override {
    Log("locked reaction", 0, set, number);
    owners.push_back(part);
  }
  void RequestDisplayUpdate() override { Log("display", 'D', 0, 0); }
  void PublishOutputCount() override { Log("outputs", 'L', 0, 0); }
  // Logs the numeric code as a character, so code 15 appears in the expected text as the control
  // character \x0f.
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void*) override {
    Log("editor", static_cast<char>(code), a, b);
    return true;
  }

  // The code is written only when it is non-zero: Log("edit", 'O', 1, 0) gives "edit O 1 0", and
  // Log("reaction", 0, 1, 7) gives "reaction 1 7".
  void Log(const char* what, char code, int32_t a, int32_t b) {
    log.push_back(std::string(what) + " " + (code != 0 ? std::string(1, code) + " " : "") + std::to_string(a) + " " +
                  std::to_string(b));
  }
  std::vector<std::string> log;
  std::vector<Part_c*> owners;
  std::vector<float> values;
};

// Records which instrument's routes are applied instead of applying them.
class RecordingPatchBay : public AudioPatchBay_c {
 public:
  RecordingPatchBay() : AudioPatchBay_c(1, 1, nullptr) {}
  void ApplyRoutesForInstrument(int32_t instrument) override { applied.push_back(instrument); }
  std::vector<int32_t> applied;
};

class IdleDispatchTest : public ::testing::Test {
 protected:
  std::vector<HoldData_c> DrainIdle() {
    std::vector<HoldData_c> out;
    queues_.Idle().Drain([&](const HoldData_c& r) { out.push_back(r); });
    return out;
  }
  // Declaration order matters: post_ is built from queues_, sysGlo_ and life_, and dispatch_ from
  // post_ and patchBay_, so each must come first.
  RecordingDispatchHooks hooks_;
  RecordingPatchBay patchBay_;
  CommandQueues queues_;
  SysGlo_c sysGlo_{"Test"};
  LifeCycleState life_;
  CommandPost post_{queues_, sysGlo_, life_, kStride, this};
  // hooks_ is passed once for each of the three interfaces it serves.
  IdleDispatch dispatch_{hooks_, hooks_, hooks_, post_, patchBay_, kInstruments, kStride};
};

// The three voice-side records reach HandleAudioRecord as Q, S and Y. Routes for instrument 1
// reach the patch bay, while routes for 2 and -1 are refused. Code 0 leaves no trace, and 'Z' goes
// on to the idle queue.
TEST_F(IdleDispatchTest, AudioRecordsReachTheVoiceSideTheRoutesOrTheIdleQueue) {
  int payload = 0;
  const HoldData_c records[] = {
      CommandQueues::Command(AudioQueueCommand::kNote, 1, 0, nullptr, nullptr),
      CommandQueues::Command(AudioQueueCommand::kReleaseNotes, 0, 0, nullptr, nullptr),
      CommandQueues::Command(AudioQueueCommand::kControllerFeedback, 1, -1, nullptr, nullptr),
      CommandQueues::Command(AudioQueueCommand::kApplyRoutes, 1, 0, nullptr, nullptr),
      CommandQueues::Command(AudioQueueCommand::kApplyRoutes, kInstruments, 0, nullptr, nullptr),
      CommandQueues::Command(AudioQueueCommand::kApplyRoutes, -1, 0, nullptr, nullptr),
      CommandQueues::Command(0, 5, 5, nullptr, nullptr),
      CommandQueues::Command('Z', 3, 4, &payload, &payload),
  };
  // Every record runs before any check, so the log holds them all in their order.
  for (const HoldData_c& r : records) dispatch_.RunAudioRecord(r);
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"audio Q 1 0", "audio S 0 0", "audio Y 1 -1"}));
  EXPECT_EQ(patchBay_.applied, (std::vector<int32_t>{1}));
  // Passed on with its first pointer only.
  const std::vector<HoldData_c> passed = DrainIdle();
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].code, 'Z');
  EXPECT_EQ(passed[0].a, 3);
  EXPECT_EQ(passed[0].b, 4);
  EXPECT_EQ(passed[0].p1, &payload);
  // The second pointer is not carried over, so the idle record has p2 null even though the audio
  // record had one.
  EXPECT_EQ(passed[0].p2, nullptr);
}

// Each program code from E to N goes to HandleProgramRecord unchanged, with the same a and b.
TEST_F(IdleDispatchTest, IdleRecordsReachTheirOwnerOperation) {
  Part_c* part = &sysGlo_;
  const char programCodes[] = {'E', 'F', 'I', 'J', 'K', 'M', 'N'};
  for (char code : programCodes) {
    HoldData_c r = CommandQueues::Command(code, 1, 2, nullptr, nullptr);
    dispatch_.RunIdleRecord(r);
  }
  HoldData_c records[] = {
      CommandQueues::Command(IdleQueueCommand::kEditInstrument, 1, 0, nullptr, nullptr),
      CommandQueues::Value(IdleQueueCommand::kParameterValue, 1, 7, 0.75f),
      CommandQueues::Value(IdleQueueCommand::kHostParameterValue, 1, 5, 0.25f),
      CommandQueues::Command(IdleQueueCommand::kParameterReaction, 1, 7, part, nullptr),
      CommandQueues::Command(IdleQueueCommand::kLockedReaction, 0, 3, part, nullptr),
      CommandQueues::Command(IdleQueueCommand::kDisplayUpdate, 0, 0, nullptr, nullptr),
      CommandQueues::Command(IdleQueueCommand::kOutputCount, 0, 0, nullptr, nullptr),
      CommandQueues::Command(0, 9, 9, nullptr, nullptr),
      CommandQueues::Command(15, 2, 3, nullptr, nullptr),
  };
  // Run in array order; the log order below must match it.
  for (HoldData_c& r : records) dispatch_.RunIdleRecord(r);
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{
                            "program E 1 2", "program F 1 2", "program I 1 2", "program J 1 2", "program K 1 2",
                            "program M 1 2", "program N 1 2", "edit O 1 0",
                            // set, map index; instrument x stride + map index
                            "file value V 1 7", "host value U " + std::to_string(kStride + 5) + " 0", "reaction 1 7",
                            "locked reaction 0 3", "display D 0 0", "outputs L 0 0", "editor \x0f 2 3"}));
  // Only the two reaction records carry an owner, and both pass the same part through unchanged.
  EXPECT_EQ(hooks_.owners, (std::vector<Part_c*>{part, part}));
  EXPECT_EQ(hooks_.values, (std::vector<float>{0.75f, 0.25f}));
  // None of these records is passed on to the idle queue.
  EXPECT_TRUE(DrainIdle().empty());
}

// The message sink is swapped for a recorder and put back right after the run, so later tests use
// the previous sink.
TEST_F(IdleDispatchTest, AnErrorBoxIsShownAndItsTextGivenBack) {
  map_test::RecordingSink sink;
  platform::MessageSink* previous = platform::SetMessageSink(&sink);
  // p1 holds a queued copy of the text and p2 the title; the sink records them as "title|text".
  HoldData_c r =
      CommandQueues::Command(IdleQueueCommand::kErrorBox, 0, 0, CopyQueueText("lost"), const_cast<char*>("Load Error"));
  dispatch_.RunIdleRecord(r);
  platform::SetMessageSink(previous);
  EXPECT_EQ(sink.boxes, (std::vector<std::string>{"Load Error|lost"}));
  // The address sanitizer run reports the text if it was not freed.
  EXPECT_EQ(r.p1, nullptr);
  // An error box needs none of the hooks, so nothing reaches the log.
  EXPECT_TRUE(hooks_.log.empty());
}

}  // namespace
}  // namespace idle_dispatch_test
