// The idle side: what each idle record leads to, drains that take only what
// was queued when they started, and error-box texts that are freed on every
// path (the address sanitizer run reports any that leak).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/CmdBuffer.h"
#include "platform/os/MessageSink.h"
#include "shell/CommandPost.h"
#include "shell/IdleSide.h"
#include "shell/QueueCommand.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/shell/synth_support.h"

namespace synth_test {
namespace {

class CountingSink : public platform::MessageSink {
 public:
  int ErrorBox(const char* caption, const char* text) override {
    std::lock_guard<std::mutex> guard(mutex);
    boxes.push_back(std::string(caption != nullptr ? caption : "") + "|" + (text != nullptr ? text : ""));
    count.fetch_add(1);
    return 1;
  }
  bool AskYesNo(const char*, const char*) override { return false; }
  std::mutex mutex;
  std::atomic<int> count{0};
  std::vector<std::string> boxes;
};

class SynthQueueTest : public SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    previous_ = platform::SetMessageSink(&sink_);
    synth_ = Make();
    synth_->resume();
  }
  void TearDown() override {
    synth_.reset();
    platform::SetMessageSink(previous_);
    SynthFixture::TearDown();
  }
  void Block() {
    Outputs out(2, 32);
    synth_->processReplacing(nullptr, out.Pointers(), 32);
  }
  CountingSink sink_;
  platform::MessageSink* previous_ = nullptr;
  std::unique_ptr<TestSynth> synth_;
};

TEST_F(SynthQueueTest, ErrorBoxIsShownOnceAtTheNextIdle) {
  ASSERT_TRUE(synth_->Parts().Post().PostErrorBox("Load Error", "This preset could not be loaded!"));
  EXPECT_TRUE(sink_.boxes.empty());
  synth_->fxIdle();
  ASSERT_EQ(sink_.boxes.size(), 1u);
  EXPECT_EQ(sink_.boxes[0], "Load Error|This preset could not be loaded!");
  synth_->fxIdle();
  EXPECT_EQ(sink_.boxes.size(), 1u);
}

TEST_F(SynthQueueTest, ErrorBoxTextsAreFreedWhenDroppedOrLeftQueued) {
  // Fill the idle queue: every record beyond its room is dropped and its
  // text given back; the ones left in the queue are freed with it.
  for (int i = 0; i < CmdBuffer_c::kShellCapacity + 20; ++i) {
    char* text = CopyQueueText("lost");
    synth_->Parts().Post().PostIdleCommand(IdleQueueCommand::kErrorBox, static_cast<int16_t>(i), 0, text, nullptr,
                                           CmdBuffer_c::kAppend);
  }
  // Cancelled records give their texts back too.
  synth_->Parts().Post().Queues().Idle().CancelCode(IdleQueueCommand::kErrorBox);
  synth_->fxIdle();
  EXPECT_TRUE(sink_.boxes.empty());
  for (int i = 0; i < 5; ++i) synth_->Parts().Post().PostErrorBox("caption", "left behind");
}

TEST_F(SynthQueueTest, UnknownAudioRecordsReachTheEditorCommandsAtIdle) {
  static int payload = 0;
  ASSERT_TRUE(synth_->Parts().Post().PostAudioCommand('Z', 3, 4, &payload, nullptr, CmdBuffer_c::kAppend));
  Block();
  EXPECT_TRUE(synth_->editorCommands.empty());
  synth_->fxIdle();
  ASSERT_EQ(synth_->editorCommands.size(), 1u);
  EXPECT_EQ(synth_->editorCommands[0].code, 'Z');
  EXPECT_EQ(synth_->editorCommands[0].a, 3);
  EXPECT_EQ(synth_->editorCommands[0].b, 4);
  EXPECT_EQ(synth_->editorCommands[0].p1, &payload);
}

TEST_F(SynthQueueTest, ProgramRecordsGoToTheProgramHandlerAndNewestWins) {
  synth_->Parts().Post().PostIdleCommand('I', 0, 5, nullptr, nullptr, CmdBuffer_c::kNewestWins);
  synth_->Parts().Post().PostIdleCommand('I', 0, 5, nullptr, nullptr, CmdBuffer_c::kNewestWins);
  synth_->Parts().Post().PostIdleCommand('I', 0, 6, nullptr, nullptr, CmdBuffer_c::kNewestWins);
  synth_->Parts().Post().PostIdleCommand('N', 0, 2, nullptr, nullptr, CmdBuffer_c::kAppend);
  synth_->fxIdle();
  ASSERT_EQ(synth_->programRecords.size(), 3u);
  EXPECT_EQ(synth_->programRecords[0].b, 5);
  EXPECT_EQ(synth_->programRecords[1].b, 6);
  EXPECT_EQ(synth_->programRecords[2].code, 'N');
}

