#pragma once
// RampGlide_c: the voice's portamento. Its output is a pitch offset in units
// of 48 semitones (1.0 = four octaves, held to -1..1) that starts at the
// distance from the previous key to the new one and ramps linearly to 0;
// the voice adds it to its pitch. Because glide depends on what the
// instrument played before, the ramp keeps per parameter set (one per
// instrument) the key to glide from and whether a key was still held; the
// voice supplies both with SetLastNote before the note reaches the ramp.
//
// Output: through the modulator output protocol (Modulator.h); after the
// ramp it holds 0.

#include <cstdint>
#include <memory>

#include "modulators/Modulator.h"

class RampGlide_c : public Modulator_c {
 public:
  enum Parameter : int32_t {
    kVersion = 0,
    kGlideMode = 1,
    kBend = 2,
    kTime = 3,
    kConst = 4,
    kCount = 5,
  };

  enum Mode : int32_t {
    kOff = 0,
    kHeld = 1,
    kOn = 2,
    kBendIn = 3,
  };

  // "Const": the glide always lasts "Time", or "Time" per 48 semitones.
  enum Const : int32_t {
    kConstTime = 0,
    kConstRate = 1,
  };

  static constexpr char kModeEntries[] = "Off Held On Bend";
  static constexpr char kConstEntries[] = "TimeRate";

  RampGlide_c() = default;
  ~RampGlide_c() override = default;

  int32_t GetTypeId() override;
  // Also (re)makes the per-set memory of last keys, all "none".
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  // flag true (a re-triggered voice) adds the new distance to the offset it
  // still has.
  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;
  void NextSegment() override;

  // The key to glide from (-1: none) and whether a key was still held, for
  // a set; a negative set counts as 0, sets beyond the last as the last.
  void SetLastNote(int32_t set, int32_t key, bool held);

  int32_t GetSetCount() const { return setCount_; }
  // -1 without memory for the set.
  int32_t GetLastKey(int32_t set) const;
  bool GetKeyHeld(int32_t set) const;

 private:
  // Index into the per-set memory, or -1 without it.
  int32_t SlotOf(int32_t set) const;

  int32_t setCount_ = 0;
  std::unique_ptr<int32_t[]> lastKey_;
  std::unique_ptr<uint8_t[]> keyHeld_;
};
