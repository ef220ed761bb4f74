// StepSeqShell_i: what the arpeggiator asks of the plug-in shell beyond its
// owning instrument. The shell's InstrumentLink implements it; tests use a
// small fake.
#pragma once

#include <cstdint>

class Part_c;

// The host's timing as an arpeggiator needs it at a note-on.
struct StepSeqHostTiming {
  bool tempoValid = false;
  float tempo = 0.0f;  // beats per minute
  // The transport plays and the song position is known.
  bool positionValid = false;
  // Frames from the start of the bar to the start of the piece the
  // instrument renders now (its frame offsets count from there).
  int32_t positionInBar = 0;
};

class StepSeqShell_i {
 public:
  virtual ~StepSeqShell_i() = default;

  // The step display of the editor follows the current step (any thread).
  virtual void UpdateSequencerDisplay() = 0;
  // Arpeggiator sync between instruments: the step offset in frames that
  // another instrument's running pattern suggests for a pattern starting now
  // in the asking instrument (audio thread).
  virtual float GetStepSyncFromOthers(int32_t askingInstrument, int32_t resolution) = 0;
  // The host's tempo and the position inside its bar, as it tells them now
  // (audio thread).
  virtual StepSeqHostTiming GetHostTiming() = 0;
  // A module-file command (load, save, copy, paste, init) for the set of a
  // module. Loading and saving ask the user and touch files, so the shell
  // runs it where that is allowed, never on the audio thread.
  virtual void RunModuleFileCommand(Part_c* part, int32_t set, int32_t command, const char* moduleName) = 0;
};
