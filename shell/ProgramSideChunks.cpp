// ProgramSide, the host's state chunk. A program chunk ("preset") is the stored program
// block of the edit instrument (ProgramChunks); a bank chunk is the whole
// state (BankChunk has its layout). A chunk from the host is checked whole
// before anything changes, so a damaged or foreign chunk shows its message
// and leaves the instrument as it was. A "TUN0" that lands is handled as a
// change of the whole tuning set: repaired, its file loaded, analysed.
//
// Threads: a bank lands as one load of every instrument (their render locks
// A and parameter locks held throughout, ParameterLocks.h); a chunk is
// written under the parameter locks, so it never reads a text being replaced.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "platform/os/OsLib.h"
#include "shell/AudioGate.h"
#include "shell/AudioPorts.h"
#include "shell/ECS2.h"
#include "shell/HostIdentity.h"
#include "shell/Instrument.h"
#include "shell/LifeCycleState.h"
#include "shell/NoteFreqTable.h"
#include "shell/ParameterLocks.h"
#include "shell/PresetFiles.h"
#include "shell/ProgramSide.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"
#include "shell/SynthScopes.h"

namespace {

constexpr size_t kChunkMessageBytes = 321;

// A bank's programs and tables land as a host's would.
class SynthLanding : public BankChunk::Landing_i {
 public:
  SynthLanding(ProgramSide& programs, NoteFreqTable_c& tuning, ECS2_c& assignments)
      : programs_(programs), tuning_(tuning), assignments_(assignments) {}
  void ProgramLanded(int32_t slot, const void* data, int32_t bytes) override {
    programs_.SetProgramChunk(slot, data, bytes);
  }
  void EffectProgramLanded(int32_t slot, const void* data, int32_t bytes) override {
    programs_.SetEffectProgramChunk(slot, data, bytes);
  }
  // The table is repaired, the named file loaded and the octave and step
  // derived again before any note.
  void TuningLanded() override { tuning_.ParameterChanged(0, -1); }
  void AssignmentsLanded() override { assignments_.DropInvalidAssignments(); }
  void BareProgramBlockLanded(int32_t kind) override { bare_[kind == kStorePerProgram ? 0 : 1] = true; }
  bool BareLanded(int32_t kind) const { return bare_[kind == kStorePerProgram ? 0 : 1]; }

 private:
  ProgramSide& programs_;
  NoteFreqTable_c& tuning_;
  ECS2_c& assignments_;
  bool bare_[2] = {false, false};
};

}  // namespace

int32_t ProgramSide::GetChunk(void** data, bool isPreset) {
  if (!p_.life.IsOpened() || data == nullptr) return 0;
  const HostCallScope call(p_.life, p_.owner);
  // This host saves right after queuing program changes; let them land first.
  if (p_.host.ReadsRightAfterQueuingChanges()) plugin_.ProcessIdleQueue();
  // The sets are read whole (texts too) while no change or load writes them.
  const ParameterLocks values(p_.locks, ParameterLocks::Hold::kValues);
  int32_t bytes = 0;
  if (isPreset) {
    // The host reads the chunk after this call returns, perhaps after a load
    // on another thread has replaced the stored program: it gets a copy that
    // only the next getChunk replaces.
    void* stored = nullptr;
    bytes = plugin_.GetProgramChunk(p_.editInstrument.load(), &stored);
    uint8_t* out = bytes > 0 && stored != nullptr && bytes < ProgramChunks::kLimit ? bank_.Buffer() : nullptr;
    if (out == nullptr) return 0;
    std::memcpy(out, stored, static_cast<size_t>(bytes));
    *data = out;
  } else {
    bytes = WriteBankChunk(data, 0, p_.config.programSlots - 1, 0, p_.config.effectProgramSlots - 1, true, true, true);
  }
  return std::max(bytes, 0);
}

int32_t ProgramSide::WriteBankChunk(void** data, int32_t firstProgram, int32_t lastProgram, int32_t firstEffect,
                                    int32_t lastEffect, bool withSettings, bool withSingleRows, bool withTuning) {
  if (data == nullptr || bank_.Buffer() == nullptr) return 0;
  *data = bank_.Buffer();
  const BankChunk::Slots slots = bank_.Clamp(firstProgram, lastProgram, firstEffect, lastEffect);
  for (int32_t s = slots.firstProgram; s <= slots.lastProgram; ++s) CaptureProgram(s);
  for (int32_t e = slots.firstEffect; e <= slots.lastEffect; ++e) CaptureEffectProgram(e);
  return bank_.Write(slots, withSettings, withSingleRows, withTuning);
}

