// The host's state chunk. A program chunk ("preset") is the stored program
// block of the edit instrument: a run of module blocks. A bank chunk is the
// whole state, in this order: "SYG0" (synth-wide settings), one "SYG1" per
// program slot (the per-instrument settings, indexed by slot), the single-set
// rows by their keys, "TUN0" (tuning), then "PROG" per stored program and
// "FXPG" per stored effect program, each wrapping the stored block. Reading
// also takes "ECS1" into the controller table and skips "MID1". A bank may
// carry programs for more slots than this instrument has (banks of 128
// programs): those are passed over. A "TUN0" that lands is handled as a
// change of the whole tuning set: repaired, its file loaded, analysed.
//
// A chunk from the host is outside input: it is checked whole (every block
// header against the bytes there, every id against the rows, every slot
// against the tables, the programs inside it too) before anything changes,
// so a damaged or foreign chunk shows its message and leaves the instrument
// as it was.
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

constexpr int32_t kProgId = ParaSet_c::MakeTypeId("PROG");
constexpr int32_t kEffectProgId = ParaSet_c::MakeTypeId("FXPG");
constexpr int32_t kInstrumentSettingsId = ParaSet_c::MakeTypeId("SYG1");
constexpr int32_t kTuningId = ParaSet_c::MakeTypeId("TUN0");
constexpr int32_t kAssignmentsId = ParaSet_c::MakeTypeId("ECS1");
constexpr int32_t kMidiId = ParaSet_c::MakeTypeId("MID1");
constexpr size_t kChunkMessageBytes = 321;

// The buffer chunks are handed out in, made once.
bool MakeOutBuffer(std::unique_ptr<uint8_t[]>& buffer) {
  if (!buffer) buffer.reset(new (std::nothrow) uint8_t[Synth::kBankLimit]);
  return buffer != nullptr;
}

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
    if (bytes <= 0 || stored == nullptr || bytes >= kBankLimit || !MakeOutBuffer(bankBuffer_)) return 0;
    std::memcpy(bankBuffer_.get(), stored, static_cast<size_t>(bytes));
    *data = bankBuffer_.get();
  } else {
    bytes = WriteBankChunk(data, 0, config_.programSlots - 1, 0, config_.effectProgramSlots - 1, true, true, true);
  }
  return std::max(bytes, 0);
}

