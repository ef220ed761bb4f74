// Services the module table offers the modules and the editor: step sync
// between instruments, program numbers kept in the settings parts, and
// settings defaults that never replace a stored value.
#include <cmath>

#include "platform/os/OsLib.h"
#include "shell/Instrument.h"
#include "shell/Synth.h"

float Synth::GetStepSyncFromOthers(int32_t askingInstrument, int32_t resolution) {
  float offset = 0.0f;
  for (int32_t i = 0; i < GetInstrumentCount(); ++i) {
    if (i != askingInstrument) {
      if (Instrument_c* other = GetInstrument(i)) offset = other->GetStepSyncOffset(askingInstrument > i, resolution);
    }
    if (std::fabs(offset) > 0.001f) break;
  }
  return offset;
}

void Synth::RunModuleFileCommand(Part_c* part, int32_t set, int32_t command, const char* moduleName) {
  moduleManager_.RunFileCommand(part, set, command, moduleName);
}

int32_t Synth::SetProgramNumber(int32_t program, bool global) {
  if (global) {
    synGlo_.SetInt(0, SynGlo_c::kProgram, program);
  } else {
    synGloIns_.SetInt(GetEditInstrument(), SynGloIns_c::kProgram, program);
  }
  curProgram = GetProgramNumber(global);
  return curProgram;
}

int32_t Synth::GetProgramNumber(bool global) {
  return global ? synGlo_.GetInt(0, SynGlo_c::kProgram) : GetInstrumentProgram(GetEditInstrument());
}

int32_t Synth::GetInstrumentProgram(int32_t instrument) {
  return synGloIns_.GetInt(instrument, SynGloIns_c::kProgram);
}

void Synth::SetRegistryDefault(const char* name, const char* value) {
  if (name == nullptr || value == nullptr || name[0] == 0) return;
  char stored[320];
  if (OsLib_c::ReadRegistryString(name, stored, sizeof stored)) return;
  OsLib_c::WriteRegistryString(name, value);
}
