// The module table and the patch bay as a product's signal graph uses them:
// rows registered, filled and connected, routes added, and the conditional
// routes of an instrument applied.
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
  patchBay_.ApplyRoutesForInstrument(instrument);
}
