#pragma once
// EnvDAD_c: delay, attack to 1, decay to 0. It ignores the note end, so it
// serves as the delayed fade-in of the voice's LFO (AdvLFO_c). A decay at its
// infinite maximum never ends: the level holds at the attack's end.
//
// Output: the level 0..1 through the modulator output protocol (Modulator.h).
// "Pitch Scal" and "Veloc.Scal" are stored and shown but leave the times
// alone.

#include <cstdint>

#include "modulators/Envelope.h"

class EnvDAD_c : public Envelope_c {
 public:
  enum Parameter : int32_t {
    kVersion = 0,
    kDelayTime = 1,
    kAttackTime = 2,
    kDecayTime = 3,
    kPitchScale = 4,
    kVelocityScale = 5,
    kCount = 6,
  };

  enum Stage : int32_t {
    kDelay = 0,
    kAttack = 1,
    kDecay = 2,
    kDone = 3,
  };

  EnvDAD_c() = default;
  ~EnvDAD_c() override = default;

  int32_t GetTypeId() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;
  void NextSegment() override;

 private:
  int32_t TicksOf(float seconds) const;
};
