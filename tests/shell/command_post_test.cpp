// The posting rules on their own: controller feedback waits for the first
// block, a value moved on the audio side reaches the idle side bit for bit
// and in order with its host index split by the stride, an error box owns a
// copy of its text, and a post from the audio side gets through when the
// shared ring is full (it never waits for the producers' lock).
#include "shell/CommandPost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "shell/LifeCycleState.h"
#include "shell/QueueCommand.h"
#include "shell/SynthThreadState.h"
#include "shell/SysGlo.h"

namespace command_post_test {
namespace {

std::vector<HoldData_c> Drain(CmdBuffer_c& queue) {
  std::vector<HoldData_c> out;
  queue.Drain([&](const HoldData_c& record) { out.push_back(record); });
  return out;
}

uint32_t Bits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

class CommandPostTest : public ::testing::Test {
 protected:
  static constexpr int32_t kStride = 3;
  CommandQueues queues_;
  SysGlo_c sysGlo_{"Test"};
  LifeCycleState life_;
  int owner_ = 0;
  CommandPost post_{queues_, sysGlo_, life_, kStride, &owner_};
};

TEST_F(CommandPostTest, ControllerFeedbackWaitsForTheFirstBlock) {
  struct Case {
    const char* what;
    char code;
    int32_t processed;
    bool queued;
  };
  const Case cases[] = {
      {"feedback before any block", AudioQueueCommand::kControllerFeedback, 0, false},
      {"another record before any block", AudioQueueCommand::kReleaseNotes, 0, true},
      {"feedback after a block", AudioQueueCommand::kControllerFeedback, 64, true},
  };
  // The processed count only grows: the cases run in its order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    life_.AddProcessed(c.processed);
    EXPECT_EQ(post_.PostAudioCommand(c.code, 1, -1, nullptr, nullptr, CmdBuffer_c::kAppend), c.queued);
    EXPECT_EQ(Drain(queues_.Audio()).size(), c.queued ? 1u : 0u);
    EXPECT_TRUE(Drain(queues_.Idle()).empty());
  }
}

TEST_F(CommandPostTest, ValuesReachTheIdleSideBitForBitAndInOrder) {
  const float negativeZero = -0.0f;
  const float tiny = std::nextafter(0.0f, 1.0f);
  ASSERT_TRUE(post_.PostHostParameterChange(2 * kStride + 1, negativeZero));
  ASSERT_TRUE(post_.PostFileParameterChange(5, 1, tiny));
  // A repeat of an older value is kept: dropping it would let the one between stand.
  ASSERT_TRUE(post_.PostFileParameterChange(5, 1, 0.25f));
  ASSERT_TRUE(post_.PostFileParameterChange(5, 1, tiny));
  const std::vector<HoldData_c> records = Drain(queues_.Idle());
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].code, IdleQueueCommand::kHostParameterValue);
  EXPECT_EQ(records[0].a, 2);  // instrument
  EXPECT_EQ(records[0].b, 1);  // map index
  EXPECT_EQ(Bits(CommandQueues::ValueOf(records[0])), Bits(negativeZero));
  const float expected[] = {tiny, 0.25f, tiny};
  for (size_t k = 1; k < records.size(); ++k) {
    EXPECT_EQ(records[k].code, IdleQueueCommand::kParameterValue);
    EXPECT_EQ(records[k].a, 1);  // set
    EXPECT_EQ(records[k].b, 5);  // map index
    EXPECT_EQ(Bits(CommandQueues::ValueOf(records[k])), Bits(expected[k - 1]));
  }
  EXPECT_TRUE(Drain(queues_.Audio()).empty());
}

TEST_F(CommandPostTest, AnErrorBoxOwnsACopyOfItsText) {
  char text[] = "first";
  const char* caption = "Load Error";
  ASSERT_TRUE(post_.PostErrorBox(caption, text));
  std::strcpy(text, "later");
  EXPECT_FALSE(post_.PostErrorBox(caption, nullptr));
  const std::vector<HoldData_c> records = Drain(queues_.Idle());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, IdleQueueCommand::kErrorBox);
  EXPECT_STREQ(static_cast<const char*>(records[0].p1), "first");
  EXPECT_EQ(records[0].p2, caption);
  ReleaseQueueRecord(records[0]);
}

TEST_F(CommandPostTest, TheAudioSidePostsThroughItsLaneWhenTheSharedRingIsFull) {
  int filled = 0;
  while (filled <= CmdBuffer_c::kShellCapacity &&
         post_.PostAudioCommand(AudioQueueCommand::kReleaseNotes, 0, 0, nullptr, nullptr, CmdBuffer_c::kAppend)) {
    ++filled;
  }
  ASSERT_GT(filled, 0);
  ASSERT_LE(filled, CmdBuffer_c::kShellCapacity);
  NoteC_c note(60, 100, 0);
  EXPECT_FALSE(post_.PostNote(0, note, false));
  // Only this owner's audio side takes the lane.
  SynthThreadState& state = AcquireThreadState(&owner_);
  state.audioSide = true;
  const int other = 0;
  CommandPost otherPost{queues_, sysGlo_, life_, kStride, &other};
  EXPECT_FALSE(otherPost.PostNote(0, note, false));
  EXPECT_TRUE(post_.PostNote(0, note, false));
  state.audioSide = false;
  ReleaseThreadState(state);
  const std::vector<HoldData_c> records = Drain(queues_.Audio());
  ASSERT_EQ(records.size(), static_cast<size_t>(filled) + 1);
  int notes = 0;
  for (const HoldData_c& r : records) notes += r.code == AudioQueueCommand::kNote && r.midi[0] == 0x80 ? 1 : 0;
  EXPECT_EQ(notes, 1);
}

}  // namespace
}  // namespace command_post_test
