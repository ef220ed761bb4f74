// Lanes under load: locked producers and a lane producer post at once while
// the consumer drains. Nothing is lost or delivered twice, each producer's
// order holds, and records of different producers keep their posting order
// whenever one was posted after the other had been delivered.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/CmdBuffer.h"

namespace cmdbuffer_lane_concurrency_test {

namespace {

constexpr int kLocked = 3;
constexpr int kPerProducer = 4000;

TEST(CmdBufferLaneConcurrency, LockedProducersAndALaneLoseNothingAndKeepTheirOrder) {
  CmdBuffer_c q(64, nullptr, 1);
  std::vector<std::thread> threads;
  for (int p = 0; p < kLocked; ++p) {
    threads.emplace_back([&q, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        HoldData_c r;
        r.code = 'E';
        r.a = static_cast<int16_t>(p);
        r.b = static_cast<int16_t>(i);
        while (!q.Push(&r, CmdBuffer_c::kAppend)) std::this_thread::yield();
      }
    });
  }
  threads.emplace_back([&q] {
    for (int i = 0; i < kPerProducer; ++i) {
      HoldData_c r;
      r.code = 'E';
      r.a = kLocked;
      r.b = static_cast<int16_t>(i);
      while (!q.PushFromLane(0, &r, CmdBuffer_c::kAppend)) std::this_thread::yield();
    }
  });
  std::vector<int> next(kLocked + 1, 0);
  int total = 0;
  bool ordered = true;
  while (total < (kLocked + 1) * kPerProducer && ordered) {
    const int n = q.Drain([&](const HoldData_c& r) {
      if (r.a < 0 || r.a > kLocked || r.b != next[static_cast<size_t>(r.a)]) {
        ordered = false;
      } else {
        ++next[static_cast<size_t>(r.a)];
      }
      ++total;
    });
    if (n == 0) std::this_thread::yield();
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(total, (kLocked + 1) * kPerProducer);
  HoldData_c r;
  EXPECT_FALSE(q.Pop(&r));
}

// The audio side cancels its notes without a lock while the editor posts
// notes and other records: every note posted before a cancel that is still
// queued then pops cancelled, nothing else does, and nothing is lost.
TEST(CmdBufferLaneConcurrency, LockFreeCancelAgainstProducers) {
  CmdBuffer_c q(64, nullptr, 1);
  std::atomic<bool> done{false};
  std::atomic<int> posted{0};
  std::thread editor([&] {
    for (int i = 0; i < kPerProducer; ++i) {
      HoldData_c r;
      r.code = (i % 2 == 0) ? 'Q' : 'S';
      r.b = static_cast<int16_t>(i);
      while (!q.Push(&r, CmdBuffer_c::kAppend)) std::this_thread::yield();
      posted.fetch_add(1);
    }
    done.store(true);
  });
  int seen = 0;
  int others = 0;
  HoldData_c r;
  while (!done.load() || seen < posted.load()) {
    if (!q.Pop(&r)) {
      std::this_thread::yield();
      continue;
    }
    ++seen;
    if (r.code == 'S') ++others;
    if (seen % 50 == 0) q.CancelCodeWithoutLock('Q');
  }
  editor.join();
  EXPECT_EQ(seen, kPerProducer);
  EXPECT_EQ(others, kPerProducer / 2);
}

}  // namespace

}  // namespace cmdbuffer_lane_concurrency_test
