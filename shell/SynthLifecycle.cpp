// Life cycle: open, close, resume, suspend, sample rate and block size.
// Every step that changes what the audio block reads runs behind the gate
// (GateScope): it closes can-process, waits for a running block or event
// intake to leave, works, then recomputes can-process.
#include <cstddef>
#include <new>
#include <span>

#include "framework/Part.h"
#include "framework/PartGroup.h"
#include "shell/Instrument.h"
#include "shell/ParameterLocks.h"
#include "platform/os/Clock.h"
#include "platform/os/CodeCache.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

namespace {

constexpr float kFallbackRate = 44100.0f;

template <class T>
std::unique_ptr<T* []> NullTable(int32_t count) {
  // One extra entry, as the original kept; only the first count are used.
  return std::unique_ptr<T*[]>(new (std::nothrow) T*[static_cast<size_t>(count) + 1]());
}

// Fetches every line of bytes into the caches. Prefetches, not reads:
// they change nothing a thread can see, so the fetch races with no writer.
void FetchIntoCaches(std::span<const std::byte> bytes) {
  constexpr size_t kLine = 64;
  for (size_t at = 0; at < bytes.size(); at += kLine) __builtin_prefetch(bytes.data() + at, 0, 3);
}

}  // namespace

bool Synth::IsReady() {
  return configValid_ && parts_->voiceTable_.IsAllocated() && parts_->instrumentTable_ &&
         parts_->ports_.Layout().Cache() != nullptr && parts_->parameterMap_.IsAllocated() &&
         (parts_->config_.effectParts <= 0 || parts_->effectPartTable_);
}

void Synth::UpdateCanProcess() {
  LockGuard_c guard(parts_->gate_.Serial());
  bool can = !parts_->life_.IsResumeRunning() && parts_->life_.IsRateValid() && parts_->life_.IsOpened() &&
             parts_->instrumentTable_ != nullptr;
  for (int32_t i = 0; can && i < parts_->config_.instruments; ++i)
    can = parts_->instrumentTable_[static_cast<size_t>(i)] != nullptr;
  for (int32_t i = 0; can && i < parts_->config_.effectParts; ++i) {
    can = parts_->effectPartTable_ && parts_->effectPartTable_[static_cast<size_t>(i)] != nullptr;
  }
  parts_->gate_.Publish(can);
}

void Synth::open() {
  GateScope gate(*this);
  if (parts_->life_.IsOpened()) return;
  parts_->life_.BeginConstruction();
  if (!configValid_) {
    parts_->life_.EndConstruction();
    return;
  }
  // The map starts unmapped, its link lists empty and its mirrors cleared;
  // the product's open fills it.
  const bool mapped = parts_->parameterMap_.Allocate();
  const bool voices = mapped && parts_->voiceTable_.Allocate(parts_->config_.voices);
  parts_->instrumentTable_ = voices ? NullTable<Instrument_c>(parts_->config_.instruments) : nullptr;
  if (parts_->instrumentTable_ && parts_->config_.effectParts > 0)
    parts_->effectPartTable_ = NullTable<Instrument_c>(parts_->config_.effectParts);
  const bool stores = parts_->programs_.Chunks().Init(parts_->config_.programSlots, parts_->config_.effectProgramSlots);
  if (!mapped || !stores || !voices || !parts_->instrumentTable_ ||
      (parts_->config_.effectParts > 0 && !parts_->effectPartTable_)) {
    // Stays not opened; resume and setSampleRate try again.
    ReleaseResources();
    parts_->life_.EndConstruction();
    return;
  }
  const uint32_t now = OsLib_c::GetTimeMs();
  parts_->life_.StampOpen(now);
  parts_->idle_.Stamp(now);
  // Rows 0 and 1, which the bank chunk treats specially.
  parts_->moduleTable_.RegisterModuleRow(&parts_->synGloRow_, &parts_->synGlo_, 0, 1, kStorePerProgram);
  parts_->moduleTable_.RegisterModuleRow(&parts_->synGloInsRow_, &parts_->synGloIns_, 0, 1, kStorePerProgram);
  // The tuning starts anew (equal temperament) at every open; a host's saved
  // state brings a loaded tuning back. Its set is reset in place rather than
  // made again, so a module never holds a table pointer that was freed. The
  // system settings keep what the settings store holds.
  if (parts_->noteFreqTable_.GetParaSet() != nullptr) {
    parts_->noteFreqTable_.GetParaSet()->ResetAll();
    parts_->noteFreqTable_.SetPresetTuning();
    parts_->noteFreqTable_.Analyse();
  }
  for (Part_c* global : {static_cast<Part_c*>(&parts_->noteFreqTable_), static_cast<Part_c*>(&parts_->sysGlo_),
                         static_cast<Part_c*>(&parts_->ecs2_)}) {
    if (global->GetParaSet() != nullptr) continue;
    ParaSet_c* set = nullptr;
    global->SetupGlobalParameters(&set);
    if (global->GetParaSet() != nullptr) global->GetParaSet()->SetCurrentSet(0);
  }
  DetectHost();
  if (!parts_->sysGlo_.IsLoaded()) parts_->sysGlo_.LoadFromRegistry();
  UpdateVersionText();

  parts_->idle_.Open(canHostDo("supplyIdle") > 0);
  parts_->life_.SetOpened(IsReady());
  parts_->life_.EndConstruction();
}

