// StepSeqShell: what the arpeggiator asks of the plug-in shell beyond its
// owning instrument, a narrow interface per part that answers: the bar
// clock (InstrumentLink), the editor's step display (EditorNotices) and the
// module files (ModuleManager_c). Tests hand it small fakes.
#pragma once

#include <cstdint>

#include "framework/ModuleFileCommands.h"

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

// Where a pattern starting now stands (audio thread).
class StepSeqClock_i {
 public:
  // Arpeggiator sync between instruments: the step offset in frames that
  // another instrument's running pattern suggests for a pattern starting now
  // in the asking instrument.
  virtual float GetStepSyncFromOthers(int32_t askingInstrument, int32_t resolution) = 0;
  // The host's tempo and the position inside its bar, as it tells them now.
  virtual StepSeqHostTiming GetHostTiming() = 0;

 protected:
  ~StepSeqClock_i() = default;
};

// The step display of the editor follows the current step (any thread).
class StepDisplay_i {
 public:
  virtual void StepDisplay() const = 0;

 protected:
  ~StepDisplay_i() = default;
};

// Null members: a shell without them; the arpeggiator then neither syncs,
// shows its step nor runs file commands. They outlive the arpeggiator.
struct StepSeqShell {
  StepSeqClock_i* clock = nullptr;
  const StepDisplay_i* display = nullptr;
  // Loading and saving ask the user and touch files, so the module files
  // run a command where that is allowed, never on the audio thread.
  ModuleFileCommands_i* files = nullptr;

  bool Bound() const { return clock != nullptr; }
};
