#pragma once
// The parameters' write epoch: it moves on every store that changes a value
// of any parameter (Parameter_c::Publish, through StoreInt and CopyFrom),
// after the value and its derived numbers are in place; a store of the value
// a parameter already holds moves nothing. A reader that finds the epoch
// where it was when it last derived something from parameters may keep what
// it derived.
// The acquire here pairs with the stores' release: a moved epoch brings the
// values written before it. Every instance in the process shares it, so a
// write anywhere only costs a reader one needless refresh.

#include <atomic>
#include <cstdint>

namespace parameter_epoch {

extern std::atomic<uint32_t> writes;

inline uint32_t Read() {
  return writes.load(std::memory_order_acquire);
}

inline void Bump() {
  writes.fetch_add(1, std::memory_order_release);
}

}  // namespace parameter_epoch
