// Flags_c: the small flag word of a parameter descriptor. Only the low 16 bits
// carry meaning; Clear drops the high half as well.
#pragma once

#include <cstdint>

class Flags_c {
 public:
  Flags_c() = default;
  Flags_c(const Flags_c&) = default;
  Flags_c& operator=(const Flags_c&) = default;
  virtual ~Flags_c();

  void Set(uint32_t mask) { bits_ |= mask; }
  void Clear(uint32_t mask) { bits_ &= 0xFFFFu - mask; }
  bool Test(uint32_t mask) const { return (bits_ & mask) != 0; }
  uint32_t GetBits() const { return bits_; }

 private:
  uint32_t bits_ = 0;
};
