#include "framework/CmdBuffer.h"

#include <new>

CmdBuffer_c::CmdBuffer_c(int capacity, ReleaseFn release) : capacity_(capacity > 0 ? capacity : 0), release_(release) {
  if (capacity_ > 0) slots_.reset(new (std::nothrow) Slot[static_cast<size_t>(capacity_)]);
}

CmdBuffer_c::~CmdBuffer_c() {
  if (!slots_) return;
  // Records left queued are dropped with the queue.
  const int end = write_.load(std::memory_order_acquire);
  for (int i = read_.load(std::memory_order_acquire); i != end; Advance(i)) {
    if (slots_[i].state.load(std::memory_order_acquire) == kLive) Release(slots_[i].record);
  }
}

void CmdBuffer_c::Advance(int& index) const {
  ++index;
  if (index >= capacity_) index = 0;
}

void CmdBuffer_c::Release(const HoldData_c& record) const {
  if (release_) release_(record);
}

bool CmdBuffer_c::Push(const HoldData_c* record, int mode) {
  if (record == nullptr) return false;
  if (!slots_ || record->code == 0 || mode < kNewestWins || mode > kAppend) {
    Release(*record);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(producerLock_);
    if (mode == kNoDuplicates && ContainsEqualLocked(*record)) return true;
    const int write = write_.load(std::memory_order_relaxed);
    int next = write;
    Advance(next);
    if (mode == kNewestWins) {
      // Removed slots stay taken until the consumer passes them, so a full
      // queue could not take the newest copy: the queued one then stands
      // rather than the request being lost.
      if (next == read_.load(std::memory_order_acquire) && ContainsEqualLocked(*record)) return true;
      // The removed records share the new one's pointers, which it now carries on.
      RemoveEqualLocked(*record);
    }
    if (next != read_.load(std::memory_order_acquire)) {
      Slot& slot = slots_[write];
      slot.record.CopyFrom(*record);
      slot.state.store(kLive, std::memory_order_relaxed);
      write_.store(next, std::memory_order_release);
      return true;
    }
  }
  // Full: the new record is dropped.
  Release(*record);
  return false;
}

bool CmdBuffer_c::ContainsEqual(const HoldData_c* record) {
  if (record == nullptr || !slots_) return false;
  std::lock_guard<std::mutex> hold(producerLock_);
  return ContainsEqualLocked(*record);
}

bool CmdBuffer_c::ContainsEqualLocked(const HoldData_c& record) const {
  const int end = write_.load(std::memory_order_relaxed);
  for (int i = read_.load(std::memory_order_acquire); i != end; Advance(i)) {
    const Slot& slot = slots_[i];
    if (slot.state.load(std::memory_order_acquire) == kLive && slot.record.Equals(record)) return true;
  }
  return false;
}

void CmdBuffer_c::RemoveEqual(const HoldData_c* record) {
  if (record == nullptr || !slots_) return;
  bool removed = false;
  {
    std::lock_guard<std::mutex> hold(producerLock_);
    removed = RemoveEqualLocked(*record);
  }
  // Equal records hold the same pointers: release them once.
  if (removed) Release(*record);
}

bool CmdBuffer_c::RemoveEqualLocked(const HoldData_c& record) {
  bool removed = false;
  const int end = write_.load(std::memory_order_relaxed);
  for (int i = read_.load(std::memory_order_acquire); i != end; Advance(i)) {
    Slot& slot = slots_[i];
    if (!slot.record.Equals(record)) continue;
    uint8_t expected = kLive;
    // Fails when the consumer has just taken the record: then it is theirs.
    if (slot.state.compare_exchange_strong(expected, kRemoved, std::memory_order_acq_rel)) removed = true;
  }
  return removed;
}

void CmdBuffer_c::CancelCode(char code) {
  if (!slots_ || code == 0) return;
  std::lock_guard<std::mutex> hold(producerLock_);
  const int end = write_.load(std::memory_order_relaxed);
  for (int i = read_.load(std::memory_order_acquire); i != end; Advance(i)) {
    Slot& slot = slots_[i];
    if (slot.record.code != code) continue;
    uint8_t expected = kLive;
    if (slot.state.compare_exchange_strong(expected, kCancelled, std::memory_order_acq_rel)) Release(slot.record);
  }
}

bool CmdBuffer_c::Pop(HoldData_c* out) {
  return PopUntil(out, -1);
}

bool CmdBuffer_c::PopUntil(HoldData_c* out, int end) {
  if (!slots_ || out == nullptr) return false;
  int read = read_.load(std::memory_order_relaxed);
  for (;;) {
    const int limit = end >= 0 ? end : write_.load(std::memory_order_acquire);
    if (read == limit) return false;
    Slot& slot = slots_[read];
    const uint8_t state = slot.state.exchange(kFree, std::memory_order_acq_rel);
    int next = read;
    Advance(next);
    if (state == kRemoved) {
      read_.store(next, std::memory_order_release);
      read = next;
      continue;
    }
    out->CopyFrom(slot.record);
    if (state != kLive) {
      out->code = 0;
      out->p1 = nullptr;
      out->p2 = nullptr;
    }
    // The slot is handed back to the producers only after it has been copied.
    read_.store(next, std::memory_order_release);
    return true;
  }
}
