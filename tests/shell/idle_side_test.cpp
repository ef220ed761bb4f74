// The idle side on its own, with the clock handed in: the timer runs only
// where the host gives no idle or its idle went quiet for longer than the
// timeout (wrapping stamps included), never before Open or after Forbid,
// and Stop leaves nothing running.
#include "shell/IdleSide.h"

#include <gtest/gtest.h>

namespace idle_side_test {

void Tick(void*, uint32_t, uintptr_t, uint32_t) {}

TEST(IdleSideOpen, TimerRunsOnlyWithoutTheHostsIdle) {
  IdleSide hostIdle(&Tick, nullptr);
  EXPECT_FALSE(hostIdle.IsAvailable()) << "nothing drains before Open";
  hostIdle.Open(true);
  EXPECT_TRUE(hostIdle.IsAvailable());
  EXPECT_FALSE(hostIdle.IsTimerRunning());

  IdleSide timerIdle(&Tick, nullptr);
  timerIdle.Open(false);
  EXPECT_TRUE(timerIdle.IsAvailable());
  EXPECT_TRUE(timerIdle.IsTimerRunning());
  timerIdle.Stop();
  EXPECT_FALSE(timerIdle.IsTimerRunning());
  EXPECT_FALSE(timerIdle.IsAvailable());
}

TEST(IdleSideKeepAlive, TimerStartsOnceTheLastDrainIsOlderThanTheTimeout) {
  constexpr uint32_t kTimeout = IdleSide::kTimeoutMs;
  struct Case {
    const char* name;
    uint32_t drained;
    uint32_t now;
    bool starts;
  };
  const Case cases[] = {
      {"just drained", 5000, 5000, false},
      {"at the timeout", 5000, 5000 + kTimeout, false},
      {"past the timeout", 5000, 5000 + kTimeout + 1, true},
      {"across the wrap, recent", 0xFFFFFF00u, 0x10u, false},
      {"across the wrap, stale", 0xFFFFFF00u, 0x100u + kTimeout, true},
      {"drain stamped just after now", 2000, 1990, false},
  };
  for (const Case& c : cases) {
    IdleSide idle(&Tick, nullptr);
    idle.Open(true);
    idle.Stamp(c.drained);
    ASSERT_FALSE(idle.IsTimerRunning()) << c.name;
    idle.KeepAlive(c.now);
    EXPECT_EQ(idle.IsTimerRunning(), c.starts) << c.name;
    idle.Stop();
  }
}

TEST(IdleSideKeepAlive, NeverStartsBeforeOpenOrOnceForbidden) {
  IdleSide unopened(&Tick, nullptr);
  unopened.KeepAlive(100000);
  EXPECT_FALSE(unopened.IsTimerRunning());

  IdleSide forbidden(&Tick, nullptr);
  forbidden.Open(true);
  forbidden.Forbid();
  forbidden.KeepAlive(100000);
  EXPECT_FALSE(forbidden.IsTimerRunning());

  IdleSide stopped(&Tick, nullptr);
  stopped.Open(false);
  stopped.Stop();
  stopped.KeepAlive(100000);
  EXPECT_FALSE(stopped.IsTimerRunning()) << "a block after Stop must not bring the timer back";
  // The next open runs again.
  stopped.Open(false);
  EXPECT_TRUE(stopped.IsTimerRunning());
  stopped.Stop();
}

}  // namespace idle_side_test
