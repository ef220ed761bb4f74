#pragma once
// DeferredChanges: changes made on the audio side (controllers in the block,
// host automation on the audio thread) that met a busy parameter lock and
// wait for the next block. A value change keeps only its newest value per
// (map index, set), and a later change of that value made while it waits
// joins it (Join) instead of overtaking it, so the value that stands is the
// last one made. A step (a data increment or decrement) waits on its own,
// since steps add up. A full list drops the newest change.
//
// A load (a bank, a program, a preset file) sets every value it holds, so a
// change made before it began must not land after it: VoidWaiting, the one
// call made from other threads, marks every change waiting at that moment
// void, and retry drops it. A change made while the load holds the locks
// comes later than the load's start and still lands when the load is done.
//
// Audio side only but VoidWaiting; no lock, no allocation.

#include <atomic>
#include <cstdint>

// The block's start: the changes that wait are tried again, as they were
// made (ParameterValueCore does it; a block-core test counts the calls).
class WaitingChanges_i {
 public:
  virtual void RetryWaitingChanges() = 0;

 protected:
  ~WaitingChanges_i() = default;
};

class DeferredChanges {
 public:
  // Room for a change of every host parameter and then some: a program load
  // holds the lock for a while, and automation keeps arriving.
  static constexpr int32_t kCapacity = 1024;

  struct Change {
    int32_t mapIndex = -1;
    int32_t set = 0;
    float value = 0.0f;      // the value, or a step's acceleration
    int32_t direction = 0;   // 0: a value; +1 / -1: a step
    int32_t slot = -1;       // a step's assignment slot
    int32_t hostIndex = -1;  // a host's change: made again as the host made it
    uint32_t era = 0;        // the count of loads begun when the change was made
  };

  // A value change waits (hostIndex -1: a controller's).
  void AddValue(int32_t mapIndex, int32_t set, float value, int32_t hostIndex);
  // Whether a value change of (mapIndex, set) waits; it then takes this
  // value and this maker instead.
  bool Join(int32_t mapIndex, int32_t set, float value, int32_t hostIndex);
  void AddStep(int32_t slot, int32_t mapIndex, int32_t set, int32_t direction, float acceleration);
  // Any thread: a load begins.
  void VoidWaiting() { era_.fetch_add(1, std::memory_order_acq_rel); }
  // Hands every change waiting when the call starts to retry, in the order
  // they were made; each stops waiting as it is handed over (retry adds it
  // again when its lock is still busy). Changes made meanwhile wait for the
  // next call.
  template <typename Retry>
  void RetryAll(Retry&& retry) {
    const int32_t waiting = count_;
    const uint32_t era = Era();
    for (int32_t i = 0; i < waiting; ++i) {
      const Change change = changes_[i];
      changes_[i].mapIndex = kHandedOver;
      if (change.era == era) retry(change);
    }
    Compact();
  }

 private:
  static constexpr int32_t kHandedOver = -2;
  uint32_t Era() const { return era_.load(std::memory_order_acquire); }
  void Compact();

  Change changes_[kCapacity];
  int32_t count_ = 0;
  std::atomic<uint32_t> era_{0};
};
