#pragma once
// DeferredChanges: controller changes that met a busy parameter lock on the
// audio thread and wait for the next block. A value change keeps only its
// newest value per (map index, set); a step (a data increment or decrement)
// waits on its own, since steps add up. A full list drops the newest change:
// the controller's next message brings the parameter where it belongs.
//
// Audio thread only; no lock, no allocation.

#include <cstdint>

class DeferredChanges {
 public:
  static constexpr int32_t kCapacity = 64;

  struct Change {
    int32_t mapIndex = -1;
    int32_t set = 0;
    float value = 0.0f;     // the value, or a step's acceleration
    int32_t direction = 0;  // 0: a value; +1 / -1: a step
    int32_t slot = -1;      // a step's assignment slot
  };

  void AddValue(int32_t mapIndex, int32_t set, float value);
  void AddStep(int32_t slot, int32_t mapIndex, int32_t set, int32_t direction, float acceleration);
  // Moves every waiting change into out (kCapacity entries); returns the count.
  int32_t TakeAll(Change* out);
  int32_t Count() const { return count_; }

 private:
  Change changes_[kCapacity];
  int32_t count_ = 0;
};
