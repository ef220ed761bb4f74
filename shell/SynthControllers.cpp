// The Synth's side of controller routing (ControllerRouting): the hooks
// through which the routing reaches the value core, the parameter locks, the
// idle queue and the host. (The first instrument's entries come through
// InstrumentLink.)
#include "shell/QueueCommand.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::SetAssignedValue(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value) {
  parts_->valueCore_.SetParameterWithMirrors(mapIndex, owner, set, number, value);
}

Lock_c* Synth::AssignedValueLock(const Part_c* owner, int32_t set) {
  const int32_t kind = parts_->graph_.GetStorageKind(owner->GetParaSet());
  return kind != kStoreSingle ? ParameterLockOf(kind, set) : nullptr;
}

void Synth::StepEditProgram(bool bank, int32_t direction) {
  const auto edit = static_cast<int16_t>(parts_->sideEffects_.GetEditInstrument());
  if (bank) {
    parts_->post_.PostIdleCommand(IdleQueueCommand::kMidiBank, edit,
                                  static_cast<int16_t>(parts_->presets_.CurrentBank() + direction), nullptr, nullptr,
                                  CmdBuffer_c::kNewestWins);
  } else {
    parts_->post_.PostIdleCommand(
        IdleQueueCommand::kMidiProgram, edit,
        static_cast<int16_t>(parts_->modules_.GetInstrumentProgram(parts_->sideEffects_.GetEditInstrument()) +
                             direction),
        nullptr, nullptr, CmdBuffer_c::kNewestWins);
  }
}

float Synth::AssignedValue(int32_t mapIndex) {
  return parts_->valueCore_.GetParameterValue(mapIndex);
}
