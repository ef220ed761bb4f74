/*
 * Decides whether the drain timer runs: Open picks host idle calls or the timer, Stop shuts the
 * timer down, and KeepAlive restarts it from the audio block when drains have stalled.
 */
#include "shell/IdleSide.h"

void IdleSide::Open(bool hostIdle) {
  allowed_.store(true);
  available_.store(hostIdle || StartTimer());
}

void IdleSide::Stop() {
  allowed_.store(false);
  timer_.Stop();
  available_.store(false);
}

void IdleSide::KeepAlive(uint32_t now) {
  if (!allowed_.load()) return;
  const auto age = static_cast<int32_t>(now - lastDrain_.load());
  if (available_.load() && age <= static_cast<int32_t>(kTimeoutMs)) return;
  if (!timer_.IsRunning()) StartTimer();
}
