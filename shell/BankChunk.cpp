/*
 * Turns the instrument's whole state into one bank chunk and back. Write sizes every block in a
 * first pass and gives up before writing anything when a needed set is missing or the bank would
 * reach the buffer limit. Check walks a host chunk with ChunkWalk and judges each block against
 * the tables and sets. Read walks the same chunk again and hands each block to its set or to the
 * Landing_i, relying on what Check has proven, so a caller runs Read only after Check returned
 * true.
 */
#include "shell/BankChunk.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/ParaSet.h"
#include "framework/ParaSetCheck.h"
#include "framework/Part.h"

namespace {

constexpr int32_t kProgId = ParaSet_c::MakeTypeId("PROG");
constexpr int32_t kEffectProgId = ParaSet_c::MakeTypeId("FXPG");
constexpr int32_t kInstrumentSettingsId = ParaSet_c::MakeTypeId("SYG1");
constexpr int32_t kTuningId = ParaSet_c::MakeTypeId("TUN0");
constexpr int32_t kAssignmentsId = ParaSet_c::MakeTypeId("ECS1");
constexpr int32_t kMidiId = ParaSet_c::MakeTypeId("MID1");
// Each wrapped program block starts with this header: the id word, the size word (header
// included), then the key word at offset 8.
constexpr int32_t kHeader = ChunkWalk::kHeaderBytes;

// A missing part gives a null set; each caller decides whether that stops it or is skipped.
ParaSet_c* SetOf(const Part_c* part) { return part != nullptr ? part->GetParaSet() : nullptr; }

}  // namespace

uint8_t* BankChunk::Buffer() {
  // A failed nothrow allocation leaves the buffer null, so a later call tries again.
  if (!buffer_) buffer_.reset(new (std::nothrow) uint8_t[ProgramChunks::kLimit]);
  return buffer_.get();
}

BankChunk::Slots BankChunk::Clamp(int32_t firstProgram, int32_t lastProgram, int32_t firstEffect,
                                  int32_t lastEffect) const {
  Slots slots;
  slots.firstProgram = std::max(firstProgram, 0);
  // An empty store gives a last of -1, so every loop over that range runs zero times; with 128
  // programs, a request of -3..200 becomes 0..127.
  slots.lastProgram = std::min(lastProgram, programs_.Store(kStorePerProgram).Count() - 1);
  slots.firstEffect = std::max(firstEffect, 0);
  slots.lastEffect = std::min(lastEffect, programs_.Store(kStorePerEffectProgram).Count() - 1);
  return slots;
}

