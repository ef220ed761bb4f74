#pragma once
// AudioThreadRecord: which thread runs one instance's audio.
//
// Hosts play automation on their audio thread, and not only inside the
// block: setParameter often arrives between two processReplacing calls, with
// no sign of the thread it comes from. The choice made here: the thread that
// ran this instance's last block (processReplacing or process) is its audio
// thread, and a host call arriving on it is audio-thread work, in or out of
// the block. Event intake alone does not make a thread the audio thread:
// hosts may hand in events from elsewhere, and audio-thread work posts
// through the block's own lane, which must keep one producer. Suspend and
// resume keep the record: hosts apply a cycle's automation on the audio
// thread before its block, the first cycle after resume included, so a call
// there must not allocate, free or wait even before that block. The next
// block on another thread takes the record over. A thread kept this way that
// the host has given other work only makes its changes the audio thread's
// way (tried locks, the idle side for what loads or allocates), and a thread
// that never ran a block never finds its id there.
//
// A thread taken for the audio thread only tries locks and leaves loading
// and allocating to the idle side, so its changes may come a little later;
// a host that runs everything on one thread is such a thread for its calls
// between blocks, and its changes that load or allocate wait for its idle
// call (or the idle timer).
//
// Recorded per instance, so one instance's audio thread is nothing special to
// another. The record is written by the block and compared by the calling
// thread against its own id: a thread can only ever find its own id there
// when it wrote it itself, so relaxed order suffices. Lock-free, no allocation.

#include <atomic>
#include <thread>

class AudioThreadRecord {
 public:
  // The calling thread runs a block now.
  void Record() {
    const std::thread::id self = std::this_thread::get_id();
    if (thread_.load(std::memory_order_relaxed) != self) thread_.store(self, std::memory_order_relaxed);
  }
  // Whether the calling thread ran the last block.
  bool IsCurrent() const { return thread_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  static_assert(std::atomic<std::thread::id>::is_always_lock_free);
  std::atomic<std::thread::id> thread_{};
};
