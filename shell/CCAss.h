// CCAss_c: one controller assignment as a plain record, the form in which
// the controller table reads, writes, moves and restores its slots.
#pragma once

#include <cstdint>

class CCAss_c {
 public:
  CCAss_c() = default;
  virtual ~CCAss_c() = default;
  CCAss_c(const CCAss_c&) = default;
  CCAss_c& operator=(const CCAss_c&) = default;

  // Same controller, channel, target and instrument (ranges aside).
  bool SameBinding(const CCAss_c& other) const {
    return ccIndex == other.ccIndex && editIndex == other.editIndex && instrument == other.instrument &&
           midiChannel == other.midiChannel;
  }

  int32_t ccIndex = 0;
  // The target map index; negative marks an inverted target.
  int32_t editIndex = 0;
  float minParameter = 0.0f;  // normalised
  float maxParameter = 1.0f;
  int32_t minCC = 0;
  int32_t maxCC = 127;  // the real highest controller value
  int32_t instrument = -1;
  int32_t midiChannel = 0;
  int32_t curve = 0;
  int32_t mode = 0;  // 0 unused, 1..4 in use
};
