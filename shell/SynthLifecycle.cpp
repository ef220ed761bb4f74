// Life cycle: open, close, resume, suspend, sample rate and block size.
// Every step that changes what the audio block reads runs behind the gate
// (GateScope): it closes can-process, waits for a running block or event
// intake to leave, works, then recomputes can-process.
#include <new>

#include "framework/Part.h"
#include "framework/PartGroup.h"
#include "shell/Instrument.h"
#include "shell/ParameterLocks.h"
#include "platform/os/Clock.h"
#include "shell/Synth.h"

namespace {

constexpr float kFallbackRate = 44100.0f;

template <class T>
std::unique_ptr<T* []> NullTable(int32_t count) {
  // One extra entry, as the original kept; only the first count are used.
  return std::unique_ptr<T*[]>(new (std::nothrow) T*[static_cast<size_t>(count) + 1]());
}

}  // namespace

bool Synth::IsReady() {
  return configValid_ && voiceTable_.IsAllocated() && instrumentTable_ && ports_.Layout().Cache() != nullptr &&
         parameterMap_.IsAllocated() && (config_.effectParts <= 0 || effectPartTable_);
}

void Synth::UpdateCanProcess() {
  LockGuard_c guard(gate_.Serial());
  bool can = !life_.IsResumeRunning() && life_.IsRateValid() && life_.IsOpened() && instrumentTable_ != nullptr;
  for (int32_t i = 0; can && i < config_.instruments; ++i) can = instrumentTable_[static_cast<size_t>(i)] != nullptr;
  for (int32_t i = 0; can && i < config_.effectParts; ++i) {
    can = effectPartTable_ && effectPartTable_[static_cast<size_t>(i)] != nullptr;
  }
  gate_.Publish(can);
}

void Synth::open() {
  GateScope gate(*this);
  if (life_.IsOpened()) return;
  life_.BeginConstruction();
  if (!configValid_) {
    life_.EndConstruction();
    return;
  }
  // The map starts unmapped, its link lists empty and its mirrors cleared;
  // the product's open fills it.
  const bool mapped = parameterMap_.Allocate();
  const bool voices = mapped && voiceTable_.Allocate(config_.voices);
  instrumentTable_ = voices ? NullTable<Instrument_c>(config_.instruments) : nullptr;
  if (instrumentTable_ && config_.effectParts > 0) effectPartTable_ = NullTable<Instrument_c>(config_.effectParts);
  const bool stores = programs_.Chunks().Init(config_.programSlots, config_.effectProgramSlots);
  if (!mapped || !stores || !voices || !instrumentTable_ || (config_.effectParts > 0 && !effectPartTable_)) {
    // Stays not opened; resume and setSampleRate try again.
    ReleaseResources();
    life_.EndConstruction();
    return;
  }
  const uint32_t now = OsLib_c::GetTimeMs();
  life_.StampOpen(now);
  idle_.Stamp(now);
  // Rows 0 and 1, which the bank chunk treats specially.
  moduleTable_.RegisterModuleRow(&synGloRow_, &synGlo_, 0, 1, kStorePerProgram);
  moduleTable_.RegisterModuleRow(&synGloInsRow_, &synGloIns_, 0, 1, kStorePerProgram);
  // The tuning starts anew (equal temperament) at every open; a host's saved
  // state brings a loaded tuning back. Its set is reset in place rather than
  // made again, so a module never holds a table pointer that was freed. The
  // system settings keep what the settings store holds.
  if (noteFreqTable_.GetParaSet() != nullptr) {
    noteFreqTable_.GetParaSet()->ResetAll();
    noteFreqTable_.SetPresetTuning();
    noteFreqTable_.Analyse();
  }
  for (Part_c* global :
       {static_cast<Part_c*>(&noteFreqTable_), static_cast<Part_c*>(&sysGlo_), static_cast<Part_c*>(&ecs2_)}) {
    if (global->GetParaSet() != nullptr) continue;
    ParaSet_c* set = nullptr;
    global->SetupGlobalParameters(&set);
    if (global->GetParaSet() != nullptr) global->GetParaSet()->SetCurrentSet(0);
  }
  DetectHost();
  if (!sysGlo_.IsLoaded()) sysGlo_.LoadFromRegistry();
  UpdateVersionText();

  idle_.Open(canHostDo("supplyIdle") > 0);
  life_.SetOpened(IsReady());
  life_.EndConstruction();
}

void Synth::close() {
  StopIdleSide();
  GateScope gate(*this);
  if (life_.IsOpened()) ReleaseResources();
}

void Synth::ReleaseResources() {
  idle_.Stop();
  moduleTable_.Clear();
  patchBay_.Clear();
  synGloRow_ = -1;
  synGloInsRow_ = -1;
  voiceTable_.Free();
  instrumentTable_.reset();
  effectPartTable_.reset();
  programs_.Chunks().Free();
  parameterMap_.Free();
  readouts_.Clear();
  life_.SetOpened(false);
}

