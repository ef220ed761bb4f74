#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/os/OsLib.h"
#include "platform/os/Timer.h"

namespace {

// Generous: a loaded machine may be slow, but a broken timer never gets there.
template <class Pred>
bool WaitUntil(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Probe {
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<uint32_t> message{0};
  std::atomic<uintptr_t> id{0};
  std::atomic<int> sleepMs{0};
  Timer_c* stopAt3 = nullptr;
  std::atomic<bool> callAfterStop{false};
};

void Count(void* user, uint32_t message, uintptr_t id, uint32_t) {
  auto* p = static_cast<Probe*>(user);
  p->inside.fetch_add(1);
  p->message.store(message);
  p->id.store(id);
  const int sleep = p->sleepMs.load();
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
  const int n = p->calls.fetch_add(1) + 1;
  if (n == 3 && p->stopAt3) p->stopAt3->Stop();
  p->inside.fetch_sub(1);
}

TEST(TimerConcurrency, CallsBackWithItsUserDataUntilStopped) {
  Timer_c timer;
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.PeriodMs(), 50);
  EXPECT_EQ(timer.TimerId(), 0u);
  Probe probe;
  ASSERT_TRUE(timer.Start(Count, 25, &probe));
  EXPECT_TRUE(timer.IsRunning());
  const uintptr_t id = timer.TimerId();
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() >= 3; }));
  EXPECT_EQ(probe.message.load(), Timer_c::kTimerMessage);
  EXPECT_EQ(probe.id.load(), id);
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  // Restart works and keeps counting.
  const int before = probe.calls.load();
  ASSERT_TRUE(timer.Start(Count, 25, &probe));
  ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() >= before + 2; }));
}

TEST(TimerConcurrency, NoCallbackRunsAfterStopReturns) {
  Timer_c timer;
  Probe probe;
  probe.sleepMs = 3;  // widens the window in which Stop meets a running callback
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(timer.Start(Count, 10, &probe));
    const int target = probe.calls.load() + 1;
    ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() >= target || probe.inside.load() > 0; }));
    timer.Stop();
    EXPECT_EQ(probe.inside.load(), 0) << round;
    const int frozen = probe.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe.calls.load(), frozen) << round;
  }
}