int32_t BankChunk::Write(const Slots& slots, bool withSettings, bool withSingleRows, bool withTuning) {
  uint8_t* out = Buffer();
  if (out == nullptr) return 0;
  const ProgramStore_c& programs = programs_.Store(kStorePerProgram);
  const ProgramStore_c& effectPrograms = programs_.Store(kStorePerEffectProgram);
  ParaSet_c* settings = SetOf(parts_.settings);
  ParaSet_c* perInstrument = SetOf(parts_.perInstrument);
  ParaSet_c* tuning = SetOf(parts_.tuning);
  auto isSingle = [](const ModuleRow* r) {
    return r != nullptr && r->storageKind == kStoreSingle && r->sharedSet != nullptr;
  };
  // First pass: the bytes the second pass writes, in int64 so many large sets cannot wrap; a
  // program of size 0 adds nothing here and is skipped there as well.
  int64_t total = 0;
  if (withSettings) {
    if (settings == nullptr) return 0;
    total += settings->GetChunkSize(0);
  }
  for (int32_t s = slots.firstProgram; s <= slots.lastProgram; ++s) {
    // The per-instrument set is needed only when the range holds at least one slot.
    if (perInstrument == nullptr) return 0;
    total += perInstrument->GetChunkSize(s);
  }
  for (int32_t row = ProgramChunks::kFirstProductRow; withSingleRows && row < table_.GetRowCount(); ++row) {
    const ModuleRow* r = table_.GetRow(row);
    if (isSingle(r)) total += r->sharedSet->GetChunkSize(0);
  }
  if (withTuning) {
    if (tuning == nullptr) return 0;
    total += tuning->GetChunkSize(0);
  }
  for (int32_t s = slots.firstProgram; s <= slots.lastProgram; ++s) {
    total += programs.Size(s) > 0 ? programs.Size(s) + kHeader : 0;
  }
  for (int32_t e = slots.firstEffect; e <= slots.lastEffect; ++e) {
    total += effectPrograms.Size(e) > 0 ? effectPrograms.Size(e) + kHeader : 0;
  }
  // A total equal to the limit is refused as well as a larger one.
  if (total >= ProgramChunks::kLimit) return 0;

  int32_t used = 0;
  auto put = [&](ParaSet_c* set, int32_t index, int32_t key) {
    const int32_t written = set->WriteChunk(out + used, ProgramChunks::kLimit - used, index);
    if (written > 0) {
      // The word at offset 8 of the set's own block is replaced with the block's key, which Check
      // and Read match against a row's indexKey or a slot; a write of 0 bytes moves nothing.
      PutChunkWord(out + used + 8, key);
      used += written;
    }
  };
  if (withSettings) put(settings, 0, 0);
  // Keys count from the range's first: slots 3..5 go out as keys 0, 1, 2, and Read adds its own
  // firstProgram back.
  for (int32_t s = slots.firstProgram; s <= slots.lastProgram; ++s) put(perInstrument, s, s - slots.firstProgram);
  for (int32_t row = ProgramChunks::kFirstProductRow; withSingleRows && row < table_.GetRowCount(); ++row) {
    const ModuleRow* r = table_.GetRow(row);
    if (isSingle(r)) put(r->sharedSet, 0, r->indexKey);
  }
  if (withTuning) put(tuning, 0, 0);
  auto wrap = [&](const ProgramStore_c& store, int32_t first, int32_t last, int32_t id) {
    for (int32_t s = first; s <= last; ++s) {
      const int32_t size = store.Size(s);
      if (size <= 0) continue;
      PutChunkWord(out + used, id);
      // A stored program of 500 bytes becomes a block of 500 + kHeader bytes.
      PutChunkWord(out + used + 4, size + kHeader);
      PutChunkWord(out + used + 8, s - first);
      std::memcpy(out + used + kHeader, store.Data(s), static_cast<size_t>(size));
      used += size + kHeader;
    }
  };
  wrap(programs, slots.firstProgram, slots.lastProgram, kProgId);
  wrap(effectPrograms, slots.firstEffect, slots.lastEffect, kEffectProgId);
  return used;
}