void Synth::StopIdleSide() {
  idle_.Forbid();
  {
    // Waits out a block that may have read the flag before it fell; no later
    // block starts the timer. The timer stops outside every lock, so a tick
    // still running may finish its drain.
    GateScope gate(*this);
  }
  idle_.Stop();
}

const char* Synth::GetPluginFolder() {
  return Disk_c::GetModuleFolder();
}

void Synth::LoadStartupBank() {
  life_.MarkBankOrPresetLoaded();
  life_.MarkStartupLoaded();
}

void Synth::resume() {
  {
    LockGuard_c serial(gate_.Serial());
    if (!life_.IsOpened()) open();
    if (!life_.IsOpened()) return;
    HostCallScope call(*this);
    GetPluginFolder();
    if (!life_.IsRateValid()) setSampleRate(kFallbackRate);
    life_.SetActive(true);
    if (!sysGlo_.IsLoaded()) sysGlo_.LoadFromRegistry();
    notices_.TextColour(sysGlo_.GetInt(0, SysGlo_c::kFontColor));
    ecs2_.Reload();
    GateScope gate(*this);
    // Resuming clears effect state, whose lines the idle side frees under
    // the parameter locks.
    const ParameterLocks locks(*this, ParameterLocks::Hold::kValues);
    life_.SetResumeRunning(true);
    ResetAllNotes();
    for (int32_t v = 0; v < config_.voices; ++v) {
      if (ShellVoice_c* voice = voiceTable_.Get(v)) voice->Resume();
    }
    for (int32_t i = 0; i < config_.instruments; ++i) {
      synGloIns_.SetInt(i, SynGloIns_c::kNotesOn, 0);
      if (Instrument_c* instrument = instrumentTable_[static_cast<size_t>(i)]) instrument->Resume();
    }
    for (int32_t i = 0; i < config_.effectParts; ++i) {
      if (Instrument_c* part = GetEffectPart(i)) part->Resume();
    }
    life_.SetResumeRunning(false);
  }
  {
    // Outside the life-cycle lock: loading may post and drain like any idle work.
    HostCallScope call(*this);
    if (!life_.IsBankOrPresetLoaded()) LoadStartupBank();
    wantEvents(1);
  }
  AudioEffectX::resume();
}

void Synth::suspend() {
  if (!life_.IsOpened()) return;
  HostCallScope call(*this);
  GateScope gate(*this);
  // No block runs from here on: no thread is the audio thread until one does.
  audioThread_.Forget();
  if (!life_.IsOpened()) return;
  life_.SetActive(false);
  // The idle side swaps effects (and frees their lines) under the parameter
  // locks: the reset below clears those lines, so it holds the locks too.
  const ParameterLocks locks(*this, ParameterLocks::Hold::kValues);
  for (int32_t i = 0; i < config_.effectParts; ++i) {
    if (Instrument_c* part = GetEffectPart(i)) part->Reset();
  }
  for (int32_t i = 0; i < config_.instruments; ++i) {
    if (Instrument_c* instrument = instrumentTable_[static_cast<size_t>(i)]) instrument->Reset();
  }
  for (int32_t v = 0; v < config_.voices; ++v) {
    if (ShellVoice_c* voice = voiceTable_.Get(v)) voice->Reset();
  }
}

void Synth::setSampleRate(float rate) {
  LockGuard_c serial(gate_.Serial());
  if (!life_.IsOpened()) open();
  if (!life_.IsOpened()) return;
  HostCallScope call(*this);
  GateScope gate(*this);
  // The idle side activates and frees effect lines under the parameter locks;
  // a new rate replaces and clears the lines of the effects in use.
  const ParameterLocks locks(*this, ParameterLocks::Hold::kValues);
  AudioEffectX::setSampleRate(rate);
  life_.SetRate(rate);
  for (int32_t v = 0; v < config_.voices; ++v) {
    if (ShellVoice_c* voice = voiceTable_.Get(v)) voice->SetSampleRate(rate);
  }
  for (int32_t i = 0; i < config_.instruments; ++i) {
    if (Instrument_c* instrument = instrumentTable_[static_cast<size_t>(i)]) instrument->SetSampleRate(rate);
  }
  for (int32_t i = 0; i < config_.effectParts; ++i) {
    if (Instrument_c* part = GetEffectPart(i)) part->SetSampleRate(rate);
  }
  for (int32_t row = 0; row < moduleTable_.GetRowCount(); ++row) {
    for (int32_t column = 0; column < moduleTable_.GetColumnCount(row); ++column) {
      if (Part_c* module = moduleTable_.GetModule(row, column)) module->SetSampleRate(rate);
    }
  }
  OnTimingChanged();
}

void Synth::setBlockSize(VstInt32 frames) {
  if (frames <= 0) return;
  GateScope gate(*this);
  ports_.SetBlockSize(frames);
  AudioEffectX::setBlockSize(frames);
  OnBlockSizeChanged(frames);
}
