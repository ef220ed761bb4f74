#pragma once
// VoiceSlot: what the voice table knows about one voice of the shared pool.
// VoiceOwner_i: the few counters an instrument keeps for the voice table. The
// table updates them on every slot state change, so an instrument can answer
// "how many voices do I sound" without walking the table.

#include <cstdint>

enum VoiceState : int32_t {
  kVoiceFree = 0,
  kVoiceHeld = 1,      // sounding, key down
  kVoiceReleased = 2,  // sounding its release
  kVoiceKilled = 3,    // fast release after a kill; freed only by the shell
};

// Implemented by Instrument_c. Kept narrow so the table builds and tests
// without the instrument.
class VoiceOwner_i {
 public:
  virtual ~VoiceOwner_i() = default;
  virtual int32_t GetSoundingVoices() const = 0;
  virtual void SetSoundingVoices(int32_t count) = 0;
  virtual void SetVoiceStarted(bool started) = 0;
  // channel is always 0..15 here.
  virtual void SetSingleNoteFlag(int32_t channel, bool single) = 0;
};

struct VoiceSlot {
  // Stamps hold this after a reset; it reads as "oldest possible" only through
  // unsigned age arithmetic, which is how the table compares stamps.
  static constexpr uint32_t kNoStamp = 0xFFFFFFFFu;

  int32_t state = kVoiceFree;
  int32_t instrument = -1;
  VoiceOwner_i* owner = nullptr;  // not owned; kept after the slot is freed
  int32_t note = -1;
  int32_t velocity = -1;  // start velocity, then the note-off velocity
  int32_t channel = -1;
  uint32_t onStamp = kNoStamp;
  uint32_t offStamp = kNoStamp;
};
