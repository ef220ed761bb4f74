// The parameter locks: which instrument's or effect part's render lock
// guards a set (the value core asks, ParameterLocks takes them all).
#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

Lock_c* Synth::ParameterLockOf(int32_t kind, int32_t set) const {
  if (set < 0) return nullptr;
  Instrument_c* owner = nullptr;
  if (kind == kStorePerEffectProgram) {
    owner = Parts().GetEffectPart(set);
  } else if (parts_->instrumentTable_ && set < parts_->config_.instruments) {
    owner = parts_->instrumentTable_[static_cast<size_t>(set)];
  }
  return owner != nullptr ? &owner->GetRenderLockB() : nullptr;
}
