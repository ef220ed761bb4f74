// What the parts ask of their plug-in (SynthHookRelay.h): the product's
// hooks and the VST calls on the Synth, and the few answers that take
// several parts.
#include "shell/SynthHookRelay.h"

#include "framework/Part.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"
#include "shell/SynthScopes.h"
#include "shell/SynthThreadState.h"

// --- ControllerRoutingHooks_i -------------------------------------------------------

void SynthHookRelay::SendEventsToHost(VstEvents* events) {
  // Events go out to the host through the Synth's own VST call.
  synth_.sendVstEventsToHost(events);
}

// Reads through the value core, as the Synth's own AssignedValue does, so both paths give the same
// value.
float SynthHookRelay::AssignedValue(int32_t mapIndex) {
  return parts_.valueCore_.GetParameterValue(mapIndex);
}

bool SynthHookRelay::AssignedValueInverted(int32_t mapIndex) {
  return synth_.IsParameterInverted(mapIndex);
}

void SynthHookRelay::SetAssignedValue(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value) {
  parts_.valueCore_.SetParameterWithMirrors(mapIndex, owner, set, number, value);
}

// Sets with single storage get no lock, and the caller gets null. Other kinds get the parameter
// lock of their kind and set.
Lock_c* SynthHookRelay::AssignedValueLock(const Part_c* owner, int32_t set) {
  const int32_t kind = parts_.graph_.GetStorageKind(owner->GetParaSet());
  return kind != kStoreSingle ? synth_.ParameterLockOf(kind, set) : nullptr;
}

// Program and bank steps are posted to the idle queue rather than applied here. Newest-wins means
// that repeated steps made before the idle side runs leave only the last target. That target is
// the current bank or program plus the direction, cut to 16 bits.
void SynthHookRelay::StepEditProgram(bool bank, int32_t direction) {
  const auto edit = static_cast<int16_t>(parts_.sideEffects_.GetEditInstrument());
  if (bank) {
    parts_.post_.PostIdleCommand(IdleQueueCommand::kMidiBank, edit,
                                 static_cast<int16_t>(parts_.presets_.CurrentBank() + direction), nullptr, nullptr,
                                 CmdBuffer_c::kNewestWins);
  } else {
    parts_.post_.PostIdleCommand(
        IdleQueueCommand::kMidiProgram, edit,
        static_cast<int16_t>(parts_.modules_.GetInstrumentProgram(parts_.sideEffects_.GetEditInstrument()) + direction),
        nullptr, nullptr, CmdBuffer_c::kNewestWins);
  }
}

void SynthHookRelay::ResetNotes() {
  synth_.ResetAllNotes();
}
