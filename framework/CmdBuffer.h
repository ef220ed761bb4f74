#pragma once
// Fixed-capacity ring of command records between threads: several producers,
// one consumer at a time. Producers on ordinary threads serialise on a lock;
// the consumer (the audio thread for the audio queue) never blocks. Queued
// records are never moved once published: removing or cancelling a record only
// changes its slot state, which producer and consumer claim with one atomic
// exchange, so whichever side gets the record first owns it. A removed or
// cancelled record keeps its slot until the consumer passes it, so it still
// counts against the capacity until then.
//
// Lanes: a producer that must never wait (the audio thread) posts through a
// lane of its own, a single-producer ring of the same capacity that it fills
// without any lock. Every record, in the shared ring or in a lane, takes a
// ticket from one atomic counter when it is published, and the consumer takes
// records in ticket order, so records keep the order in which they were posted
// across all producers. Duplicate filtering (modes 0 and 1) looks among the
// records of the same side only: the shared ring for locked producers, the
// lane for its producer. Cancelling also works by ticket: every record of the
// code posted before the cancel pops as cancelled. CancelCode does that for
// the lanes and, under the producer lock, cancels the shared ring's records
// at once; CancelCodeWithoutLock (for the consumer and lane producers, which
// must not wait) works by ticket alone, and what those records own is
// released when the consumer passes them.
//
// Ownership: a record may own what its pointers hold (such as a message text).
// The release hook given at construction frees that. Every record handed to
// Push is either queued, equal to one already queued (mode 1), or dropped; a
// dropped, removed or cancelled record is given to the hook exactly once
// (equal records share their pointers, so a removal releases them once). The
// hook runs on the producer's thread (on the consumer's for lane records that
// were cancelled) and must not push into the same queue.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/HoldData.h"

class CmdBuffer_c {
 public:
  enum PushMode : int {
    kNewestWins = 0,    // remove every equal queued record, then append
    kNoDuplicates = 1,  // append unless an equal record is already queued
    kAppend = 2,        // append, or drop when the queue is full
  };

  // The shell's queues hold 640 slots; one always stays empty to tell full from empty.
  static constexpr int kShellCapacity = 640;
  static constexpr int kMaxLanes = 4;

  using ReleaseFn = void (*)(const HoldData_c& record);

  // lanes: how many lock-free single-producer lanes (0 .. kMaxLanes).
  explicit CmdBuffer_c(int capacity, ReleaseFn release = nullptr, int lanes = 0);
  virtual ~CmdBuffer_c();
  CmdBuffer_c(const CmdBuffer_c&) = delete;
  CmdBuffer_c& operator=(const CmdBuffer_c&) = delete;

  int Capacity() const { return capacity_; }
  int LaneCount() const { return laneCount_; }
  void Advance(int& index) const;

  // Producer side (any thread; serialised on the producer lock).
  bool Push(const HoldData_c* record, int mode);
  bool ContainsEqual(const HoldData_c* record);
  void RemoveEqual(const HoldData_c* record);
  void CancelCode(char code);
  void CancelQueuedNotes() { CancelCode('Q'); }
  // Never blocks: every record of the code published so far pops as cancelled.
  void CancelCodeWithoutLock(char code);

  // Lane side: at most one thread at a time per lane, never blocks. Same
  // modes and results as Push; a lane that does not exist drops the record.
  bool PushFromLane(int lane, const HoldData_c* record, int mode);

  // Consumer side: one thread at a time, never blocks. A cancelled record pops
  // with code 0 and no pointers (what it owned is released); removed records
  // are skipped.
  bool Pop(HoldData_c* out);

  // Hands every live record that was queued when the drain started to fn, in
  // ticket order; records pushed meanwhile (also by fn) wait for the next
  // drain, so a handler that posts again cannot keep a drain going. Returns
  // the count.
  template <class Fn>
  int Drain(Fn&& fn) {
    int ends[kMaxLanes + 1];
    bool queued = false;
    for (int r = 0; r <= laneCount_; ++r) {
      Ring& ring = RingOf(r);
      ends[r] = ring.write.load(std::memory_order_acquire);
      queued = queued || ends[r] != ring.read.load(std::memory_order_relaxed);
    }
    // Nearly every audio block finds every ring empty: it then sets up no
    // record and makes no second pass over the rings.
    if (!queued) return 0;
    HoldData_c record;
    int count = 0;
    while (PopUntil(&record, ends)) {
      if (record.code == 0) continue;
      fn(record);
      ++count;
    }
    return count;
  }

 private:
  enum SlotState : uint8_t { kFree = 0, kLive, kCancelled, kRemoved };

  struct Slot {
    HoldData_c record;    // written only while free, by the slot's producer
    uint64_t ticket = 0;  // publication order across all rings
    std::atomic<uint8_t> state{kFree};
  };

  struct Ring {
    std::unique_ptr<Slot[]> slots;
    std::atomic<int> write{0};
    std::atomic<int> read{0};
  };

  Ring& RingOf(int r) { return r == 0 ? shared_ : lanes_[r - 1]; }
  // ends: per ring (shared first), the write index to stop at; null = live.
  bool PopUntil(HoldData_c* out, const int* ends);
  bool Enqueue(Ring& ring, const HoldData_c& record, int mode);
  bool ContainsEqualIn(const Ring& ring, const HoldData_c& record) const;
  bool RemoveEqualIn(Ring& ring, const HoldData_c& record);
  bool CancelledByTicket(const Slot& slot) const;
  void Release(const HoldData_c& record) const;

  const int capacity_;
  const ReleaseFn release_;
  int laneCount_ = 0;
  Ring shared_;
  std::unique_ptr<Ring[]> lanes_;
  std::mutex producerLock_;
  std::atomic<uint64_t> nextTicket_{0};
  // Per code: records with a smaller ticket are cancelled.
  std::atomic<uint64_t> cancelBefore_[256] = {};
};
