#pragma once
// ProgramHooks_i: what the program side (ProgramSide) and the preset side
// (PresetFiles) need of their plug-in besides its hooks (ProgramPluginHooks.h):
// the host's program number set, and the settling after a bank, work across
// parts. The Synth implements it.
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
