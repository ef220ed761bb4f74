#pragma once
// AudioGate: where the audio side and the life cycle meet. The audio side
// (a block, an event intake) raises its in-process count before it reads
// can-process; a closer (open, close, resume, suspend, a rate or block-size
// change) clears can-process, then waits for in-process to fall, so once it
// has seen 0 no block runs until the gate is published open again. Closers
// serialise on the life-cycle lock, which is re-entrant (resume opens).
//
// Only closers wait, never the audio side. The wait polls every pollMs (the
// product keeps 30 ms; tests shorten it, 0 yields instead of sleeping).

#include <atomic>
#include <cstdint>

#include "platform/os/Lock.h"

class AudioGate {
 public:
  static constexpr int32_t kDefaultPollMs = 30;

  // Audio side: true when the block may process. Leave must follow either way.
  bool Enter() {
    inProcess_.fetch_add(1);
    return canProcess_.load();
  }
  void Leave() { inProcess_.fetch_sub(1); }

  // Closer side: takes the life-cycle lock, closes, waits for the audio side.
  void Close();
  // Drops this closer's hold; the caller then publishes and unlocks.
  void DropCloser() { closers_.fetch_sub(1); }
  void Unlock() { serial_.Leave(); }
  // can-process = (no closer holds the gate) and ready; under the lock.
  void Publish(bool ready);

  // Set around a closer that leaves the instruments as they are (the settle
  // inside a bank load): the intake then hands them what of the events must
  // outlast the load (BlockRunner::Intake) instead of dropping everything.
  void SetTurningAway(bool on) { turningAway_.store(on); }
  bool TurningAway() const { return turningAway_.load(); }

  Lock_c& Serial() { return serial_; }
  bool CanProcess() const { return canProcess_.load(); }
  int32_t InProcess() const { return inProcess_.load(); }
  void SetPollMs(int32_t ms) { pollMs_.store(ms < 0 ? 0 : ms); }
  int32_t GetPollMs() const { return pollMs_.load(); }

 private:
  std::atomic<int32_t> inProcess_{0};
  std::atomic<bool> canProcess_{false};
  std::atomic<int32_t> closers_{0};
  std::atomic<int32_t> pollMs_{kDefaultPollMs};
  std::atomic<bool> turningAway_{false};
  Lock_c serial_;
};
