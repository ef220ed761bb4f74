// The host's state chunk. A program chunk ("preset") is the stored program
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

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/ParameterLocks.h"
#include "shell/Synth.h"

namespace {

constexpr size_t kChunkMessageBytes = 321;

// A bank's programs and tables land in the Synth as a host's would.
class SynthLanding : public BankChunk::Landing_i {
 public:
  SynthLanding(Synth& synth, NoteFreqTable_c& tuning, ECS2_c& assignments)
      : synth_(synth), tuning_(tuning), assignments_(assignments) {}
  void ProgramLanded(int32_t slot, const void* data, int32_t bytes) override {
    synth_.SetProgramChunk(slot, data, bytes);
  }
  void EffectProgramLanded(int32_t slot, const void* data, int32_t bytes) override {
    synth_.SetEffectProgramChunk(slot, data, bytes);
  }
  // The table is repaired, the named file loaded and the octave and step
  // derived again before any note.
  void TuningLanded() override { tuning_.ParameterChanged(0, -1); }
  void AssignmentsLanded() override { assignments_.DropInvalidAssignments(); }

 private:
  Synth& synth_;
  NoteFreqTable_c& tuning_;
  ECS2_c& assignments_;
};

}  // namespace

VstInt32 Synth::getChunk(void** data, bool isPreset) {
  if (!opened_.load() || data == nullptr) return 0;
  HostCallScope call(*this);
  // This host saves right after queuing program changes; let them land first.
  if (host_.Id() == kHostKore) ProcessIdleQueue();
  // The sets are read whole (texts too) while no change or load writes them.
  const ParameterLocks values(*this, ParameterLocks::Hold::kValues);
  int32_t bytes = 0;
  if (isPreset) {
    // The host reads the chunk after this call returns, perhaps after a load
    // on another thread has replaced the stored program: it gets a copy that
    // only the next getChunk replaces.
    void* stored = nullptr;
    bytes = GetProgramChunk(GetEditInstrument(), &stored);
    uint8_t* out = bytes > 0 && stored != nullptr && bytes < ProgramChunks::kLimit ? bank_.Buffer() : nullptr;
    if (out == nullptr) return 0;
    std::memcpy(out, stored, static_cast<size_t>(bytes));
    *data = out;
  } else {
    bytes = WriteBankChunk(data, 0, config_.programSlots - 1, 0, config_.effectProgramSlots - 1, true, true, true);
  }
  return std::max(bytes, 0);
}

int32_t Synth::WriteBankChunk(void** data, int32_t firstProgram, int32_t lastProgram, int32_t firstEffect,
                              int32_t lastEffect, bool withSettings, bool withSingleRows, bool withTuning) {
  if (data == nullptr || bank_.Buffer() == nullptr) return 0;
  *data = bank_.Buffer();
  const BankChunk::Slots slots = bank_.Clamp(firstProgram, lastProgram, firstEffect, lastEffect);
  for (int32_t s = slots.firstProgram; s <= slots.lastProgram; ++s) CaptureProgram(s);
  for (int32_t e = slots.firstEffect; e <= slots.lastEffect; ++e) CaptureEffectProgram(e);
  return bank_.Write(slots, withSettings, withSingleRows, withTuning);
}

VstInt32 Synth::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  if (!opened_.load()) {
    // A host may restore its state before it opens the plug-in: the rows
    // the chunk is read into exist only once open has run.
    LockGuard_c serial(gate_.Serial());
    open();
  }
  HostCallScope call(*this);
  // Queued idle work (program changes) runs before the new state lands.
  ProcessIdleQueue();
  if (!opened_.load() || data == nullptr || byteSize <= 0) return 0;
  int32_t result = 0;
  if (isPreset) {
    const int32_t edit = GetEditInstrument();
    const ParameterLocks load(*this, ParameterLocks::Hold::kLoad, kStorePerProgram, edit);
    result = std::max(SetProgramChunk(edit, data, byteSize), 0);
    if (result > 0) {
      synGloIns_.SetInt(edit, SynGloIns_c::kNotesOn, 0);
      RefreshInstrument(edit);
    }
  } else {
    ChunkBlock bad;
    if (!bank_.Check(data, byteSize, 0, 0, [this](int32_t id) { return AcceptUnknownBlock(id); }, &bad)) {
      char id[5];
      ChunkIdText(bad.id, id);
      char text[kChunkMessageBytes];
      std::snprintf(text, sizeof text, "format mismatch %s Order %ld Size %ld", id, static_cast<long>(bad.index),
                    static_cast<long>(bad.size));
      OsLib_c::ErrorBox("Bank Load Error", text);
    } else {
      // Every instrument takes its part of the bank at once: one load.
      const ParameterLocks load(*this, ParameterLocks::Hold::kLoad);
      ResetModules();
      result = ReadBankChunk(data, byteSize, 0, 0, false);
      for (int32_t i = 0; i < config_.instruments; ++i) synGloIns_.SetInt(i, SynGloIns_c::kNotesOn, 0);
      AfterBankLoaded();
      startupLoaded_.store(true);
      RefreshInstruments(0, config_.programSlots);
      RefreshEffectParts(0, config_.effectProgramSlots);
      // A restored project may come with other outputs connected.
      if (result > 0) outputsProbed_.store(false);
    }
  }
  if (result > 0) bankOrPresetLoaded_.store(true);
  lastBankLoadMs_.store(OsLib_c::GetTimeMs());
  return result;
}

int32_t Synth::ReadBankChunk(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect,
                             bool skipTables) {
  ChunkBlock bad;
  if (!bank_.Check(data, bytes, firstProgram, firstEffect, [this](int32_t id) { return AcceptUnknownBlock(id); },
                   &bad)) {
    return 0;
  }
  SynthLanding landing(*this, noteFreqTable_, ecs2_);
  bank_.Read(data, bytes, firstProgram, firstEffect, skipTables, landing);
  {
    // Settling: no block runs while the edit instrument and the counts that
    // the block reads are rebuilt.
    const bool settle = !resumeRunning_.load();
    if (settle) resumeRunning_.store(true);
    {
      GateScope gate(*this);
      SelectEditInstrument(synGlo_.GetInt(0, SynGlo_c::kEditIns));
      curProgram = synGloIns_.GetInt(GetEditInstrument(), SynGloIns_c::kProgram);
      int32_t soloed = 0;
      for (int32_t i = 0; i < config_.instruments; ++i) soloed += synGloIns_.GetInt(i, SynGloIns_c::kSolo);
      soloMute_.SetSoloedCount(false, soloed);
    }
    if (settle) resumeRunning_.store(false);
  }
  UpdateCanProcess();
  return bytes;
}
