// Services the module table offers the modules and the editor: program
// numbers kept in the settings parts, and settings defaults that never
// replace a stored value.
#include "platform/os/OsLib.h"
#include "shell/Synth.h"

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
