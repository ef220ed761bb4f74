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

  void Set(uint32_t mask) { m_bits |= mask; }
  void Clear(uint32_t mask) { m_bits &= 0xFFFFu - mask; }
  bool Test(uint32_t mask) const { return (m_bits & mask) != 0; }
  uint32_t GetBits() const { return m_bits; }

 private:
  uint32_t m_bits = 0;
};
