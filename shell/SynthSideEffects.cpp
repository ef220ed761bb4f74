// The Synth's side of its own side effects (ShellSideEffects does the work):
// the hooks the product overrides around the shell's reactions and editor
// commands, and SideEffectsHooks_i, which answers from the Synth's thread
// state and reaches mute and solo and the redraws.
#include <algorithm>

#include "shell/Synth.h"

void Synth::OnParameterChanged(int32_t set, Part_c* part, int32_t number) {
  sideEffects_.OnParameterChanged(set, part, number);
}

bool Synth::HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) {
  HostCallScope call(*this);
  return sideEffects_.HandleEditorCommand(code, a, b, p1);
}

bool Synth::IsFileParameter(const Part_c* part, int32_t number) {
  return sideEffects_.IsFileParameter(part, number);
}

void Synth::InitInstrumentPrograms(int32_t first, int32_t end) {
  sideEffects_.InitInstrumentPrograms(first, end);
  RefreshInstruments(first, end);
}

void Synth::RefreshInstruments(int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) RefreshInstrument(i);
}

void Synth::RefreshEffectParts(int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) RefreshEffectPart(i);
}

// --- SideEffectsHooks_i ----------------------------------------------------------

bool Synth::EditSwitchWaits() {
  // A controller's change arrives outside any host call on its thread.
  return (!InHostCall() || OnAudioSide()) && life_.ConstructionCount() == 0;
}

void Synth::EditInstrumentShown() {
  RefreshEditor();
  if (life_.ConstructionCount() == 0) RequestDisplayUpdate();
}

void Synth::SoloMuteSwitched(int32_t instrument, bool solo) {
  ApplySoloMute(instrument, solo, 0, config_.instruments - 1, false);
}
