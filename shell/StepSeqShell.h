// StepSeqShell_i: what the arpeggiator asks of the plug-in shell beyond its
// owning instrument. The shell (Synth) implements it; tests use a small fake.
#pragma once

#include <cstdint>

class Part_c;

class StepSeqShell_i {
 public:
  virtual ~StepSeqShell_i() = default;

  // The step display of the editor follows the current step (any thread).
  virtual void UpdateSequencerDisplay() = 0;
  // Arpeggiator sync between instruments: the step offset in frames that
  // another instrument's running pattern suggests for a pattern starting now
  // in the asking instrument (audio thread).
  virtual float GetStepSyncFromOthers(int32_t askingInstrument, int32_t resolution) = 0;
  // A module-file command (load, save, copy, paste, init) for the set of a
  // module. Loading and saving ask the user and touch files, so the shell
  // runs it where that is allowed, never on the audio thread.
  virtual void RunModuleFileCommand(Part_c* part, int32_t set, int32_t command, const char* moduleName) = 0;
};
