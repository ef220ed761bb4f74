#pragma once
// Reads of running-sum (integrated) sample data at fractional positions, for
// the sample players: they output the difference of two reads divided by the
// distance between them, which averages the sample over each output step.
//
// Outside the data the running sum holds still (0 before frame 0, the last
// value after the last frame), so a read head that leaves the sample, in
// either direction and by any distance, hears silence instead of memory
// beyond the buffer. Positions are clamped before they become indices.

#include <cstdint>

struct IntegralData {
  const float* x = nullptr;
  int32_t last = -1;  // frame count - 1

  float At(int32_t i) const { return i < 0 ? 0.0f : x[i > last ? last : i]; }

  // Linear interpolation, in double precision.
  float Linear(double p) const {
    if (!(p >= 0.0)) return 0.0f;  // before the start, or not a number
    if (p >= last) return x[last];
    const auto i = static_cast<int32_t>(p);
    const double t = p - i;
    return static_cast<float>(static_cast<double>(x[i]) * (1.0 - t) + static_cast<double>(x[i + 1]) * t);
  }

  // Four-point Catmull-Rom: coefficients in single precision, powers of t in
  // double.
  float Cubic(double p) const {
    if (!(p >= 0.0)) return 0.0f;
    if (p >= last) return x[last];
    const auto i = static_cast<int32_t>(p);
    const double t = p - i;
    float xm1;
    float x2;
    if (i >= 1 && i + 2 <= last) {
      xm1 = x[i - 1];
      x2 = x[i + 2];
    } else {
      xm1 = At(i - 1);
      x2 = At(i + 2);
    }
    const float x0 = x[i];
    const float x1 = x[i + 1];
    const float a = 0.5f * (x1 - xm1);
    const float b = 2.0f * x1 + xm1 - 0.5f * (5.0f * x0 + x2);
    const float c = 0.5f * (3.0f * (x0 - x1) - xm1 + x2);
    return static_cast<float>(static_cast<double>(x0) +
                              t * (static_cast<double>(a) + t * (static_cast<double>(b) + t * static_cast<double>(c))));
  }
};
