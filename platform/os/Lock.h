// The engine's one mutual-exclusion primitive. Re-entrant for the holding
// thread (the original was a critical section), with a try-enter that the
// audio thread uses to skip busy work instead of waiting. A blocking enter on
// a marked audio thread is reported (AudioThreadMark.h).
//
// The audio thread tries and leaves locks of its own instrument every block,
// so the uncontended path is kept to one compare-exchange in and one exchange
// out, in line: the state word is 0 free, 1 held, 2 held with threads waiting
// (only then does leaving wake one). The holder is recorded with relaxed
// order: a thread can only find its own id there when it wrote it itself and
// has not yet left (it clears the record before it frees the state word).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/os/AudioThreadMark.h"
#include "platform/os/OsLib.h"

// Utility base of the engine's service objects.
class Tool_c {
 public:
  virtual ~Tool_c() = default;

 protected:
  OsLib_c os;
};

class Lock_c : public Tool_c {
 public:
  Lock_c() = default;
  ~Lock_c() override = default;
  Lock_c(const Lock_c&) = delete;
  Lock_c& operator=(const Lock_c&) = delete;

  bool Enter() {
    platform::NoteBlockingLock("Lock_c");
    const std::thread::id self = std::this_thread::get_id();
    if (HeldBy(self)) return true;
    uint32_t seen = kFree;
    if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      WaitFor(seen);
    }
    Own(self);
    return true;
  }
  bool TryEnter() {
    const std::thread::id self = std::this_thread::get_id();
    if (HeldBy(self)) return true;
    uint32_t seen = kFree;
    if (!state_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      return false;
    }
    Own(self);
    return true;
  }
  void Leave() {
    if (--depth_ > 0) return;
    holder_.store(std::thread::id{}, std::memory_order_relaxed);
    // Sequentially consistent, not only release: the wake-up decides from a
    // waiter count against the waiter's own check of the word.
    if (state_.exchange(kFree) == kContended) WakeOne();
  }
  bool Lock() { return Enter(); }
  void Unlock() { Leave(); }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kHeld = 1;
  static constexpr uint32_t kContended = 2;

  // Re-entry by the holder: one more level.
  bool HeldBy(std::thread::id self) {
    if (holder_.load(std::memory_order_relaxed) != self) return false;
    ++depth_;
    return true;
  }
  void Own(std::thread::id self) {
    holder_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  // Out of line, so that the common path of Leave stays small enough to be
  // taken in line by every caller.
  [[gnu::noinline]] void WakeOne() { state_.notify_one(); }
  // The slow path of Enter; seen: the state the first attempt found. Marks
  // the word contended before each sleep, so the holder's exit wakes it.
  void WaitFor(uint32_t seen) {
    if (seen != kContended) seen = state_.exchange(kContended, std::memory_order_acquire);
    while (seen != kFree) {
      state_.wait(kContended, std::memory_order_relaxed);
      seen = state_.exchange(kContended, std::memory_order_acquire);
    }
  }

  static_assert(std::atomic<std::thread::id>::is_always_lock_free);
  std::atomic<uint32_t> state_{kFree};
  // Written by the holder only; depth_ is read by it only.
  int32_t depth_ = 0;
  std::atomic<std::thread::id> holder_{};
  // Padded to the size of the system's recursive mutex: the voices hold
  // locks (their sample zones), and their modules stay where the cache
  // layout of a voice was measured.
  static constexpr size_t kFormerSize = sizeof(std::recursive_mutex);
  static constexpr size_t kOwnSize =
      sizeof(std::atomic<uint32_t>) + sizeof(int32_t) + sizeof(std::atomic<std::thread::id>);
  static_assert(kFormerSize > kOwnSize);
  [[maybe_unused]] unsigned char spare_[kFormerSize - kOwnSize] = {};
};

// Holds a Lock_c for one scope.
class LockGuard_c {
 public:
  explicit LockGuard_c(Lock_c& lock) : lock_(lock) { lock_.Enter(); }
  ~LockGuard_c() { lock_.Leave(); }
  LockGuard_c(const LockGuard_c&) = delete;
  LockGuard_c& operator=(const LockGuard_c&) = delete;

 private:
  Lock_c& lock_;
};

// Holds a Lock_c for one scope when it is free (or already this thread's);
// Held() tells which.
class TryLockGuard_c {
 public:
  explicit TryLockGuard_c(Lock_c& lock) : lock_(lock), held_(lock.TryEnter()) {}
  ~TryLockGuard_c() {
    if (held_) lock_.Leave();
  }
  TryLockGuard_c(const TryLockGuard_c&) = delete;
  TryLockGuard_c& operator=(const TryLockGuard_c&) = delete;
  bool Held() const { return held_; }

 private:
  Lock_c& lock_;
  const bool held_;
};
