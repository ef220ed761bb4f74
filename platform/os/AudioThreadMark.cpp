#include "platform/os/AudioThreadMark.h"

#include <atomic>

#include "platform/os/Assert.h"

namespace platform {

namespace detail {
constinit thread_local int32_t tAudioDepth = 0;
}  // namespace detail

namespace {

using detail::tAudioDepth;
std::atomic<uint64_t> gBlockingEntries{0};
std::atomic<BlockingLockHandler> gHandler{nullptr};

}  // namespace

void NoteBlockingLock(const char* what) {
  if (tAudioDepth <= 0) return;
  gBlockingEntries.fetch_add(1, std::memory_order_relaxed);
  if (BlockingLockHandler handler = gHandler.load(std::memory_order_acquire)) handler(what);
  // Checked builds stop at the first blocking lock on an audio thread.
  DRAVO_ASSERT(tAudioDepth <= 0);
}

uint64_t BlockingLocksOnAudioThread() {
  return gBlockingEntries.load(std::memory_order_relaxed);
}

BlockingLockHandler SetBlockingLockHandler(BlockingLockHandler handler) {
  return gHandler.exchange(handler, std::memory_order_acq_rel);
}

}  // namespace platform
