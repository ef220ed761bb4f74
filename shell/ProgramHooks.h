#pragma once
// ProgramHooks_i: what the program side (ProgramSide) and the preset side
// (PresetFiles) need of their Synth beyond its public face: the host's
// program number, the settling after a bank, and a host-call frame. The
// Synth implements it privately; the life-cycle flags a load sets and the
// output probe they are handed directly (LifeCycleState, AudioPorts);
// everything else they reach through the Synth's public operations, so the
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
  // Counted as a host call of the Synth (HostCallFrame).
  virtual void EnterHostCall() = 0;
  virtual void LeaveHostCall() = 0;

 protected:
  ~ProgramHooks_i() = default;
};

// A host call of the Synth for a scope.
class HostCallFrame {
 public:
  explicit HostCallFrame(ProgramHooks_i& hooks) : hooks_(hooks) { hooks_.EnterHostCall(); }
  ~HostCallFrame() { hooks_.LeaveHostCall(); }
  HostCallFrame(const HostCallFrame&) = delete;
  HostCallFrame& operator=(const HostCallFrame&) = delete;

 private:
  ProgramHooks_i& hooks_;
};
