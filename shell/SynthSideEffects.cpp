// The Synth's side of its own side effects (ShellSideEffects does the work):
// the hooks the product overrides around the shell's reactions and editor
// commands.
#include <algorithm>

#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::OnParameterChanged(int32_t set, Part_c* part, int32_t number) {
  parts_->sideEffects_.OnParameterChanged(set, part, number);
}

bool Synth::HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) {
  HostCallScope call(*this);
  return parts_->sideEffects_.HandleEditorCommand(code, a, b, p1);
}

bool Synth::IsFileParameter(const Part_c* part, int32_t number) {
  return parts_->sideEffects_.IsFileParameter(part, number);
}

void Synth::InitInstrumentPrograms(int32_t first, int32_t end) {
  parts_->sideEffects_.InitInstrumentPrograms(first, end);
  RefreshInstruments(first, end);
}

void Synth::RefreshInstruments(int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) RefreshInstrument(i);
}

void Synth::RefreshEffectParts(int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) RefreshEffectPart(i);
}
