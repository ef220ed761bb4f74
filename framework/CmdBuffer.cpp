/*
 * Implements the command ring. Push, ContainsEqual, RemoveEqual and CancelCode take the producer
 * lock and work on the shared ring. PushFromLane fills one lane without a lock, and Pop and Drain
 * go through PopUntil, which merges all rings by ticket. Enqueue writes a slot's record, ticket
 * and state before publishing the write index with release order. Slot state is the single point
 * of contention: removal and cancellation change kLive by compare-exchange, the consumer swaps it
 * to kFree, and whichever side changes kLive first releases or receives the record.
 */
#include "framework/CmdBuffer.h"

#include <algorithm>
#include <new>

#include "platform/os/AudioThreadMark.h"

CmdBuffer_c::CmdBuffer_c(int capacity, ReleaseFn release, int lanes)
    : capacity_(capacity > 0 ? capacity : 0), release_(release) {
  if (capacity_ <= 0) return;
  // With nothrow, a failed allocation leaves shared_.slots null, so Push and Pop then refuse
  // instead of throwing.
  shared_.slots.reset(new (std::nothrow) Slot[static_cast<size_t>(capacity_)]);
  const int wanted = std::clamp(lanes, 0, kMaxLanes);
  if (wanted > 0) lanes_.reset(new (std::nothrow) Ring[static_cast<size_t>(wanted)]);
  if (!lanes_) return;
  for (int i = 0; i < wanted; ++i) {
    lanes_[i].slots.reset(new (std::nothrow) Slot[static_cast<size_t>(capacity_)]);
    // laneCount_ counts only lanes that got slots, in order: if lane 2 of 4 fails, lanes 0 and 1
    // stay usable and laneCount_ is 2.
    if (!lanes_[i].slots) break;
    laneCount_ = i + 1;
  }
}

CmdBuffer_c::~CmdBuffer_c() {
  // Records left queued are dropped with the queue.
  for (int r = 0; r <= laneCount_; ++r) {
    Ring& ring = RingOf(r);
    if (!ring.slots) continue;
    const int end = ring.write.load(std::memory_order_acquire);
    for (int i = ring.read.load(std::memory_order_acquire); i != end; Advance(i)) {
      // Records cancelled by ticket still own what they carry.
      if (ring.slots[i].state.load(std::memory_order_acquire) == kLive) Release(ring.slots[i].record);
    }
  }
}

// Wraps to 0 at capacity_: with capacity 640, index 639 advances to 0.
void CmdBuffer_c::Advance(int& index) const {
  ++index;
  if (index >= capacity_) index = 0;
}

void CmdBuffer_c::Release(const HoldData_c& record) const {
  if (release_) release_(record);
}

bool CmdBuffer_c::CancelledByTicket(const Slot& slot) const {
  const auto code = static_cast<uint8_t>(slot.record.code);
  // The table is indexed by the code's unsigned byte, so negative char codes map to 128..255 and
  // never to a negative index.
  return slot.ticket < cancelBefore_[code].load(std::memory_order_acquire);
}

bool CmdBuffer_c::Enqueue(Ring& ring, const HoldData_c& record, int mode) {
  // An equal live record already queued counts as success; the caller's record is neither queued
  // nor released.
  if (mode == kNoDuplicates && ContainsEqualIn(ring, record)) return true;
  const int write = ring.write.load(std::memory_order_relaxed);
  int next = write;
  Advance(next);
  if (mode == kNewestWins) {
    // Removed slots stay taken until the consumer passes them, so a full
    // queue could not take the newest copy: the queued one then stands
    // rather than the request being lost.
    if (next == ring.read.load(std::memory_order_acquire) && ContainsEqualIn(ring, record)) return true;
    // The removed records share the new one's pointers, which it now carries on.
    RemoveEqualIn(ring, record);
  }
  // One slot always stays unused: with capacity 4, write 3 and read 0, next wraps to 0 and the
  // ring counts as full while holding 3 records.
  if (next == ring.read.load(std::memory_order_acquire)) return false;
  Slot& slot = ring.slots[write];
  slot.record.CopyFrom(record);
  // The ticket is drawn after the copy and the state set before write is released. A consumer that
  // acquires write therefore sees the record, ticket and kLive together.
  slot.ticket = nextTicket_.fetch_add(1, std::memory_order_acq_rel);
  slot.state.store(kLive, std::memory_order_relaxed);
  ring.write.store(next, std::memory_order_release);
  return true;
}

bool CmdBuffer_c::Push(const HoldData_c* record, int mode) {
  if (record == nullptr) return false;
  // Code 0 marks a cancelled pop, so it can never be queued. Refused records are still released,
  // so the caller never keeps what they own.
  if (!shared_.slots || record->code == 0 || mode < kNewestWins || mode > kAppend) {
    Release(*record);
    return false;
  }
  {
    platform::NoteBlockingLock("CmdBuffer_c");
    std::lock_guard<std::mutex> hold(producerLock_);
    // The block ends before a failed record is released, so the hook never runs while
    // producerLock_ is held.
    if (Enqueue(shared_, *record, mode)) return true;
  }
  // Full: the new record is dropped.
  Release(*record);
  return false;
}

bool CmdBuffer_c::PushFromLane(int lane, const HoldData_c* record, int mode) {
  if (record == nullptr) return false;
  if (lane < 0 || lane >= laneCount_ || record->code == 0 || mode < kNewestWins || mode > kAppend) {
    Release(*record);
    return false;
  }
  // No lock is taken because each lane has one producer at a time, and the ticket counter it draws
  // from is atomic.
  if (Enqueue(lanes_[lane], *record, mode)) return true;
  Release(*record);
  return false;
}

