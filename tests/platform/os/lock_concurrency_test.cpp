#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/Lock.h"

namespace {

TEST(LockConcurrency, TryEnterFailsElsewhereUntilFullyReleased) {
  Lock_c lock;
  lock.Enter();
  lock.Enter();
  auto tryFromOther = [&] {
    bool got = false;
    std::thread([&] {
      got = lock.TryEnter();
      if (got) lock.Leave();
    }).join();
    return got;
  };
  EXPECT_FALSE(tryFromOther());
  lock.Leave();
  // Still held once.
  EXPECT_FALSE(tryFromOther());
  lock.Leave();
  EXPECT_TRUE(tryFromOther());
}

TEST(LockConcurrency, NestedHoldersExcludeEachOther) {
  Lock_c lock;
  long counter = 0;  // plain on purpose: only the lock protects it
  std::atomic<int> skipped{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        LockGuard_c outer(lock);
        LockGuard_c inner(lock);
        ++counter;
        if (lock.TryEnter()) {
          ++counter;
          lock.Leave();
        } else {
          ++skipped;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(skipped.load(), 0);  // the holder always gets its own lock again
  EXPECT_EQ(counter, 4 * 5000 * 2);
}

}  // namespace
