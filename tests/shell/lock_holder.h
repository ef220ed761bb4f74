// Holds a lock on a thread of its own until released (the locks are
// re-entrant, so a test thread could not make itself wait on one it holds).
#pragma once

#include <atomic>
#include <thread>

#include "platform/os/Lock.h"

class LockHolder {
 public:
  explicit LockHolder(Lock_c& lock)
      : thread_([this, &lock] {
          lock.Enter();
          held_.store(true);
          while (!release_.load()) std::this_thread::yield();
          lock.Leave();
        }) {
    while (!held_.load()) std::this_thread::yield();
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  void Release() {
    release_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};
