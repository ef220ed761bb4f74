// The Synth's side of the value core (ParameterValueCore): what the core
// asks of the shell, the parameter locks, the changes waiting for the next
// block, and the module copies of a part in its row of the module table.
#include <algorithm>

#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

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
  } else if (instrumentTable_ && set < config_.instruments) {
    owner = instrumentTable_[static_cast<size_t>(set)];
  }
  return owner != nullptr ? &owner->GetRenderLockB() : nullptr;
}

bool Synth::PostLockedReaction(int32_t set, Part_c* part, int32_t number) {
  return PostIdleCommand(IdleQueueCommand::kLockedReaction, static_cast<int16_t>(set), static_cast<int16_t>(number),
                         part, nullptr, CmdBuffer_c::kNoDuplicates);
}

void Synth::RunLockedReaction(int32_t set, Part_c* part, int32_t number) {
  valueCore_.RunReaction(set, part, number);
}

void Synth::RetryDeferredChanges() {
  deferred_.RetryAll([this](const DeferredChanges::Change& change) {
    if (change.direction != 0) {
      if (!controllers_.StepAssignedParameter(change.slot, change.mapIndex, change.set, change.direction, change.value)) {
        deferred_.AddStep(change.slot, change.mapIndex, change.set, change.direction, change.value);
      }
      return;
    }
    // As it was made: a host's change with its host index, a controller's
    // through the controller path.
    if (change.hostIndex >= 0) {
      valueCore_.SetParameterValue(change.hostIndex, change.value);
      return;
    }
    const ParameterMap::Target target = parameterMap_.Lookup(change.mapIndex);
    if (target.owner != nullptr) {
      valueCore_.SetParameterWithMirrors(change.mapIndex, target.owner, change.set, target.number, change.value);
    }
  });
}

// --- Module copies -------------------------------------------------------------

int32_t Synth::FindModuleRow(const Part_c* module) const {
  if (module == nullptr) return -1;
  const int32_t rows = moduleTable_.GetRowCount();
  for (int32_t row = 0; row < rows; ++row) {
    if (moduleTable_.GetModule(row, 0) == module) return row;
  }
  for (int32_t row = 0; row < rows; ++row) {
    if (moduleTable_.RowHasModule(row, module)) return row;
  }
  return -1;
}

Part_c* Synth::NextModuleOfRow(int32_t row, int32_t* cursor, int32_t set) const {
  if (cursor == nullptr) return nullptr;
  const int32_t count = moduleTable_.GetColumnCount(row);
  while (*cursor >= 0 && *cursor < count) {
    Part_c* module = moduleTable_.GetModule(row, *cursor);
    if (module == nullptr) return nullptr;
    ++*cursor;
    if (module->GetCurrentSet() == set) return module;
  }
  return nullptr;
}

int32_t Synth::GetStorageKind(const ParaSet_c* set) const {
  const int32_t kind = set != nullptr ? moduleTable_.GetStorageKind(set) : -1;
  return kind < 0 ? kStorePerProgram : kind;
}

void Synth::ApplyToModuleCopies(int32_t flag, int32_t set, Part_c* part, int32_t index) {
  const int32_t row = FindModuleRow(part);
  if (row < 0) return;
  int32_t cursor = 0;
  while (Part_c* module = NextModuleOfRow(row, &cursor, set)) module->Recalculate(flag, set, index);
}
