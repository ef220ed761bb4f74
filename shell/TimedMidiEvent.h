// One entry of an instrument's per-block event list: a MIDI message and the
// frame of the block it applies at.
#pragma once

#include <cstdint>

struct TimedMidiEvent {
  int32_t frame = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};