bool BankChunk::Check(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect,
                      const ProgramChunks::AcceptUnknown& accept, ChunkBlock* bad) const {
  ChunkWalk walk(data, bytes);
  ChunkBlock block;
  ChunkBlock inner;
  for (;;) {
    // The walk refuses a bank without a single whole block.
    const ChunkWalk::Step step = walk.Next(&block);
    // kEnd is the only way out with true; any other step that is not a whole block marks that
    // block bad.
    if (step == ChunkWalk::kEnd) return true;
    bool sound = step == ChunkWalk::kBlock;
    const int64_t index = block.index;
    if (!sound) {
    } else if (block.id == kProgId) {
      // A program for a slot this instrument does not have is passed over
      // (the read never hands it on): banks of 128 programs load their first.
      sound = index + firstProgram >= programs_.Store(kStorePerProgram).Count() ||
              !programs_.FindBadBlock(block.data + kHeader, block.size - kHeader, kStorePerProgram, accept, &inner);
    } else if (block.id == kEffectProgId) {
      sound = index + firstEffect >= programs_.Store(kStorePerEffectProgram).Count() ||
              !programs_.FindBadBlock(block.data + kHeader, block.size - kHeader, kStorePerEffectProgram, accept,
                                      &inner);
    } else if (block.id == kInstrumentSettingsId) {
      // The per-instrument set must exist and the slot must lie below programSlots_, because Read
      // reads this block into that set without testing either again.
      sound = SetOf(parts_.perInstrument) != nullptr && index + firstProgram < programSlots_ &&
              IsParaSetBlockSound(*SetOf(parts_.perInstrument), block.data, block.size);
    } else if (block.id == kTuningId || block.id == kAssignmentsId) {
      const ParaSet_c* set = SetOf(block.id == kTuningId ? parts_.tuning : parts_.assignments);
      // Tuning and assignments carry one set, so only key 0 is accepted; with no such part the
      // block passes and Read skips it.
      sound = index == 0 && (set == nullptr || IsParaSetBlockSound(*set, block.data, block.size));
    } else if (block.id != kMidiId) {
      // Every row the block lands in reads it: each must find it sound.
      bool found = false;
      // Stops at the first row that finds the block unsound; a block that no row's chunkId and
      // indexKey match is bad too, while a whole "MID1" block always passes.
      for (int32_t row = 0; row < table_.GetRowCount() && sound; ++row) {
        const ModuleRow* r = table_.GetRow(row);
        if (r != nullptr && r->sharedSet != nullptr && r->chunkId == block.id && r->indexKey == block.index) {
          found = true;
          sound = IsParaSetBlockSound(*r->sharedSet, block.data, block.size);
        }
      }
      sound = sound && found;
    }
    if (!sound) {
      *bad = block;
      return false;
    }
  }
}

void BankChunk::Read(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect, bool skipTables,
                     Landing_i& landing) const {
  ChunkWalk walk(data, bytes);
  ChunkBlock block;
  while (walk.Next(&block) == ChunkWalk::kBlock) {
    // Slots beyond the tables were passed over by the check.
    const int64_t program = int64_t{block.index} + firstProgram;
    const int64_t effect = int64_t{block.index} + firstEffect;
    if (block.id == kProgId) {
      if (program < programs_.Store(kStorePerProgram).Count()) {
        landing.ProgramLanded(static_cast<int32_t>(program), block.data + kHeader, block.size - kHeader);
      }
    } else if (block.id == kEffectProgId) {
      if (effect < programs_.Store(kStorePerEffectProgram).Count()) {
        landing.EffectProgramLanded(static_cast<int32_t>(effect), block.data + kHeader, block.size - kHeader);
      }
    } else if (block.id == kInstrumentSettingsId) {
      // Check refused a "SYG1" block unless this set existed and the slot was below programSlots_.
      SetOf(parts_.perInstrument)->ReadChunk(block.data, block.size, block.index + firstProgram);
    } else if (block.id == kTuningId) {
      // skipTables or a missing part leaves the tuning as it is, and landing hears only of a
      // replaced set.
      if (ParaSet_c* tuning = SetOf(parts_.tuning); !skipTables && tuning != nullptr) {
        tuning->ReadChunk(block.data, block.size, 0);
        landing.TuningLanded();
      }
    } else if (block.id == kAssignmentsId) {
      if (ParaSet_c* assignments = SetOf(parts_.assignments); !skipTables && assignments != nullptr) {
        assignments->ReadChunk(block.data, block.size, 0);
        landing.AssignmentsLanded();
      }
    } else if (block.id != kMidiId) {
      for (int32_t row = 0; row < table_.GetRowCount(); ++row) {
        const ModuleRow* r = table_.GetRow(row);
        if (r != nullptr && r->sharedSet != nullptr && r->chunkId == block.id && r->indexKey == block.index) {
          r->sharedSet->ReadChunk(block.data, block.size, 0);
          const bool programRow = r->storageKind == kStorePerProgram || r->storageKind == kStorePerEffectProgram;
          // Every matching row reads the block into its set 0; landing is told only for program
          // rows from kFirstProductRow on.
          if (programRow && row >= ProgramChunks::kFirstProductRow) landing.BareProgramBlockLanded(r->storageKind);
        }
      }
    }
  }
}
