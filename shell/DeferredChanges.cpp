/*
 * Waiting changes sit in a fixed array in the order they were made. A value change first tries to
 * join a waiting value change of the same map index and set, while a step always takes a new
 * entry. Compact then closes the gaps left by entries RetryAll marked handed over.
 */
#include "shell/DeferredChanges.h"

void DeferredChanges::AddValue(int32_t mapIndex, int32_t set, float value, int32_t hostIndex) {
  if (Join(mapIndex, set, value, hostIndex)) return;
  if (count_ < kCapacity) changes_[count_++] = Change{mapIndex, set, value, 0, -1, hostIndex, Era()};
}

bool DeferredChanges::Join(int32_t mapIndex, int32_t set, float value, int32_t hostIndex) {
  for (int32_t i = 0; i < count_; ++i) {
    Change& waiting = changes_[i];
    if (waiting.direction == 0 && waiting.mapIndex == mapIndex && waiting.set == set) {
      // A void change is replaced: the new one is made now.
      waiting.value = value;
      waiting.hostIndex = hostIndex;
      // The joined entry takes the current era, so a change made after a load began is retried
      // even if the entry it joins was made before.
      waiting.era = Era();
      return true;
    }
  }
  return false;
}

void DeferredChanges::AddStep(int32_t slot, int32_t mapIndex, int32_t set, int32_t direction, float acceleration) {
  if (count_ < kCapacity) changes_[count_++] = Change{mapIndex, set, acceleration, direction, slot, -1, Era()};
}

void DeferredChanges::Compact() {
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (changes_[i].mapIndex != kHandedOver) changes_[kept++] = changes_[i];
  }
  count_ = kept;
}