TEST_F(SynthQueueTest, ADrainTakesOnlyWhatWasQueuedWhenItStarted) {
  // A handler that posts again must not keep the drain going.
  synth_->onEditorCommand = [&] {
    synth_->Parts().Post().PostIdleCommand('Z', 0, 0, nullptr, nullptr, CmdBuffer_c::kAppend);
  };
  synth_->Parts().Post().PostIdleCommand('Z', 0, 0, nullptr, nullptr, CmdBuffer_c::kAppend);
  synth_->fxIdle();
  EXPECT_EQ(synth_->editorCommands.size(), 1u);
  synth_->fxIdle();
  EXPECT_EQ(synth_->editorCommands.size(), 2u);
  synth_->onEditorCommand = nullptr;
}

// A box waits for the user inside a drain on another thread (the timer's, or
// a host's idle thread): an idle call meanwhile, the editor's among them,
// leaves the records to that drain and returns, so the editor goes on
// painting. What came after the drain started is shown at the next idle.
TEST_F(SynthQueueTest, AnIdleCallGoesOnWhileABoxWaitsInAnotherThreadsDrain) {
  class WaitingSink : public platform::MessageSink {
   public:
    int ErrorBox(const char* caption, const char*) override {
      shown.push_back(caption);
      boxes.fetch_add(1);
      boxes.notify_all();
      while (!answered.load()) answered.wait(false);
      return 1;
    }
    bool AskYesNo(const char*, const char*) override { return false; }
    std::vector<std::string> shown;
    std::atomic<int> boxes{0};
    std::atomic<bool> answered{false};
  } waiting;
  platform::SetMessageSink(&waiting);
  ASSERT_TRUE(synth_->Parts().Post().PostErrorBox("first", "waits"));
  std::thread drain([&] { synth_->fxIdle(); });
  waiting.boxes.wait(0);
  ASSERT_TRUE(synth_->Parts().Post().PostErrorBox("second", "later"));
  auto idle = std::async(std::launch::async, [&] { synth_->fxIdle(); });
  const bool returned = idle.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the idle call waited for the box of another drain";
  EXPECT_EQ(waiting.boxes.load(), 1) << "the second box came before the first was answered";
  waiting.answered.store(true);
  waiting.answered.notify_all();
  drain.join();
  idle.wait();
  synth_->fxIdle();
  platform::SetMessageSink(&sink_);
  EXPECT_EQ(waiting.shown, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SynthQueueTest, PostedNotesAreClampedAndFollowPadVelocity) {
  struct NoteCase {
    bool padVelocity;
    bool noteOn;
    int32_t key, velocity, channel;
    uint8_t status, outKey, outVelocity;
  };
  const NoteCase cases[] = {
      {true, false, 200, -3, 20, 0x8F, 127, 0},  // out of range everywhere: a note-off on channel 16
      {false, true, 60, 30, 0, 0x90, 60, 127},   // without pad velocity every note-on is full
      {true, true, 60, 30, 2, 0x92, 60, 30},    {false, false, -5, 0, -1, 0x80, 0, 0},
      {false, false, 64, 40, 3, 0x83, 64, 40},  // a note-off keeps its release velocity
      {true, false, 64, 90, 0, 0x80, 64, 90},   // the flag, not the velocity, makes it an off
      {true, true, 64, 0, 0, 0x90, 64, 0},      // an on at velocity 0 is left to the receiver
  };
  for (const NoteCase& c : cases) {
    synth_->Parts().GetSysGlo().SetBool(0, SysGlo_c::kPadVelocity, c.padVelocity);
    NoteC_c note(c.key, c.velocity, c.channel);
    ASSERT_TRUE(synth_->Parts().Post().PostNote(1, note, c.noteOn));
    synth_->audioRecords.clear();
    Block();
    ASSERT_EQ(synth_->audioRecords.size(), 1u);
    const HoldData_c& r = synth_->audioRecords[0];
    EXPECT_EQ(r.code, 'Q');
    EXPECT_EQ(r.a, 1);
    EXPECT_EQ(r.midi[0], c.status) << c.key << "/" << c.velocity;
    EXPECT_EQ(r.midi[1], c.outKey);
    EXPECT_EQ(r.midi[2], c.outVelocity);
    EXPECT_EQ(note.key, c.outKey);  // written back to the caller's note
  }
}

TEST_F(SynthQueueTest, TheTimerDrainsTheIdleQueueWhenTheHostGivesNoIdle) {
  host_.supplyIdle = false;
  auto synth = Make();
  synth->open();
  ASSERT_TRUE(synth->Parts().Idle().IsTimerRunning());
  synth->Parts().Post().PostErrorBox("timer", "drained");
  // 25 ms period: a generous bound for a loaded machine.
  for (int i = 0; i < 500 && sink_.count.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  synth->close();
  ASSERT_EQ(sink_.boxes.size(), 1u);
  EXPECT_EQ(sink_.boxes[0], "timer|drained");
}

}  // namespace
}  // namespace synth_test