int32_t Synth::WriteBankChunk(void** data, int32_t firstProgram, int32_t lastProgram, int32_t firstEffect,
                              int32_t lastEffect, bool withSettings, bool withSingleRows, bool withTuning) {
  if (data == nullptr || !MakeOutBuffer(bankBuffer_)) return 0;
  *data = bankBuffer_.get();
  firstProgram = std::max(firstProgram, 0);
  lastProgram = std::min(lastProgram, programs_.Count() - 1);
  firstEffect = std::max(firstEffect, 0);
  lastEffect = std::min(lastEffect, effectPrograms_.Count() - 1);
  for (int32_t s = firstProgram; s <= lastProgram; ++s) CaptureProgram(s);
  for (int32_t e = firstEffect; e <= lastEffect; ++e) CaptureEffectProgram(e);

  const ParaSet_c* settings = synGlo_.GetParaSet();
  const ParaSet_c* perInstrument = synGloIns_.GetParaSet();
  const ParaSet_c* tuning = noteFreqTable_.GetParaSet();
  int64_t total = 0;
  if (withSettings) {
    if (settings == nullptr) return 0;
    total += settings->GetChunkSize(0);
  }
  for (int32_t s = firstProgram; s <= lastProgram; ++s) {
    if (perInstrument == nullptr) return 0;
    total += perInstrument->GetChunkSize(s);
  }
  for (int32_t row = 2; withSingleRows && row < moduleTable_.GetRowCount(); ++row) {
    const ModuleRow* r = moduleTable_.GetRow(row);
    if (r != nullptr && r->storageKind == 2 && r->sharedSet != nullptr) total += r->sharedSet->GetChunkSize(0);
  }
  if (withTuning) {
    if (tuning == nullptr) return 0;
    total += tuning->GetChunkSize(0);
  }
  for (int32_t s = firstProgram; s <= lastProgram; ++s) total += programs_.Size(s) > 0 ? programs_.Size(s) + 12 : 0;
  for (int32_t e = firstEffect; e <= lastEffect; ++e) {
    total += effectPrograms_.Size(e) > 0 ? effectPrograms_.Size(e) + 12 : 0;
  }
  if (total >= kBankLimit) return 0;

  uint8_t* out = bankBuffer_.get();
  int32_t used = 0;
  auto put = [&](ParaSet_c* set, int32_t index, int32_t key) {
    const int32_t written = set->WriteChunk(out + used, kBankLimit - used, index);
    if (written > 0) {
      PutChunkWord(out + used + 8, key);
      used += written;
    }
  };
  if (withSettings) put(synGlo_.GetParaSet(), 0, 0);
  for (int32_t s = firstProgram; s <= lastProgram; ++s) put(synGloIns_.GetParaSet(), s, s - firstProgram);
  for (int32_t row = 2; withSingleRows && row < moduleTable_.GetRowCount(); ++row) {
    const ModuleRow* r = moduleTable_.GetRow(row);
    if (r != nullptr && r->storageKind == 2 && r->sharedSet != nullptr) put(r->sharedSet, 0, r->indexKey);
  }
  if (withTuning) put(noteFreqTable_.GetParaSet(), 0, 0);
  auto wrap = [&](const ProgramStore_c& store, int32_t first, int32_t last, int32_t id) {
    for (int32_t s = first; s <= last; ++s) {
      const int32_t size = store.Size(s);
      if (size <= 0) continue;
      PutChunkWord(out + used, id);
      PutChunkWord(out + used + 4, size + 12);
      PutChunkWord(out + used + 8, s - first);
      std::memcpy(out + used + 12, store.Data(s), static_cast<size_t>(size));
      used += size + 12;
    }
  };
  wrap(programs_, firstProgram, lastProgram, kProgId);
  wrap(effectPrograms_, firstEffect, lastEffect, kEffectProgId);
  return used;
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
    const ParameterLocks load(*this, ParameterLocks::Hold::kLoad, 0, edit);
    result = std::max(SetProgramChunk(edit, data, byteSize), 0);
    if (result > 0) {
      synGloIns_.SetInt(edit, SynGloIns_c::kNotesOn, 0);
      RefreshInstrument(edit);
    }
  } else {
    ChunkBlock bad;
    if (!CheckBankChunk(data, byteSize, 0, 0, false, &bad)) {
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

bool Synth::CheckBankChunk(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect, bool skipTables,
                           ChunkBlock* bad) const {
  ChunkWalk walk(data, bytes);
  ChunkBlock block;
  ChunkBlock inner;
  for (;;) {
    // The walk refuses a bank without a single whole block.
    const ChunkWalk::Step step = walk.Next(&block);
    if (step == ChunkWalk::kEnd) return true;
    bool sound = step == ChunkWalk::kBlock;
    const int64_t index = block.index;
    if (!sound) {
    } else if (block.id == kProgId) {
      // A program for a slot this instrument does not have is passed over
      // (SetProgramChunk answers 0): banks of 128 programs load their first.
      sound = index + firstProgram >= programs_.Count() ||
              !FindBadProgramBlock(block.data + 12, block.size - 12, 0, &inner);
    } else if (block.id == kEffectProgId) {
      sound = index + firstEffect >= effectPrograms_.Count() ||
              !FindBadProgramBlock(block.data + 12, block.size - 12, 1, &inner);
    } else if (block.id == kInstrumentSettingsId) {
      sound = synGloIns_.GetParaSet() != nullptr && index + firstProgram < config_.programSlots;
    } else if (block.id == kTuningId || block.id == kAssignmentsId) {
      sound = index == 0;
    } else if (block.id != kMidiId) {
      sound = false;
      for (int32_t row = 0; row < moduleTable_.GetRowCount() && !sound; ++row) {
        const ModuleRow* r = moduleTable_.GetRow(row);
        sound = r != nullptr && r->sharedSet != nullptr && r->chunkId == block.id && r->indexKey == block.index;
      }
    }
    if (!sound) {
      *bad = block;
      return false;
    }
  }
}

int32_t Synth::ReadBankChunk(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect,
                             bool skipTables) {
  ChunkBlock bad;
  if (!CheckBankChunk(data, bytes, firstProgram, firstEffect, skipTables, &bad)) return 0;
  ChunkWalk walk(data, bytes);
  ChunkBlock block;
  while (walk.Next(&block) == ChunkWalk::kBlock) {
    // Slots beyond the tables were passed over by the check.
    const int64_t program = int64_t{block.index} + firstProgram;
    const int64_t effect = int64_t{block.index} + firstEffect;
    if (block.id == kProgId) {
      if (program < programs_.Count()) {
        SetProgramChunk(static_cast<int32_t>(program), block.data + 12, block.size - 12);
      }
    } else if (block.id == kEffectProgId) {
      if (effect < effectPrograms_.Count()) {
        SetEffectProgramChunk(static_cast<int32_t>(effect), block.data + 12, block.size - 12);
      }
    } else if (block.id == kInstrumentSettingsId) {
      synGloIns_.GetParaSet()->ReadChunk(block.data, block.size, block.index + firstProgram);
    } else if (block.id == kTuningId) {
      if (!skipTables && noteFreqTable_.GetParaSet() != nullptr) {
        noteFreqTable_.GetParaSet()->ReadChunk(block.data, block.size, 0);
        // The whole set changed: the table is repaired, the named file
        // loaded and the octave and step derived again before any note.
        noteFreqTable_.ParameterChanged(0, -1);
      }
    } else if (block.id == kAssignmentsId) {
      if (!skipTables && ecs2_.GetParaSet() != nullptr) {
        ecs2_.GetParaSet()->ReadChunk(block.data, block.size, 0);
        ecs2_.DropInvalidAssignments();
      }
    } else if (block.id != kMidiId) {
      for (int32_t row = 0; row < moduleTable_.GetRowCount(); ++row) {
        const ModuleRow* r = moduleTable_.GetRow(row);
        if (r != nullptr && r->sharedSet != nullptr && r->chunkId == block.id && r->indexKey == block.index) {
          r->sharedSet->ReadChunk(block.data, block.size, 0);
        }
      }
    }
  }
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
