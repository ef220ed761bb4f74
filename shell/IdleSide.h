// IdleSide: when the idle queue gets drained. A host that supplies idle
// calls drains it through them; otherwise, and whenever no drain ran for
// kTimeoutMs (a host that promised idle calls and stopped making them), a
// timer ticks every kPeriodMs. The owner drains under its lock and stamps
// each drain here; this class only decides whether the timer must run.
//
// Threads: Open, Forbid and Stop belong to the life cycle (never the audio
// thread: Stop waits out a running tick). KeepAlive runs in the audio
// block: it reads atomics and may start the timer, which only stores
// atomics and wakes its parked worker (Timer.h): no allocation, no lock.
// Stopping is two steps so that the owner can close its audio gate between
// them: after Forbid no block that starts later restarts the timer.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/Timer.h"

class IdleSide {
 public:
  static constexpr int32_t kPeriodMs = 25;
  static constexpr uint32_t kTimeoutMs = 1000;

  // tick(user, ...) runs on the timer's thread at each period.
  IdleSide(TimerCallback tick, void* user) : tick_(tick), user_(user) {}
  IdleSide(const IdleSide&) = delete;
  IdleSide& operator=(const IdleSide&) = delete;

  // The idle side runs: through the host's idle calls when hostIdle, else
  // through the timer (unavailable when it cannot run).
  void Open(bool hostIdle);
  // No later KeepAlive starts the timer.
  void Forbid() { allowed_.store(false); }
  // Forbid, then the timer stops; nothing drains until the next Open.
  void Stop();
  bool StartTimer() { return timer_.Start(tick_, kPeriodMs, user_); }
  // Audio block: starts the timer when the idle side is open and no drain
  // ran for kTimeoutMs (stamps compare as wrapping differences, so a drain
  // stamped just after now counts as recent) or there is no idle at all.
  void KeepAlive(uint32_t now);
  // A drain ran at this time.
  void Stamp(uint32_t now) { lastDrain_.store(now); }

  bool IsAvailable() const { return available_.load(); }
  bool IsTimerRunning() const { return timer_.IsRunning(); }

 private:
  Timer_c timer_;
  const TimerCallback tick_;
  void* const user_;
  // Cleared while the idle side shuts down, so no block restarts the timer.
  std::atomic<bool> allowed_{false};
  std::atomic<bool> available_{false};
  std::atomic<uint32_t> lastDrain_{0};
};