int32_t ProgramSide::SetChunk(void* data, int32_t byteSize, bool isPreset) {
  if (!p_.life.IsOpened()) {
    // A host may restore its state before it opens the plug-in: the rows
    // the chunk is read into exist only once open has run.
    LockGuard_c serial(p_.locks.gate.Serial());
    plugin_.open();
  }
  const HostCallScope call(p_.life, p_.owner);
  // Queued idle work (program changes) runs before the new state lands.
  plugin_.ProcessIdleQueue();
  if (!p_.life.IsOpened() || data == nullptr || byteSize <= 0) return 0;
  SynGloIns_c& perInstrument = p_.synGloIns;
  int32_t result = 0;
  if (isPreset) {
    const int32_t edit = p_.editInstrument.load();
    const ParameterLocks load(p_.locks, ParameterLocks::Hold::kLoad, kStorePerProgram, edit);
    result = std::max(SetProgramChunk(edit, data, byteSize), 0);
    if (result > 0) {
      perInstrument.SetInt(edit, SynGloIns_c::kNotesOn, 0);
      plugin_.RefreshInstrument(edit);
    }
  } else {
    ChunkBlock bad;
    if (!bank_.Check(
            data, byteSize, 0, 0, [this](int32_t id) { return plugin_.AcceptUnknownBlock(id); }, &bad)) {
      char id[5];
      ChunkIdText(bad.id, id);
      char text[kChunkMessageBytes];
      std::snprintf(text, sizeof text, "format mismatch %s Order %ld Size %ld", id, static_cast<long>(bad.index),
                    static_cast<long>(bad.size));
      OsLib_c::ErrorBox("Bank Load Error", text);
    } else {
      // Every instrument takes its part of the bank at once: one load.
      const ParameterLocks load(p_.locks, ParameterLocks::Hold::kLoad);
      ResetModules();
      result = ReadBankChunk(data, byteSize, 0, 0, false);
      for (int32_t i = 0; i < p_.config.instruments; ++i) perInstrument.SetInt(i, SynGloIns_c::kNotesOn, 0);
      p_.presets.AfterBankLoaded();
      p_.life.MarkStartupLoaded();
      plugin_.RefreshInstruments(0, p_.config.programSlots);
      plugin_.RefreshEffectParts(0, p_.config.effectProgramSlots);
      if (result > 0) p_.ports.ProbeAgain();
    }
  }
  if (result > 0) p_.life.MarkBankOrPresetLoaded();
  lastBankLoadMs_.store(OsLib_c::GetTimeMs());
  return result;
}

int32_t ProgramSide::ReadBankChunk(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect,
                                   bool skipTables) {
  ChunkBlock bad;
  if (!bank_.Check(
          data, bytes, firstProgram, firstEffect, [this](int32_t id) { return plugin_.AcceptUnknownBlock(id); },
          &bad)) {
    return 0;
  }
  SynthLanding landing(*this, p_.tuning, p_.assignments);
  bank_.Read(data, bytes, firstProgram, firstEffect, skipTables, landing);
  for (const int32_t kind : {kStorePerProgram, kStorePerEffectProgram}) {
    if (landing.BareLanded(kind)) SettleBareProgram(kind);
  }
  hooks_.SettleAfterBank();
  plugin_.UpdateCanProcess();
  return bytes;
}

void ProgramSide::SettleBareProgram(int32_t kind) {
  // Bare blocks landed in set 0 of their rows: that is slot 0's program,
  // which lands as a program load does (stored, applied, activated), so the
  // bank sounds as its own saved chunk does when loaded.
  if (chunks_.Store(kind).Count() <= 0) return;
  CaptureProgramData(0, kind);
  const ProgramStore_c& store = chunks_.Store(kind);
  if (store.Size(0) <= 0 || store.Data(0) == nullptr) return;
  const std::vector<uint8_t> program(store.Data(0), store.Data(0) + store.Size(0));
  StoreProgramData(0, kind, program.data(), static_cast<int32_t>(program.size()));
}
