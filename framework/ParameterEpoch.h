#pragma once
// The parameters' write epoch: it moves on every store that changes a value
// (Parameter_c::Publish, through StoreInt and CopyFrom), after the value and
// its derived numbers are in place; a store of the value a parameter already
// holds moves nothing. A reader that finds the epoch where it was when it
// last derived something from parameters may keep what it derived.
//
// Each instance counts the writes to its own sets (the counter its module
// sets were made with), so automation of one instance leaves the caches of
// every other alone. A parameter no cache of the instance derives anything
// from may count elsewhere (ParaSet_c::CountWritesIn), so that automating it
// leaves the instance's own caches alone too. A set made outside an instance
// counts in the shared counter, which every instance's epoch includes: a set
// bound to no instance still reaches every reader, at the cost of a needless
// refresh elsewhere.
// The acquires here pair with the stores' release: a moved epoch brings the
// values written before it.

#include <atomic>
#include <cstdint>

namespace parameter_epoch {

// Writes to sets that belong to no instance.
extern std::atomic<uint32_t> unbound;

// counter: the instance's, or null for a set of no instance.
inline void Bump(std::atomic<uint32_t>* counter) {
  (counter != nullptr ? *counter : unbound).fetch_add(1, std::memory_order_release);
}

}  // namespace parameter_epoch

// One instance's epoch: its own writes and those of unbound sets. Both only
// grow, so their sum returns to a value only after 2^32 writes.
class ParameterEpoch_c {
 public:
  uint32_t Read() const {
    return own_.load(std::memory_order_acquire) + parameter_epoch::unbound.load(std::memory_order_acquire);
  }
  // What the instance's sets count their writes in.
  std::atomic<uint32_t>* Counter() { return &own_; }
  // The epoch of a reader bound to no instance: unbound writes only.
  static const ParameterEpoch_c& Unbound() {
    static const ParameterEpoch_c none;
    return none;
  }

 private:
  std::atomic<uint32_t> own_{0};
};
