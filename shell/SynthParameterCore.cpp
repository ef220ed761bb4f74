// The Synth's side of the value core (ParameterValueCore): what the core
// asks of the shell, the parameter locks and the changes waiting for the next
// block.
#include <algorithm>

#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

// --- What the value core asks of the shell --------------------------------------

void Synth::ReactToValue(int32_t kind, int32_t set, Part_c* owner, int32_t number) {
  if (kind == kStorePerEffectProgram) {
    OnEffectParameterChanged(set, owner, number);
  } else {
    OnParameterChanged(set, owner, number);
  }
}

Lock_c* Synth::ParameterLockOf(int32_t kind, int32_t set) const {
  if (set < 0) return nullptr;
  Instrument_c* owner = nullptr;
  if (kind == kStorePerEffectProgram) {
    owner = GetEffectPart(set);
  } else if (parts_->instrumentTable_ && set < parts_->config_.instruments) {
    owner = parts_->instrumentTable_[static_cast<size_t>(set)];
  }
  return owner != nullptr ? &owner->GetRenderLockB() : nullptr;
}

void Synth::RetryWaitingChanges() {
  parts_->deferred_.RetryAll([this](const DeferredChanges::Change& change) {
    if (change.direction != 0) {
      if (!parts_->controllers_.StepAssignedParameter(change.slot, change.mapIndex, change.set, change.direction,
                                                      change.value)) {
        parts_->deferred_.AddStep(change.slot, change.mapIndex, change.set, change.direction, change.value);
      }
      return;
    }
    // As it was made: a host's change with its host index, a controller's
    // through the controller path.
    if (change.hostIndex >= 0) {
      parts_->valueCore_.SetParameterValue(change.hostIndex, change.value);
      return;
    }
    const ParameterMap::Target target = parts_->parameterMap_.Lookup(change.mapIndex);
    if (target.owner != nullptr) {
      parts_->valueCore_.SetParameterWithMirrors(change.mapIndex, target.owner, change.set, target.number,
                                                 change.value);
    }
  });
}
