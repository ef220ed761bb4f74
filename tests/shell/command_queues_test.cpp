// The command queues on their own: a record reaches the queue it names, by
// the shared ring or the block lane, and drains in the order it was posted;
// note and value records carry exactly what was given; a queued record that
// owns a text gives it back when the queues go (the address sanitizer run
// reports a leak otherwise).
#include "shell/CommandQueues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "shell/QueueCommand.h"

namespace command_queues_test {

std::vector<int16_t> DrainA(CmdBuffer_c& queue) {
  std::vector<int16_t> out;
  queue.Drain([&](const HoldData_c& record) { out.push_back(record.a); });
  return out;
}

TEST(CommandQueuesPush, RecordReachesTheQueueItNamesFromEitherSideInPostOrder) {
  CommandQueues queues;
  ASSERT_EQ(queues.Audio().LaneCount(), 1);
  ASSERT_EQ(queues.Idle().LaneCount(), 1);
  EXPECT_TRUE(queues.Push(true, CommandQueues::Command('S', 1, 0, nullptr, nullptr), CmdBuffer_c::kAppend, false));
  EXPECT_TRUE(queues.Push(true, CommandQueues::Command('S', 2, 0, nullptr, nullptr), CmdBuffer_c::kAppend, true));
  EXPECT_TRUE(queues.Push(false, CommandQueues::Command('E', 3, 0, nullptr, nullptr), CmdBuffer_c::kAppend, true));
  EXPECT_TRUE(queues.Push(true, CommandQueues::Command('S', 4, 0, nullptr, nullptr), CmdBuffer_c::kAppend, false));
  EXPECT_EQ(DrainA(queues.Audio()), (std::vector<int16_t>{1, 2, 4}));
  EXPECT_EQ(DrainA(queues.Idle()), (std::vector<int16_t>{3}));
}

TEST(CommandQueuesPush, EachSideStopsAtTheCapacity) {
  for (bool audioSide : {false, true}) {
    CommandQueues queues;
    int32_t queued = 0;
    for (int32_t i = 0; i < CmdBuffer_c::kShellCapacity + 10; ++i) {
      const HoldData_c record = CommandQueues::Command('S', static_cast<int16_t>(i), 0, nullptr, nullptr);
      if (queues.Push(true, record, CmdBuffer_c::kAppend, audioSide)) ++queued;
    }
    EXPECT_GT(queued, 0) << audioSide;
    EXPECT_LE(queued, CmdBuffer_c::kShellCapacity) << audioSide;
    EXPECT_EQ(static_cast<int32_t>(DrainA(queues.Audio()).size()), queued) << audioSide;
  }
}

TEST(CommandQueuesRecords, NoteAndValueRecordsCarryExactlyWhatWasGiven) {
  const HoldData_c on = CommandQueues::Note('Q', 3, NoteC_c(64, 100, 9), true);
  EXPECT_EQ(on.code, 'Q');
  EXPECT_EQ(on.a, 3);
  EXPECT_EQ(on.midi[0], 0x99);
  EXPECT_EQ(on.midi[1], 64);
  EXPECT_EQ(on.midi[2], 100);
  const HoldData_c off = CommandQueues::Note('Q', 0, NoteC_c(0, 0, 0), false);
  EXPECT_EQ(off.midi[0], 0x80);

  for (float value : {0.0f, -1.5f, 1e-30f, 1.0f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
    const HoldData_c record = CommandQueues::Value('V', 1, 700, value);
    EXPECT_EQ(record.a, 1);
    EXPECT_EQ(record.b, 700);
    const float back = CommandQueues::ValueOf(record);
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << value;
  }
}

TEST(CommandQueuesRelease, QueuedTextGoesBackWithTheQueues) {
  CommandQueues queues;
  char* text = CopyQueueText("lost message");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(queues.Push(false, CommandQueues::Command(IdleQueueCommand::kErrorBox, 0, 0, text, nullptr),
                          CmdBuffer_c::kAppend, false));
}

}  // namespace command_queues_test