void Synth::close() {
  StopIdleSide();
  GateScope gate(*this);
  if (parts_->life_.IsOpened()) ReleaseResources();
}

void Synth::ReleaseResources() {
  parts_->idle_.Stop();
  parts_->moduleTable_.Clear();
  parts_->patchBay_.Clear();
  parts_->synGloRow_ = -1;
  parts_->synGloInsRow_ = -1;
  parts_->voiceTable_.Free();
  parts_->instrumentTable_.reset();
  parts_->effectPartTable_.reset();
  parts_->programs_.Chunks().Free();
  parts_->parameterMap_.Free();
  parts_->readouts_.Clear();
  parts_->life_.SetOpened(false);
}

void Synth::StopIdleSide() {
  parts_->idle_.Forbid();
  {
    // Waits out a block that may have read the flag before it fell; no later
    // block starts the timer. The timer stops outside every lock, so a tick
    // still running may finish its drain.
    GateScope gate(*this);
  }
  parts_->idle_.Stop();
}

const char* Synth::GetPluginFolder() {
  return Disk_c::GetModuleFolder();
}

void Synth::LoadStartupBank() {
  parts_->life_.MarkBankOrPresetLoaded();
  parts_->life_.MarkStartupLoaded();
}

void Synth::resume() {
  {
    LockGuard_c serial(parts_->gate_.Serial());
    if (!parts_->life_.IsOpened()) open();
    if (!parts_->life_.IsOpened()) return;
    HostCallScope call(*this);
    GetPluginFolder();
    if (!parts_->life_.IsRateValid()) setSampleRate(kFallbackRate);
    parts_->life_.SetActive(true);
    if (!parts_->sysGlo_.IsLoaded()) parts_->sysGlo_.LoadFromRegistry();
    parts_->notices_.TextColour(parts_->sysGlo_.GetInt(0, SysGlo_c::kFontColor));
    parts_->ecs2_.Reload();
    GateScope gate(*this);
    // Resuming clears effect state, whose lines the idle side frees under
    // the parameter locks.
    const ParameterLocks locks(*this, ParameterLocks::Hold::kValues);
    parts_->life_.SetResumeRunning(true);
    ResetAllNotes();
    // The first chord after a load runs code this process has not run yet.
    // The code goes first and the voices last: the voices are what a chord
    // reads most, so they stay in the nearer caches and the code (about
    // 3 MB) in the last level.
    platform::FetchCode(platform::CodeSegmentOf(reinterpret_cast<const void*>(&FetchIntoCaches)));
    for (int32_t v = 0; v < parts_->config_.voices; ++v) {
      if (ShellVoice_c* voice = parts_->voiceTable_.Get(v)) {
        voice->Resume();
        FetchIntoCaches(voice->OwnMemory());
      }
    }
    for (int32_t i = 0; i < parts_->config_.instruments; ++i) {
      parts_->synGloIns_.SetInt(i, SynGloIns_c::kNotesOn, 0);
      if (Instrument_c* instrument = parts_->instrumentTable_[static_cast<size_t>(i)]) instrument->Resume();
    }
    for (int32_t i = 0; i < parts_->config_.effectParts; ++i) {
      if (Instrument_c* part = Parts().GetEffectPart(i)) part->Resume();
    }
    parts_->life_.SetResumeRunning(false);
  }
  {
    // Outside the life-cycle lock: loading may post and drain like any idle work.
    HostCallScope call(*this);
    if (!parts_->life_.IsBankOrPresetLoaded()) LoadStartupBank();
    wantEvents(1);
  }
  AudioEffectX::resume();
}

