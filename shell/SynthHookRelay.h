#pragma once
// SynthHookRelay: answers what the parts ask of their plug-in, so that no
// part reaches the Synth itself. It implements the parts' hooks interfaces
// (XxxHooks_i): most answers are the product's virtual hooks on the Synth
// (its overrides apply) or VST calls on the Synth's base; some are a short
// piece of work across parts (a landed bank settling, a waiting change
// retried, the output count told to the host), which belongs to no single part.
//
// Threads: those of the part that asks (each interface says which).
// Lifetime: a member of SynthParts, made before the parts it is handed to and
// destroyed after them; it uses the Synth and the parts only once all are built.

#include <cstdint>

#include "shell/ControllerRouting.h"

class Synth;
class SynthParts;

class SynthHookRelay final : public ControllerRoutingHooks_i {
 public:
  SynthHookRelay(Synth& synth, SynthParts& parts) : synth_(synth), parts_(parts) {}
  SynthHookRelay(const SynthHookRelay&) = delete;
  SynthHookRelay& operator=(const SynthHookRelay&) = delete;

 private:
  // ControllerRoutingHooks_i.
  void SendEventsToHost(VstEvents* events) override;
  float AssignedValue(int32_t mapIndex) override;
  bool AssignedValueInverted(int32_t mapIndex) override;
  void SetAssignedValue(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value) override;
  Lock_c* AssignedValueLock(const Part_c* owner, int32_t set) override;
  void StepEditProgram(bool bank, int32_t direction) override;
  void ResetNotes() override;

  Synth& synth_;
  SynthParts& parts_;
};
