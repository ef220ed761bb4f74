#pragma once
// Where the host's transport stands in the bar: the bar's length and the
// position inside it in frames, worked out from one reading of the host's
// time information. Host time information is outside input: flags are
// honoured, a time signature that cannot be right reads as 4/4, and every
// number stays finite and within int32.

#include <cstdint>

#include "platform/vst/VstInterface.h"

struct BarPosition {
  int32_t length = 0;    // frames of one bar
  int32_t position = 0;  // frames since the bar's start; 0 unless the transport plays
  bool playing = false;

  // info may be null (the host gave none): two seconds and no position.
  static BarPosition FromTimeInfo(const VstTimeInfo* info, double sampleRate);
};
