/*
 * Compares and copies command records field by field, pointers by address and all four MIDI bytes.
 */
#include "framework/HoldData.h"

bool HoldData_c::Equals(const HoldData_c& other) const {
  // Every field counts, so records that differ only in c or the trailing MIDI byte are unequal.
  return code == other.code && a == other.a && b == other.b && c == other.c && p1 == other.p1 && p2 == other.p2 &&
         midi[0] == other.midi[0] && midi[1] == other.midi[1] && midi[2] == other.midi[2] && midi[3] == other.midi[3];
}

void HoldData_c::CopyFrom(const HoldData_c& other) {
  if (this == &other) return;
  code = other.code;
  a = other.a;
  b = other.b;
  c = other.c;
  p1 = other.p1;
  p2 = other.p2;
  for (int i = 0; i < 4; ++i) midi[i] = other.midi[i];
}
