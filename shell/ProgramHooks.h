#pragma once
// ProgramHooks_i: what the program side (ProgramSide) and the preset side
// (PresetFiles) need of their Synth beyond its public face: the host's
// program number and the settling after a bank. The Synth implements
// it; a load counts as a host call of the Synth (HostCallScope); the
// life-cycle flags a load sets and the output probe they are handed directly
// (LifeCycleState, AudioPorts); everything else they reach through the Synth's public operations, so the
// product's overrides still apply.
//
// Threads: those of the caller (the host's main thread or the idle side).

#include <cstdint>

class ProgramHooks_i {
 public:
  // The number the host reads back as its current program.
  virtual void SetHostProgram(int32_t program) = 0;
  // After a bank landed, with no block running: the edit instrument, the
  // host's program number and the soloed count from the settings it brought.
  virtual void SettleAfterBank() = 0;

 protected:
  ~ProgramHooks_i() = default;
};
