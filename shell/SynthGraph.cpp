// The module table and the patch bay as a product's signal graph uses them:
// rows registered, filled and connected, routes added, and the conditional
// routes of an instrument applied.
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

void Synth::RegisterModuleRow(int32_t* row, Part_c* first, int32_t indexKey, int32_t count, int32_t storageKind) {
  moduleTable_.RegisterModuleRow(row, first, indexKey, count, storageKind);
}

bool Synth::SetModuleRowEntry(int32_t row, int32_t column, Part_c* module) {
  return moduleTable_.SetModuleRowEntry(row, column, module);
}

void Synth::BindModuleRow(int32_t row) {
  moduleTable_.BindModuleRow(row);
}

void Synth::ConnectRowInput(int32_t row, InBuffer2_c* bus, int32_t which) {
  moduleTable_.ConnectRowInput(row, bus, which != 0);
}

int32_t Synth::AddSignalRoute(const char* label, int32_t sourceRow, InBuffer2_c* target, InBuffer2_c* secondTarget,
                              Part_c* conditionPart, int32_t conditionParameter, int32_t conditionValue) {
  return patchBay_.AddRoute(label, sourceRow, -1, -1, target, secondTarget, conditionPart, conditionParameter,
                            conditionValue);
}

void Synth::ApplySignalRoutes(int32_t instrument) {
  if (instrument < 0 || instrument >= config_.instruments) return;
  // Routing pointers are the audio thread's: a module writes a whole piece
  // through the pair it began with. The audio side (the block, or a host
  // call on the audio thread) changes them at once; another thread's change
  // waits in the audio queue for the start of the next block, unless no
  // block can run (the gate is closed and its life-cycle lock is ours, as in
  // open), when it applies at once. The lock is only tried, so no lock order
  // is added.
  if (OnAudioSide()) {
    patchBay_.ApplyRoutesForInstrument(instrument);
    return;
  }
  Lock_c& serial = gate_.Serial();
  if (serial.TryEnter()) {
    const bool quiet = !gate_.CanProcess();
    if (quiet) patchBay_.ApplyRoutesForInstrument(instrument);
    serial.Leave();
    if (quiet) return;
  }
  PostAudioCommand(AudioQueueCommand::kApplyRoutes, static_cast<int16_t>(instrument), 0, nullptr, nullptr,
                   CmdBuffer_c::kNoDuplicates);
}
