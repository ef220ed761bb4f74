// What the module-file manager asks of the shell: the product name that
// prefixes its settings values, an instrument's render lock A, parameter lock
// and event input, around which a module file or the clipboard is applied.
#include "shell/Instrument.h"
#include "shell/Synth.h"

void Synth::EnsureModuleFolderSetting(const char* moduleName) {
  ModuleManager_c::EnsureModuleFolderSetting(config_.productName, moduleName);
}

bool Synth::GetModuleProductName(char* text) {
  return getProductString(text);
}

Lock_c* Synth::GetRenderLockA(int32_t instrument) {
  if (instrument < 0 || instrument >= GetInstrumentCount()) return nullptr;
  Instrument_c* part = GetInstrument(instrument);
  return part != nullptr ? &part->GetRenderLockA() : nullptr;
}

Lock_c* Synth::GetParameterLock(int32_t instrument) {
  if (instrument < 0 || instrument >= GetInstrumentCount()) return nullptr;
  Instrument_c* part = GetInstrument(instrument);
  return part != nullptr ? &part->GetRenderLockB() : nullptr;
}

void Synth::EnableEventInput(int32_t instrument, bool on) {
  if (instrument < 0 || instrument >= GetInstrumentCount()) return;
  if (Instrument_c* part = GetInstrument(instrument)) part->EnableEventInput(on);
}
