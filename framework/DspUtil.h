#pragma once
// Small sample-loop helpers shared by every sound module. Header-only and
// branch-light so that the per-frame loops inline them.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dsp {

// Values below this magnitude are treated as silence: far below audibility
// (-300 dBFS) and well above the denormal range where x86 slows down.
inline constexpr float kTiny = 1e-15f;

// Zero for denormal-sized values, so decaying state settles on exact 0.
inline float FlushDenormal(float x) {
  return std::fabs(x) < kTiny ? 0.0f : x;
}

// Non-finite input maps to a bound: +inf and NaN to hi, -inf to lo; finite
// values are clamped to lo..hi.
inline float ClampFinite(float x, float lo, float hi) {
  if (std::isnan(x)) return hi;
  return std::clamp(x, lo, hi);
}

// a + (b - a) x t.
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// x - x^3/6 with its argument held at the turning points +-sqrt(2): past them
// the cubic bends back and, inside a feedback loop, runs away to infinity.
inline float SoftClipCubic(float x) {
  constexpr float kTurn = 1.41421356f;
  x = std::clamp(x, -kTurn, kTurn);
  return x - x * x * x * (1.0f / 6.0f);
}

}  // namespace dsp
