// Millisecond clock of the engine: a steady clock folded into a wrapping
// uint32, so stamps are compared only as uint32 differences. Tests inject
// their own source to reach the wrap point without waiting for it.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a steady clock; wraps after about 49.7 days.
uint32_t NowMs();

using ClockSource = uint32_t (*)();

// Replaces the clock for every thread (null restores the real one);
// returns the previous source (null when it was the real one).
ClockSource SetClockSource(ClockSource fn);

}  // namespace platform
