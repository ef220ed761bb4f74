#pragma once
// ModulatorOutput_c: the user side of the modulator output protocol
// (Modulator.h). It owns the three output values of one modulator, binds
// them, and advances them tick by tick, calling NextSegment at each event;
// Render writes the value of every tick into a control stream (one float
// per 8 frames, shell/ControlStream.h).
//
// The stream holds the value during each tick, the increment being added
// after it: a segment of n ticks from a to b writes a, a + (b - a) / n, ...,
// and the next tick starts at b.
//
// Inline, so the tick loop is one add per value; the only
// virtual call is NextSegment, once per segment.

#include <algorithm>
#include <cstdint>

#include "modulators/Modulator.h"

class ModulatorOutput_c {
 public:
  float value = 0.0f;
  float increment = 0.0f;
  int32_t ticks = 0;

  void Bind(Modulator_c& m) { m.BindOutputs(&value, &increment, &ticks); }

  // Writes `count` ticks into stream (null: advance only).
  void Render(Modulator_c& m, float* stream, int32_t count) {
    int32_t k = 0;
    while (k < count) {
      if (ticks <= 0) {
        m.NextSegment();
        // A modulator that cannot move on yet is asked again next tick.
      }
      const int32_t run = std::clamp(ticks, 1, count - k);
      float v = value;
      const float inc = increment;
      if (stream) {
        for (int32_t i = 0; i < run; ++i) {
          stream[k + i] = v;
          v += inc;
        }
      } else {
        for (int32_t i = 0; i < run; ++i) v += inc;
      }
      value = v;
      ticks -= run;
      k += run;
    }
    if (ticks <= 0) m.NextSegment();
  }
};