void Synth::suspend() {
  if (!parts_->life_.IsOpened()) return;
  HostCallScope call(*this);
  GateScope gate(*this);
  // The thread of the last block stays the audio thread (AudioThreadRecord.h):
  // a host applies automation there before the first block after resume.
  if (!parts_->life_.IsOpened()) return;
  parts_->life_.SetActive(false);
  // The idle side swaps effects (and frees their lines) under the parameter
  // locks: the reset below clears those lines, so it holds the locks too.
  const ParameterLocks locks(*this, ParameterLocks::Hold::kValues);
  for (int32_t i = 0; i < parts_->config_.effectParts; ++i) {
    if (Instrument_c* part = Parts().GetEffectPart(i)) part->Reset();
  }
  for (int32_t i = 0; i < parts_->config_.instruments; ++i) {
    if (Instrument_c* instrument = parts_->instrumentTable_[static_cast<size_t>(i)]) instrument->Reset();
  }
  for (int32_t v = 0; v < parts_->config_.voices; ++v) {
    if (ShellVoice_c* voice = parts_->voiceTable_.Get(v)) voice->Reset();
  }
}

void Synth::setSampleRate(float rate) {
  LockGuard_c serial(parts_->gate_.Serial());
  if (!parts_->life_.IsOpened()) open();
  if (!parts_->life_.IsOpened()) return;
  HostCallScope call(*this);
  GateScope gate(*this);
  // The idle side activates and frees effect lines under the parameter locks;
  // a new rate replaces and clears the lines of the effects in use.
  const ParameterLocks locks(*this, ParameterLocks::Hold::kValues);
  AudioEffectX::setSampleRate(rate);
  parts_->life_.SetRate(rate);
  for (int32_t v = 0; v < parts_->config_.voices; ++v) {
    if (ShellVoice_c* voice = parts_->voiceTable_.Get(v)) voice->SetSampleRate(rate);
  }
  for (int32_t i = 0; i < parts_->config_.instruments; ++i) {
    if (Instrument_c* instrument = parts_->instrumentTable_[static_cast<size_t>(i)]) instrument->SetSampleRate(rate);
  }
  for (int32_t i = 0; i < parts_->config_.effectParts; ++i) {
    if (Instrument_c* part = Parts().GetEffectPart(i)) part->SetSampleRate(rate);
  }
  for (int32_t row = 0; row < parts_->moduleTable_.GetRowCount(); ++row) {
    for (int32_t column = 0; column < parts_->moduleTable_.GetColumnCount(row); ++column) {
      if (Part_c* module = parts_->moduleTable_.GetModule(row, column)) module->SetSampleRate(rate);
    }
  }
  OnTimingChanged();
}

void Synth::setBlockSize(VstInt32 frames) {
  if (frames <= 0) return;
  GateScope gate(*this);
  parts_->ports_.SetBlockSize(frames);
  AudioEffectX::setBlockSize(frames);
  OnBlockSizeChanged(frames);
}
