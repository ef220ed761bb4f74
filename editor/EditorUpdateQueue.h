// EditorUpdateQueue: the control slots waiting to be redrawn, written from any
// thread (the engine's, the audio thread included) and drained by the
// editor's idle pass on the GUI thread.
//
// At most kCapacity slots wait, each at most once (a pending mark per slot),
// in arrival order. A request that finds the queue full sets the full-refresh
// flag instead, also for a slot that is already waiting; the next drain then
// redraws everything. Writers never block and never allocate: the queue is a
// bounded ring whose cells carry sequence numbers, the marks and the flag are
// atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class EditorUpdateQueue {
 public:
  static constexpr int32_t kCapacity = 64;
  static constexpr int32_t kMaxSlots = 8192;

  enum class Result { kQueued, kAlreadyQueued, kFullRefresh, kIgnored };

  struct Drained {
    bool fullRefresh = false;
    int32_t count = 0;
    // Oldest first.
    int32_t slots[kCapacity] = {};
  };

  // Marks for slots 0..slotCount - 1 (at most kMaxSlots).
  explicit EditorUpdateQueue(int32_t slotCount);
  EditorUpdateQueue(const EditorUpdateQueue&) = delete;
  EditorUpdateQueue& operator=(const EditorUpdateQueue&) = delete;

  // Any thread. Slots outside the marks are ignored.
  Result Push(int32_t slot);
  void RequestFullRefresh() { fullRefresh_.store(true); }
  bool IsFullRefreshPending() const { return fullRefresh_.load(); }
  // Entries waiting now (a snapshot while writers run).
  int32_t Count() const;

  // GUI thread: takes the flag and every entry present when it starts; their
  // marks are cleared before the caller redraws, so a change that arrives
  // meanwhile queues its slot again.
  void Drain(Drained& out);
  // GUI thread: drops everything (the editor closes).
  void Clear();

  void SetBusy(bool busy) { busy_.store(busy); }
  bool IsBusy() const { return busy_.load(); }

 private:
  struct Cell {
    std::atomic<uint32_t> sequence;
    int32_t slot;
  };
  bool Enqueue(int32_t slot);
  bool Dequeue(int32_t* slot);

  Cell cells_[kCapacity];
  std::atomic<uint32_t> enqueuePos_{0};
  std::atomic<uint32_t> dequeuePos_{0};
  std::unique_ptr<std::atomic<uint8_t>[]> pending_;
  int32_t slotCount_ = 0;
  std::atomic<bool> fullRefresh_{false};
  std::atomic<bool> busy_{false};
};
