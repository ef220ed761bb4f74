// The engine's one mutual-exclusion primitive. Re-entrant for the holding
// thread (the original was a critical section), with a try-enter that the
// audio thread uses to skip busy work instead of waiting. A blocking enter on
// a marked audio thread is reported (AudioThreadMark.h).
#pragma once

#include <mutex>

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
    mutex_.lock();
    return true;
  }
  bool TryEnter() { return mutex_.try_lock(); }
  void Leave() { mutex_.unlock(); }
  bool Lock() { return Enter(); }
  void Unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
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
