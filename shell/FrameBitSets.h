// FrameBitSets: the shell's table of per-copy frame bit sets, one pointer per
// spread copy of a generator. The shell keeps the table (its pointers null
// until a product fills them) and hands it to every oscillator of the
// voices (Generator_c::AttachVoice), which keeps it.
#pragma once

#include <cstdint>

class Flags128_c;

class FrameBitSets {
 public:
  static constexpr int32_t kCopies = 5;

  // Set i (0..4), null outside or while unset.
  Flags128_c* Get(int32_t i) const { return i >= 0 && i < kCopies ? sets_[i] : nullptr; }
  // Out-of-range copies are ignored.
  void Set(int32_t i, Flags128_c* set) {
    if (i >= 0 && i < kCopies) sets_[i] = set;
  }

 private:
  Flags128_c* sets_[kCopies] = {};
};
