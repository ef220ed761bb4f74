/*
 * Answers the module table and module-file manager from the Synth state in s_: slot counts and
 * product name from the config, the sample rate while the life-cycle state calls it valid, an
 * instrument's locks and event input, and the program numbers in the settings. Instrument lookups
 * go through InstrumentAt, so an index outside the table or an unset entry gives null or does
 * nothing.
 */
#include "shell/ModuleSide.h"

#include <cstdio>

#include "framework/ModuleManager.h"
#include "platform/os/OsLib.h"
#include "platform/vst/AudioEffect.h"
#include "shell/EditorNotices.h"
#include "shell/Instrument.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterValueCore.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"

int32_t ModuleSide::GetProgramSlots() {
  return s_.config.programSlots;
}

int32_t ModuleSide::GetEffectProgramSlots() {
  return s_.config.effectProgramSlots;
}

bool ModuleSide::GetValidSampleRate(float* rate) {
  if (!s_.life.IsRateValid()) return false;
  // A null rate still answers whether the rate is valid.
  if (rate != nullptr) *rate = s_.life.Rate();
  return true;
}

bool ModuleSide::GetModuleProductName(char* text) {
  if (text == nullptr) return false;
  // The same text the host reads as the product string.
  std::snprintf(text, kTextScratchSize, "%s", s_.config.productName != nullptr ? s_.config.productName : "");
  return true;
}

Instrument_c* ModuleSide::InstrumentAt(int32_t instrument) const {
  // Also null before the table is allocated.
  if (instrument < 0 || instrument >= s_.config.instruments || !s_.instruments) return nullptr;
  return s_.instruments[static_cast<size_t>(instrument)];
}

Lock_c* ModuleSide::GetRenderLockA(int32_t instrument) {
  Instrument_c* part = InstrumentAt(instrument);
  return part != nullptr ? &part->GetRenderLockA() : nullptr;
}

Lock_c* ModuleSide::GetParameterLock(int32_t instrument) {
  Instrument_c* part = InstrumentAt(instrument);
  // The parameter lock is the instrument's render lock B.
  return part != nullptr ? &part->GetRenderLockB() : nullptr;
}

void ModuleSide::EnableEventInput(int32_t instrument, bool on) {
  if (Instrument_c* part = InstrumentAt(instrument)) part->EnableEventInput(on);
}

void ModuleSide::PropagateMirrors() {
  s_.values.PropagateMirrors(-1, 0.0f);
}

void ModuleSide::RefreshEditor() {
  s_.notices.FullRefresh();
}

int32_t ModuleSide::SetProgramNumber(int32_t program, bool global) {
  if (global) {
    s_.synGlo.SetInt(0, SynGlo_c::kProgram, program);
  } else {
    // The per-instrument program goes to whichever instrument is being edited at this moment.
    s_.synGloIns.SetInt(s_.editInstrument.load(), SynGloIns_c::kProgram, program);
  }
  const int32_t stored = GetProgramNumber(global);
  // The host is told the value read back, not the one asked for.
  hooks_.SetHostProgram(stored);
  return stored;
}

int32_t ModuleSide::GetProgramNumber(bool global) {
  return global ? s_.synGlo.GetInt(0, SynGlo_c::kProgram) : GetInstrumentProgram(s_.editInstrument.load());
}

int32_t ModuleSide::GetInstrumentProgram(int32_t instrument) {
  return s_.synGloIns.GetInt(instrument, SynGloIns_c::kProgram);
}

void ModuleSide::SetRegistryDefault(const char* name, const char* value) {
  if (name == nullptr || value == nullptr || name[0] == 0) return;
  char stored[320];
  // A successful read means a value is stored, and it is left as it is, whatever it holds.
  if (OsLib_c::ReadRegistryString(name, stored, sizeof stored)) return;
  OsLib_c::WriteRegistryString(name, value);
}

void ModuleSide::EnsureModuleFolderSetting(const char* moduleName) {
  ModuleManager_c::EnsureModuleFolderSetting(s_.config.productName, moduleName);
}
