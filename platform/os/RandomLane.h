// RandomLane: one instance's own random sequence. The generator behind
// OsLib_c::Random keeps its state per thread, so what a thread drew before
// (another instance, idle work, an earlier test) would shift the numbers a
// note draws. While a Scope lives, the thread draws from the lane instead and
// gets its own state back afterwards; the lane continues where it stopped.
// Only one thread at a time may be inside a lane's scope (the audio block).
#pragma once

#include <cstdint>

#include "platform/os/OsLib.h"

namespace platform {

class RandomLane {
 public:
  // 1 is where a fresh thread starts.
  explicit RandomLane(uint32_t start = 1) : state_(start) {}

  class Scope {
   public:
    explicit Scope(RandomLane& lane) : lane_(lane), threadState_(OsLib_c::ExchangeRandomState(lane.state_)) {}
    ~Scope() { lane_.state_ = OsLib_c::ExchangeRandomState(threadState_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RandomLane& lane_;
    uint32_t threadState_;
  };

 private:
  uint32_t state_;
};

}  // namespace platform
