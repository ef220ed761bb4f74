/*
 * Sets, tests and clears one bit per MIDI note, kept in four 32-bit words.
 */
#include "framework/Flags128.h"

Flags128_c::~Flags128_c() = default;

void Flags128_c::Set(int32_t i) {
  if (i < 0 || i > 127) return;
  // Note 70 goes to word 70 / 32 = 2, bit 70 % 32 = 6.
  words_[i / 32] |= 1u << (i % 32);
}

bool Flags128_c::Test(int32_t i) const {
  if (i < 0 || i > 127) return false;
  return (words_[i / 32] >> (i % 32)) & 1u;
}

void Flags128_c::ClearAll() {
  for (uint32_t& w : words_) w = 0;
}
