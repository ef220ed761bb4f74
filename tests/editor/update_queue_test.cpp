// The editor's update queue: arrival order, one entry per slot, overflow to a
// full refresh, marks cleared by the drain.
#include <gtest/gtest.h>

#include "editor/EditorUpdateQueue.h"

namespace {

using Result = EditorUpdateQueue::Result;

// Slots are pushed in descending order, 900 down to 837, and drain in that same order, so the
// drain follows arrival and not slot number; 64 distinct slots fit without overflow.
TEST(UpdateQueue, SixtyFourDistinctSlotsDrainInArrivalOrder) {
  EditorUpdateQueue queue(967);
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(queue.Push(900 - i), Result::kQueued);
  EXPECT_EQ(queue.Count(), 64);
  EditorUpdateQueue::Drained drained;
  queue.Drain(drained);
  EXPECT_FALSE(drained.fullRefresh);
  ASSERT_EQ(drained.count, 64);
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(drained.slots[i], 900 - i);
  EXPECT_EQ(queue.Count(), 0);
}

// With 64 slots already queued, a 65th push reports a full refresh even for slot 5, which is
// already waiting. The full check therefore comes before the duplicate check.
TEST(UpdateQueue, AFullQueueTurnsAnyRequestIntoAFullRefresh) {
  EditorUpdateQueue queue(967);
  for (int32_t i = 0; i < 64; ++i) queue.Push(i);
  EXPECT_EQ(queue.Push(5), Result::kFullRefresh);  // already queued, still a full refresh
  EXPECT_TRUE(queue.IsFullRefreshPending());
  EditorUpdateQueue::Drained drained;
  queue.Drain(drained);
  EXPECT_TRUE(drained.fullRefresh);
  EXPECT_FALSE(queue.IsFullRefreshPending());
  // The drained slots can queue again.
  EXPECT_EQ(queue.Push(5), Result::kQueued);
}

// The queue was built with 10 slots, so only 0 through 9 are accepted. A slot that was drained or
// cleared can be queued again.
TEST(UpdateQueue, ASlotWaitsOnceAndOutOfRangeSlotsAreIgnored) {
  EditorUpdateQueue queue(10);
  EXPECT_EQ(queue.Push(3), Result::kQueued);
  EXPECT_EQ(queue.Push(3), Result::kAlreadyQueued);
  for (int32_t bad : {-1, 10, 100000}) EXPECT_EQ(queue.Push(bad), Result::kIgnored) << bad;
  EditorUpdateQueue::Drained drained;
  queue.Drain(drained);
  ASSERT_EQ(drained.count, 1);
  EXPECT_EQ(drained.slots[0], 3);
  EXPECT_EQ(queue.Push(3), Result::kQueued);
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.Push(3), Result::kQueued);
}

// The constructor asks for 20000 slots, yet kMaxSlots - 1 is the last slot accepted and kMaxSlots
// itself is ignored.
TEST(UpdateQueue, CapacityIsTheSlotLimit) {
  EditorUpdateQueue queue(20000);
  EXPECT_EQ(queue.Push(EditorUpdateQueue::kMaxSlots - 1), Result::kQueued);
  EXPECT_EQ(queue.Push(EditorUpdateQueue::kMaxSlots), Result::kIgnored);
}

}  // namespace
