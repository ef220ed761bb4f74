#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/os/AudioThreadMark.h"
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

TEST(LockConcurrency, WaitersSleepUntilTheHolderLeavesThenEachGetsIt) {
  Lock_c lock;
  lock.Enter();
  lock.Enter();
  std::atomic<int> inside{0};
  std::atomic<int> done{0};
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      lock.Enter();
      // Nobody else may be inside while this waiter holds the lock.
      if (inside.fetch_add(1) != 0) done.fetch_add(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      inside.fetch_sub(1);
      lock.Leave();
      done.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(done.load(), 0);
  lock.Leave();
  // Held once more: still nobody.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(done.load(), 0);
  lock.Leave();
  // Each leave must wake a sleeper; a lost wake-up leaves them asleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (done.load() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(done.load(), 3);
  for (auto& t : waiters) t.join();
  EXPECT_TRUE(lock.TryEnter());
  lock.Leave();
}

TEST(AudioThreadMarkConcurrency, ScopesNestEndAndMarkOnlyTheirOwnThread) {
  EXPECT_FALSE(platform::IsAudioThread());
  std::atomic<int> stage{0};
  bool otherBefore = true;
  bool otherInside = false;
  bool otherAfter = true;
  std::thread other([&] {
    otherBefore = platform::IsAudioThread();
    {
      platform::AudioThreadScope mark;
      otherInside = platform::IsAudioThread();
      stage = 1;
      while (stage.load() != 2) std::this_thread::yield();
    }
    otherAfter = platform::IsAudioThread();
  });
  while (stage.load() != 1) std::this_thread::yield();
  // The other thread's scope is open: this thread stays unmarked.
  EXPECT_FALSE(platform::IsAudioThread());
  {
    platform::AudioThreadScope outer;
    {
      platform::AudioThreadScope inner;
      EXPECT_TRUE(platform::IsAudioThread());
    }
    // The inner end leaves the outer mark.
    EXPECT_TRUE(platform::IsAudioThread());
    stage = 2;
    other.join();
    // The other thread's end leaves this one's mark too.
    EXPECT_TRUE(platform::IsAudioThread());
  }
  EXPECT_FALSE(platform::IsAudioThread());
  EXPECT_FALSE(otherBefore);
  EXPECT_TRUE(otherInside);
  EXPECT_FALSE(otherAfter);
}

}  // namespace
