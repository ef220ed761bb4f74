#include "shell/AudioGate.h"

#include <thread>

#include "platform/os/OsLib.h"

void AudioGate::Close() {
  serial_.Enter();
  closers_.fetch_add(1);
  canProcess_.store(false);
  // The audio side raises in-process before it reads can-process, so once
  // this sees in-process at 0 no block can start until the gate reopens.
  while (inProcess_.load() > 0) {
    const int32_t ms = pollMs_.load();
    if (ms > 0) {
      OsLib_c::SleepMs(ms);
    } else {
      std::this_thread::yield();
    }
  }
}

void AudioGate::Publish(bool ready) {
  LockGuard_c guard(serial_);
  canProcess_.store(closers_.load() == 0 && ready);
}
