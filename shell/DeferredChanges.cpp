#include "shell/DeferredChanges.h"

void DeferredChanges::AddValue(int32_t mapIndex, int32_t set, float value) {
  for (int32_t i = 0; i < count_; ++i) {
    Change& waiting = changes_[i];
    if (waiting.direction == 0 && waiting.mapIndex == mapIndex && waiting.set == set) {
      waiting.value = value;
      return;
    }
  }
  if (count_ < kCapacity) changes_[count_++] = Change{mapIndex, set, value, 0, -1};
}

void DeferredChanges::AddStep(int32_t slot, int32_t mapIndex, int32_t set, int32_t direction, float acceleration) {
  if (count_ < kCapacity) changes_[count_++] = Change{mapIndex, set, acceleration, direction, slot};
}

int32_t DeferredChanges::TakeAll(Change* out) {
  const int32_t taken = count_;
  for (int32_t i = 0; i < taken; ++i) out[i] = changes_[i];
  count_ = 0;
  return taken;
}
