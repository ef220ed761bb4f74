/*
 * Serves NowMs from an installed test source when one is set, else from the steady clock truncated
 * to 32-bit milliseconds.
 */
#include "platform/os/Clock.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {

std::atomic<ClockSource> gSource{nullptr};

uint32_t SteadyMs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Truncation to 32 bits is the wrap the callers expect.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

uint32_t NowMs() {
  const ClockSource source = gSource.load(std::memory_order_acquire);
  // A null source means the real clock, so SetClockSource(nullptr) restores it.
  return source ? source() : SteadyMs();
}

ClockSource SetClockSource(ClockSource fn) {
  return gSource.exchange(fn, std::memory_order_acq_rel);
}

}  // namespace platform