TEST(TimerConcurrency, StopFromInsideTheCallback) {
  Timer_c timer;
  Probe probe;
  probe.stopAt3 = &timer;
  ASSERT_TRUE(timer.Start(Count, 10, &probe));
  ASSERT_TRUE(WaitUntil([&] { return !timer.IsRunning(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(probe.calls.load(), 3);
}

struct SelfDestroy {
  Timer_c* timer = nullptr;
  std::atomic<bool> done{false};
};

void DestroyOwnTimer(void* user, uint32_t, uintptr_t, uint32_t) {
  auto* s = static_cast<SelfDestroy*>(user);
  delete s->timer;
  s->timer = nullptr;
  s->done.store(true);
}

TEST(TimerConcurrency, CallbackMayDestroyItsOwnTimer) {
  SelfDestroy s;
  s.timer = new Timer_c;
  ASSERT_TRUE(s.timer->Start(DestroyOwnTimer, 10, &s));
  ASSERT_TRUE(WaitUntil([&] { return s.done.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

TEST(TimerConcurrency, StartAndStopFromSeveralThreads) {
  Timer_c timer;
  Probe probe;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      OsLib_c::SeedRandom(static_cast<uint32_t>(t + 1));
      for (int i = 0; i < 300; ++i) {
        if (OsLib_c::Random() & 1) {
          timer.Start(Count, 10, &probe);
        } else {
          timer.Stop();
        }
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  for (auto& t : threads) t.join();
  timer.Stop();
  EXPECT_EQ(probe.inside.load(), 0);
  const int frozen = probe.calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(probe.calls.load(), frozen);
  // Still usable afterwards.
  ASSERT_TRUE(timer.Start(Count, 10, &probe));
  ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() > frozen; }));
}

TEST(TimerConcurrency, ManyTimersRunAtOnceWithTheirOwnIds) {
  constexpr int kTimers = 12;  // well past the four of a fixed slot table
  // Probes first: they must outlive the timers that call into them.
  std::vector<Probe> probes(kTimers);
  std::vector<std::unique_ptr<Timer_c>> timers;
  for (int i = 0; i < kTimers; ++i) {
    timers.push_back(std::make_unique<Timer_c>());
    ASSERT_TRUE(timers.back()->Start(Count, 10 + i, &probes[i]));
  }
  for (int i = 0; i < kTimers; ++i) {
    ASSERT_TRUE(WaitUntil([&] { return probes[i].calls.load() >= 2; })) << i;
    EXPECT_EQ(probes[i].id.load(), timers[i]->TimerId());
    for (int j = 0; j < i; ++j) EXPECT_NE(timers[i]->TimerId(), timers[j]->TimerId());
  }
  // Destroying a running timer stops it; the rest keep going.
  timers[0].reset();
  const int later = probes[1].calls.load();
  ASSERT_TRUE(WaitUntil([&] { return probes[1].calls.load() > later; }));
}

TEST(TimerConcurrency, NullCallbackAndShortPeriodsAreHarmless) {
  Timer_c timer;
  ASSERT_TRUE(timer.Start(nullptr, 0, nullptr));
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.PeriodMs(), Timer_c::kMinPeriodMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  timer.Fire(Timer_c::kTimerMessage, 1, 2);
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
}

struct FireRecord {
  void* user = nullptr;
  uint32_t message = 0, time = 0;
  uintptr_t id = 0;
};

void Record(void* user, uint32_t message, uintptr_t id, uint32_t time) {
  auto* r = static_cast<FireRecord*>(user);
  r->user = user;
  r->message = message;
  r->id = id;
  r->time = time;
}

TEST(TimerConcurrency, FirePassesItsArgumentsThrough) {
  Timer_c timer;
  FireRecord record;
  ASSERT_TRUE(timer.Start(Record, 100000, &record));  // never due during the test
  timer.Fire(7, 8, 9);
  EXPECT_EQ(record.user, &record);
  EXPECT_EQ(record.message, 7u);
  EXPECT_EQ(record.id, 8u);
  EXPECT_EQ(record.time, 9u);
}

// Threads of this process, as the kernel lists them.
int ThreadCount() {
  int n = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++n;
  }
  return n;
}

// A timer that never ran, one stopped after it fired and one destroyed while
// running: each gives its worker back and calls back no more once destroyed.
TEST(TimerConcurrency, DestroyedTimersLeaveNoThreadOrCallbackBehind) {
  // A first timer lets runtimes that start helper threads lazily (the
  // thread sanitizer does) start them before the count is taken.
  { Timer_c warmUp; }
  const int baseline = ThreadCount();
  ASSERT_GT(baseline, 0);
  Probe probe;  // outlives every timer below
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    {
      Timer_c never;
      Timer_c stopped;
      Timer_c running;
      // The count sees the workers (the main thread and one per timer at least).
      EXPECT_GE(ThreadCount(), 4);
      EXPECT_FALSE(never.IsRunning());
      EXPECT_EQ(never.TimerId(), 0u);

      const int before = probe.calls.load();
      ASSERT_TRUE(stopped.Start(Count, 10, &probe));
      ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() > before; }));
      stopped.Stop();
      EXPECT_FALSE(stopped.IsRunning());
      ASSERT_TRUE(running.Start(Count, 10, &probe));
    }
    // Destruction waited for any callback in progress and for the workers.
    EXPECT_EQ(probe.inside.load(), 0);
  }
  const int calls = probe.calls.load();
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= baseline; }))
      << ThreadCount() << " threads, " << baseline << " before";
  EXPECT_EQ(probe.calls.load(), calls) << "a destroyed timer called back";
}

}  // namespace
