// Periodic callback without a window: each Timer_c owns one worker thread
// that sleeps on a futex and calls back at the period while running.
//
// The worker is made when the timer is constructed (and parked until the
// first Start), so Start from the audio thread only stores atomics and wakes
// the worker: no allocation, no lock. Stop clears the running flag and then,
// unless it is called from inside the callback, waits for a callback already
// in progress to return; after Stop returns no callback runs until the next
// Start. That wait can last as long as the callback does, so Stop belongs to
// host and GUI threads, not to the audio thread.
//
// Every timer has its own thread and its own state, shared with the worker,
// so any number of timers may run and destruction gives everything back,
// even when the callback destroys its own timer.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/os/Lock.h"

using TimerCallback = void (*)(void* user, uint32_t message, uintptr_t timerId, uint32_t timeMs);

class Timer_c : public Tool_c {
 public:
  // The message number handed to the callback (the timer message of the
  // original platform).
  static constexpr uint32_t kTimerMessage = 0x0113;
  static constexpr int32_t kDefaultPeriodMs = 50;
  // Shorter periods are raised to this, as the original platform did.
  static constexpr int32_t kMinPeriodMs = 10;

  Timer_c();
  ~Timer_c() override;
  Timer_c(const Timer_c&) = delete;
  Timer_c& operator=(const Timer_c&) = delete;

  // Stores callback, period and user data and runs the timer; a running timer
  // takes the new values. Returns whether the timer runs (false only when no
  // worker thread could be made). A null callback runs without effect.
  bool Start(TimerCallback cb, int32_t periodMs, void* user);
  void Stop();
  // Calls the callback, when one is set, with the user data.
  void Fire(uint32_t message, uintptr_t id, uint32_t time);

  bool IsRunning() const;
  int32_t PeriodMs() const;
  // Unique per timer; 0 until the first Start.
  uintptr_t TimerId() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread worker_;
  bool EnsureWorker();
};
