// Guarded divisions used throughout the engine: a zero or NaN divisor gives a
// large finite number instead of an infinity that would spread through DSP state.
#pragma once

#include <cmath>

// Single precision; 1e9 when b is 0 or not a number.
inline float SafeDivide(float a, float b) {
  if (b == 0.0f || std::isnan(b)) return 1000000000.0f;
  return a / b;
}

// Double precision; 999999999.9 when b is 0 or not a number.
inline double SafeDivideDouble(double a, double b) {
  if (b == 0.0 || std::isnan(b)) return 999999999.9;
  return a / b;
}