bool CmdBuffer_c::ContainsEqual(const HoldData_c* record) {
  if (record == nullptr || !shared_.slots) return false;
  platform::NoteBlockingLock("CmdBuffer_c");
  std::lock_guard<std::mutex> hold(producerLock_);
  return ContainsEqualIn(shared_, *record);
}

bool CmdBuffer_c::ContainsEqualIn(const Ring& ring, const HoldData_c& record) const {
  const int end = ring.write.load(std::memory_order_relaxed);
  for (int i = ring.read.load(std::memory_order_acquire); i != end; Advance(i)) {
    const Slot& slot = ring.slots[i];
    if (slot.state.load(std::memory_order_acquire) != kLive || !slot.record.Equals(record)) continue;
    if (CancelledByTicket(slot)) continue;
    return true;
  }
  return false;
}

void CmdBuffer_c::RemoveEqual(const HoldData_c* record) {
  if (record == nullptr || !shared_.slots) return;
  bool removed = false;
  {
    platform::NoteBlockingLock("CmdBuffer_c");
    std::lock_guard<std::mutex> hold(producerLock_);
    removed = RemoveEqualIn(shared_, *record);
  }
  // Equal records hold the same pointers: release them once.
  if (removed) Release(*record);
}

bool CmdBuffer_c::RemoveEqualIn(Ring& ring, const HoldData_c& record) {
  bool removed = false;
  const int end = ring.write.load(std::memory_order_relaxed);
  for (int i = ring.read.load(std::memory_order_acquire); i != end; Advance(i)) {
    Slot& slot = ring.slots[i];
    if (!slot.record.Equals(record)) continue;
    uint8_t expected = kLive;
    // Fails when the consumer has just taken the record: then it is theirs.
    if (slot.state.compare_exchange_strong(expected, kRemoved, std::memory_order_acq_rel)) removed = true;
  }
  return removed;
}

void CmdBuffer_c::CancelCodeWithoutLock(char code) {
  if (!shared_.slots || code == 0) return;
  // Every record of this code published so far has a smaller ticket.
  std::atomic<uint64_t>& before = cancelBefore_[static_cast<uint8_t>(code)];
  const uint64_t now = nextTicket_.load(std::memory_order_acquire);
  // The mark only rises: the loop ends once another call has stored a mark at least as high, so an
  // older cancel never lowers it.
  uint64_t seen = before.load(std::memory_order_relaxed);
  while (seen < now && !before.compare_exchange_weak(seen, now, std::memory_order_acq_rel)) {}
}

void CmdBuffer_c::CancelCode(char code) {
  if (!shared_.slots || code == 0) return;
  // The ticket mark covers the lanes. The locked scan below then releases shared-ring records at
  // once instead of when the consumer passes them.
  CancelCodeWithoutLock(code);
  platform::NoteBlockingLock("CmdBuffer_c");
  std::lock_guard<std::mutex> hold(producerLock_);
  const int end = shared_.write.load(std::memory_order_relaxed);
  for (int i = shared_.read.load(std::memory_order_acquire); i != end; Advance(i)) {
    Slot& slot = shared_.slots[i];
    if (slot.record.code != code) continue;
    uint8_t expected = kLive;
    // A slot the consumer has already swapped to kFree fails this exchange, so that record stays
    // with the consumer and is not released twice.
    if (slot.state.compare_exchange_strong(expected, kCancelled, std::memory_order_acq_rel)) Release(slot.record);
  }
}

bool CmdBuffer_c::Pop(HoldData_c* out) {
  return PopUntil(out, nullptr);
}

bool CmdBuffer_c::PopUntil(HoldData_c* out, const int* ends) {
  if (!shared_.slots || out == nullptr) return false;
  for (;;) {
    // The oldest head among the rings, by ticket.
    int best = -1;
    uint64_t bestTicket = 0;
    for (int r = 0; r <= laneCount_; ++r) {
      Ring& ring = RingOf(r);
      const int read = ring.read.load(std::memory_order_relaxed);
      // When Drain passes ends, each ring stops at the write index seen when the drain began, so
      // records posted since then wait for the next drain.
      const int limit = ends != nullptr ? ends[r] : ring.write.load(std::memory_order_acquire);
      if (read == limit) continue;
      const uint64_t ticket = ring.slots[read].ticket;
      if (best < 0 || ticket < bestTicket) {
        best = r;
        bestTicket = ticket;
      }
    }
    if (best < 0) return false;
    Ring& ring = RingOf(best);
    const int read = ring.read.load(std::memory_order_relaxed);
    Slot& slot = ring.slots[read];
    // Swapping to kFree claims the slot: RemoveEqualIn and CancelCode now fail their
    // compare-exchange, so a record is never both delivered and released.
    const uint8_t state = slot.state.exchange(kFree, std::memory_order_acq_rel);
    int next = read;
    Advance(next);
    // A removed record was already released by RemoveEqual or is carried on by a newer copy, so it
    // is skipped and the next head is searched.
    if (state == kRemoved) {
      ring.read.store(next, std::memory_order_release);
      continue;
    }
    out->CopyFrom(slot.record);
    // kCancelled records were released by CancelCode. A live record below its code's ticket mark
    // is released here, on the consumer's thread.
    bool cancelled = state != kLive;
    if (!cancelled && CancelledByTicket(slot)) {
      Release(slot.record);
      cancelled = true;
    }
    // A cancelled pop still returns true, so Pop callers must check for code 0; Drain skips such
    // records.
    if (cancelled) {
      out->code = 0;
      out->p1 = nullptr;
      out->p2 = nullptr;
    }
    // The slot is handed back to its producer only after it has been copied.
    ring.read.store(next, std::memory_order_release);
    return true;
  }
}
