#pragma once
// EnvADSFR_c: the voice's main envelope. Attack to 1, decay to the sustain
// level, then a fall stage that moves the level toward 0 or 1 (by the sign of
// "F Time") while the key is held, and release to 0. Times follow key and
// velocity scaling and the stage-time modulation inputs (Envelope.h), or, with
// "Sync" on, sixteenth notes at the part's tempo. With "Log Decay" every stage
// is drawn as a curve of straight pieces.
//
// Output: the level 0..1 through the modulator output protocol (Modulator.h).
// The voice ends when this envelope reports IsFinished (idle stage); the voice
// may also call EnterStage directly.

#include <cstdint>

#include "modulators/Envelope.h"

class EnvADSFR_c : public Envelope_c {
 public:
  enum Parameter : int32_t {
    kVersion = 0,
    kATime = 1,
    kDTime = 2,
    kSLevel = 3,
    kFTime = 4,
    kRTime = 5,
    kPitchScale = 6,
    kVelocityScale = 7,
    kVelocityAttack = 8,
    kLogDecay = 9,
    kACurve = 10,
    kDCurve = 11,
    kFCurve = 12,
    kRCurve = 13,
    kSync = 14,
    kASync = 15,
    kDSync = 16,
    kFSync = 17,
    kRSync = 18,
    kCount = 19,
  };

  enum Stage : int32_t {
    kAttack = 0,
    kDecay = 1,
    kFall = 2,
    kRelease = 3,
    kIdle = 4,
  };

  EnvADSFR_c() = default;
  ~EnvADSFR_c() override = default;

  int32_t GetTypeId() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  // flag true starts from the present level (retrigger without a click);
  // legato (on a note still held) keeps the running stage and curve.
  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;
  void NoteOff(int32_t set, Note_c note) override;
  void NextSegment() override;

  // Sets up stage s (0..3; 4 and above idle-hold) from the present level.
  void EnterStage(int32_t s);

  bool IsReleaseFromEarlyStage() const { return releaseFromEarly_; }

 private:
  static float StageTarget(const Parameter_c* p, int32_t s);
  double StageSeconds(const Parameter_c* p, int32_t s);
  // EnterStage's body, inlined where the stage is known.
  void Enter(int32_t s);
  void GoIdle();
  bool On(int32_t index) const;

  bool releaseFromEarly_ = false;
};
