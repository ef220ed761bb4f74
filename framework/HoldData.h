#pragma once
// One command record travelling between threads through a CmdBuffer_c: a code
// letter, three small values, two pointers and a MIDI message. Records are
// plain values; equality compares pointers by address, never what they point to.

#include <cstdint>

class HoldData_c {
 public:
  HoldData_c() = default;
  HoldData_c(const HoldData_c& other) { CopyFrom(other); }
  HoldData_c& operator=(const HoldData_c& other) {
    CopyFrom(other);
    return *this;
  }
  virtual ~HoldData_c() = default;

  bool Equals(const HoldData_c& other) const;
  void CopyFrom(const HoldData_c& other);

  char code = 0;  // command letter; 0 marks a cancelled record
  int16_t a = 0;
  int16_t b = 0;  // -1 often means "all"
  int16_t c = 0;  // kept for the record layout; always 0 in this system
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint8_t midi[4] = {0, 0, 0, 0};  // status, data 1, data 2, 0
};
