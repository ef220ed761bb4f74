#include "platform/os/Timer.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/os/Clock.h"

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit atomic");

// Sleeps while *word == expected, at most timeoutNs (negative: no limit).
// A raw futex, so the waker needs neither a lock nor an allocation.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs) {
  timespec limit{};
  timespec* limitPtr = nullptr;
  if (timeoutNs >= 0) {
    limit.tv_sec = static_cast<time_t>(timeoutNs / 1000000000);
    limit.tv_nsec = static_cast<long>(timeoutNs % 1000000000);
    limitPtr = &limit;
  }
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, limitPtr, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<uintptr_t> gNextTimerId{1};

}  // namespace

// Shared by the object and its worker, so a callback that destroys its own
// timer leaves the worker something valid to finish with.
struct Timer_c::State {
  std::atomic<int32_t> period{kDefaultPeriodMs};
  std::atomic<void*> user{nullptr};
  std::atomic<TimerCallback> callback{nullptr};
  std::atomic<bool> running{false};
  std::atomic<uintptr_t> timerId{0};
  std::atomic<bool> quit{false};
  // Bumped after every change of the fields above; the worker sleeps on it.
  std::atomic<uint32_t> changes{0};
  // Odd while a callback runs; Stop waits for it to move on.
  std::atomic<uint32_t> inCallback{0};
  const uintptr_t uniqueId = gNextTimerId.fetch_add(1);

  void Changed() {
    changes.fetch_add(1);
    FutexWakeAll(changes);
  }

  void Fire(uint32_t message, uintptr_t id, uint32_t time) {
    const TimerCallback cb = callback.load();
    void* const data = user.load();
    if (cb) cb(data, message, id, time);
  }

  void Run();
};

namespace {

// The timer whose callback this thread is running, so Stop from inside the
// callback knows not to wait for itself.
thread_local const Timer_c::State* tFiring = nullptr;

}  // namespace

void Timer_c::State::Run() {
  bool armed = false;
  int32_t armedPeriod = 0;
  int64_t due = 0;
  for (;;) {
    const uint32_t seen = changes.load();
    if (quit.load()) return;
    if (!running.load()) {
      armed = false;
      FutexWait(changes, seen, -1);
      continue;
    }
    const int32_t periodMs = period.load();
    const int64_t periodNs = static_cast<int64_t>(periodMs) * 1000000;
    const int64_t now = SteadyNs();
    if (!armed || periodMs != armedPeriod) {
      armed = true;
      armedPeriod = periodMs;
      due = now + periodNs;
    }
    if (now < due) {
      FutexWait(changes, seen, due - now);
      continue;
    }
    // Ticks missed while the machine was busy are dropped, not caught up.
    due += periodNs;
    if (due <= now) due = now + periodNs;

    inCallback.fetch_add(1);
    // Checked after raising inCallback: either Stop sees the callback or we
    // see Stop (both sequentially consistent).
    if (running.load() && !quit.load()) {
      tFiring = this;
      Fire(kTimerMessage, timerId.load(), platform::NowMs());
      tFiring = nullptr;
    }
    inCallback.fetch_add(1);
    FutexWakeAll(inCallback);
  }
}

Timer_c::Timer_c() : state_(std::make_shared<State>()) {
  // Made now so that Start from the audio thread never creates a thread.
  EnsureWorker();
}

Timer_c::~Timer_c() {
  Stop();
  state_->callback.store(nullptr);
  state_->quit.store(true);
  state_->Changed();
  if (!worker_.joinable()) return;
  if (worker_.get_id() == std::this_thread::get_id()) {
    // Destroyed from its own callback: the worker holds the state and ends
    // by itself when the callback returns.
    worker_.detach();
  } else {
    worker_.join();
  }
}

bool Timer_c::EnsureWorker() {
  if (worker_.joinable()) return true;
  try {
    worker_ = std::thread([state = state_] { state->Run(); });
  } catch (...) {
    return false;
  }
  return true;
}

bool Timer_c::Start(TimerCallback cb, int32_t periodMs, void* user) {
  State& s = *state_;
  s.callback.store(cb);
  s.user.store(user);
  const int32_t period = periodMs < kMinPeriodMs ? kMinPeriodMs : periodMs;
  const int32_t oldPeriod = s.period.exchange(period);
  // Only when the constructor could not make one; never the case on the
  // audio thread in practice.
  if (!worker_.joinable() && !EnsureWorker()) return false;
  s.timerId.store(s.uniqueId);
  // Callback and user data are read at each tick; only a new schedule needs
  // the worker woken.
  if (!s.running.exchange(true) || oldPeriod != period) s.Changed();
  return true;
}

void Timer_c::Stop() {
  State& s = *state_;
  s.running.store(false);
  s.Changed();
  if (tFiring == &s) return;
  const uint32_t phase = s.inCallback.load();
  if ((phase & 1u) == 0) return;
  // Any change means the callback seen running has returned.
  while (s.inCallback.load() == phase) FutexWait(s.inCallback, phase, -1);
}

void Timer_c::Fire(uint32_t message, uintptr_t id, uint32_t time) {
  state_->Fire(message, id, time);
}

bool Timer_c::IsRunning() const {
  return state_->running.load();
}

int32_t Timer_c::PeriodMs() const {
  return state_->period.load();
}

uintptr_t Timer_c::TimerId() const {
  return state_->timerId.load();
}
