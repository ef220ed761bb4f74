#pragma once
// Fixed-capacity ring of command records between threads: several producers,
// one consumer at a time. Producers serialise on a lock; the consumer (the audio
// thread for the audio queue) never blocks. Queued records are never moved once
// published: removing or cancelling a record only changes its slot state, which
// producer and consumer claim with one atomic exchange, so whichever side gets
// the record first owns it. A removed or cancelled record keeps its slot until
// the consumer passes it, so it still counts against the capacity until then.
//
// Ownership: a record may own what its pointers hold (such as a message text).
// The release hook given at construction frees that. Every record handed to
// Push is either queued, equal to one already queued (mode 1), or dropped; a
// dropped, removed or cancelled record is given to the hook exactly once
// (equal records share their pointers, so a removal releases them once). The
// hook runs on the producer's thread and must not push into the same queue.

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

  using ReleaseFn = void (*)(const HoldData_c& record);

  explicit CmdBuffer_c(int capacity, ReleaseFn release = nullptr);
  virtual ~CmdBuffer_c();
  CmdBuffer_c(const CmdBuffer_c&) = delete;
  CmdBuffer_c& operator=(const CmdBuffer_c&) = delete;

  int Capacity() const { return capacity_; }
  void Advance(int& index) const;

  // Producer side (any thread; serialised on the producer lock).
  bool Push(const HoldData_c* record, int mode);
  bool ContainsEqual(const HoldData_c* record);
  void RemoveEqual(const HoldData_c* record);
  void CancelCode(char code);
  void CancelQueuedNotes() { CancelCode('Q'); }

  // Consumer side: one thread at a time, never blocks. A cancelled record pops
  // with code 0 and no pointers (what it owned is already released); removed
  // records are skipped.
  bool Pop(HoldData_c* out);

  // Hands every live record that was queued when the drain started to fn, oldest
  // first; records pushed meanwhile (also by fn) wait for the next drain, so a
  // handler that posts again cannot keep a drain going. Returns the count.
  template <class Fn>
  int Drain(Fn&& fn) {
    const int end = write_.load(std::memory_order_acquire);
    HoldData_c record;
    int count = 0;
    while (PopUntil(&record, end)) {
      if (record.code == 0) continue;
      fn(record);
      ++count;
    }
    return count;
  }

 private:
  enum SlotState : uint8_t { kFree = 0, kLive, kCancelled, kRemoved };

  struct Slot {
    HoldData_c record;  // written only while free, by a producer under the lock
    std::atomic<uint8_t> state{kFree};
  };

  bool PopUntil(HoldData_c* out, int end);
  bool ContainsEqualLocked(const HoldData_c& record) const;
  bool RemoveEqualLocked(const HoldData_c& record);
  void Release(const HoldData_c& record) const;

  const int capacity_;
  const ReleaseFn release_;
  std::unique_ptr<Slot[]> slots_;
  std::mutex producerLock_;
  std::atomic<int> write_{0};
  std::atomic<int> read_{0};
};
