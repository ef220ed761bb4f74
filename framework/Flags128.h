// Flags128_c: one bit per MIDI note (0..127), e.g. the chord memory's held keys.
#pragma once

#include <cstdint>

class Flags128_c {
 public:
  Flags128_c() = default;
  Flags128_c(const Flags128_c&) = default;
  Flags128_c& operator=(const Flags128_c&) = default;
  virtual ~Flags128_c();

  // Indices outside 0..127 are ignored (Test gives false).
  void Set(int32_t i);
  bool Test(int32_t i) const;
  void ClearAll();

 private:
  uint32_t words_[4] = {0, 0, 0, 0};
};
