#include "editor/EditorUpdateQueue.h"

#include <algorithm>
#include <new>

EditorUpdateQueue::EditorUpdateQueue(int32_t slotCount) {
  for (uint32_t i = 0; i < kCapacity; ++i) {
    cells_[i].sequence.store(i, std::memory_order_relaxed);
    cells_[i].slot = -1;
  }
  const int32_t count = std::clamp(slotCount, 0, kMaxSlots);
  pending_.reset(new (std::nothrow) std::atomic<uint8_t>[static_cast<size_t>(count)]);
  if (pending_) {
    for (int32_t i = 0; i < count; ++i) pending_[i].store(0, std::memory_order_relaxed);
    slotCount_ = count;
  }
}

int32_t EditorUpdateQueue::Count() const {
  const uint32_t in = enqueuePos_.load();
  const uint32_t out = dequeuePos_.load();
  return static_cast<int32_t>(std::min<uint32_t>(in - out, kCapacity));
}

// A bounded ring for many writers: a writer claims a position when the cell's
// sequence says it is free, fills it and publishes it by advancing the
// sequence; the reader takes cells in position order the same way.
bool EditorUpdateQueue::Enqueue(int32_t slot) {
  uint32_t position = enqueuePos_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[position % kCapacity];
    const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
    const int32_t diff = static_cast<int32_t>(sequence - position);
    if (diff == 0) {
      if (enqueuePos_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        cell.slot = slot;
        cell.sequence.store(position + 1, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // full
    } else {
      position = enqueuePos_.load(std::memory_order_relaxed);
    }
  }
}

bool EditorUpdateQueue::Dequeue(int32_t* slot) {
  const uint32_t position = dequeuePos_.load(std::memory_order_relaxed);
  Cell& cell = cells_[position % kCapacity];
  const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
  if (static_cast<int32_t>(sequence - (position + 1)) < 0) return false;  // empty or not yet published
  *slot = cell.slot;
  dequeuePos_.store(position + 1, std::memory_order_relaxed);
  cell.sequence.store(position + kCapacity, std::memory_order_release);
  return true;
}

EditorUpdateQueue::Result EditorUpdateQueue::Push(int32_t slot) {
  if (slot < 0 || slot >= slotCount_) return Result::kIgnored;
  if (Count() >= kCapacity) {
    fullRefresh_.store(true);
    return Result::kFullRefresh;
  }
  if (pending_[slot].exchange(1) != 0) return Result::kAlreadyQueued;
  if (!Enqueue(slot)) {
    // Another writer took the last cell meanwhile.
    fullRefresh_.store(true);
    pending_[slot].store(0);
    return Result::kFullRefresh;
  }
  return Result::kQueued;
}

void EditorUpdateQueue::Drain(Drained& out) {
  out.fullRefresh = fullRefresh_.exchange(false);
  out.count = 0;
  int32_t slot = -1;
  while (out.count < kCapacity && Dequeue(&slot)) {
    // An exchange, not a store: it reads the writer's mark and so sees the
    // change that writer made before it queued the slot.
    pending_[slot].exchange(0);
    out.slots[out.count++] = slot;
  }
}

void EditorUpdateQueue::Clear() {
  Drained scratch;
  Drain(scratch);
  fullRefresh_.store(false);
}
