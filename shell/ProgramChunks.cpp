/*
 * Keeps each program slot's settings as one run of module blocks and moves them between the stores
 * and the rows' shared sets. Capture sums each row's chunk size, allocates once and writes the
 * blocks in row order, stamping each with its row's key. Read resets the slot's rows, then walks
 * the stored run and gives each block to the row FindRow matches by kind, id and key. FindBadBlock
 * walks a run the same way before it is kept.
 */
#include "shell/ProgramChunks.h"

#include "framework/ParaSet.h"
#include "framework/ParaSetCheck.h"

// When either store fails, both are freed, so no half-made pair remains.
bool ProgramChunks::Init(int32_t programSlots, int32_t effectProgramSlots) {
  if (programs_.Init(programSlots) && effectPrograms_.Init(effectProgramSlots)) return true;
  Free();
  return false;
}

void ProgramChunks::Free() {
  programs_.Free();
  effectPrograms_.Free();
}

// Rows without a shared set never match, so a caller may use sharedSet of any row returned.
int32_t ProgramChunks::FindRow(int32_t kind, int32_t id, int32_t index) const {
  for (int32_t row = kFirstProductRow; row < table_.GetRowCount(); ++row) {
    const ModuleRow* r = table_.GetRow(row);
    if (r != nullptr && r->storageKind == kind && r->chunkId == id && r->indexKey == index && r->sharedSet != nullptr) {
      return row;
    }
  }
  return -1;
}

// An unmatched id passes only when accept holds a function that returns true; an empty accept
// marks it bad.
bool ProgramChunks::FindBadBlock(const void* data, int32_t bytes, int32_t kind, const AcceptUnknown& accept,
                                 ChunkBlock* bad) const {
  ChunkWalk walk(data, bytes);
  ChunkBlock block;
  for (;;) {
    const ChunkWalk::Step step = walk.Next(&block);
    if (step == ChunkWalk::kEnd) return false;
    if (step == ChunkWalk::kBroken) {
      *bad = block;
      return true;
    }
    const int32_t row = FindRow(kind, block.id, block.index);
    const bool sound = row >= 0 ? IsParaSetBlockSound(*table_.GetRow(row)->sharedSet, block.data, block.size)
                                : accept && accept(block.id);
    if (!sound) {
      *bad = block;
      return true;
    }
  }
}

void ProgramChunks::Capture(int32_t slot, int32_t kind) {
  ProgramStore_c& store = Store(kind);
  store.Clear(slot);
  int64_t total = 0;
  for (int32_t row = kFirstProductRow; row < table_.GetRowCount(); ++row) {
    const ModuleRow* r = table_.GetRow(row);
    if (r == nullptr || r->storageKind != kind) continue;
    // A row of the kind with no set yet leaves the slot empty, since it was cleared above.
    if (r->sharedSet == nullptr) return;
    total += r->sharedSet->GetChunkSize(slot);
  }
  // For example, rows of 3000000 and 1500000 bytes give 4500000, so nothing is stored.
  if (total <= 0 || total >= kLimit) return;
  uint8_t* block = store.Allocate(slot, static_cast<int32_t>(total));
  if (block == nullptr) return;
  int32_t used = 0;
  for (int32_t row = kFirstProductRow; row < table_.GetRowCount(); ++row) {
    const ModuleRow* r = table_.GetRow(row);
    if (r == nullptr || r->storageKind != kind) continue;
    const int32_t written = r->sharedSet->WriteChunk(block + used, static_cast<int32_t>(total) - used, slot);
    // A row that writes nothing ends the run; used counts only the blocks before it.
    if (written <= 0) break;
    // The reader finds the row by its key.
    PutChunkWord(block + used + 8, r->indexKey);
    used += written;
  }
  // Only what was written: the size estimate's slack is never read back.
  store.SetSize(slot, used);
}

void ProgramChunks::ResetRows(int32_t slot, int32_t kind) {
  for (int32_t row = kFirstProductRow; row < table_.GetRowCount(); ++row) {
    const ModuleRow* r = table_.GetRow(row);
    if (r != nullptr && r->storageKind == kind && r->sharedSet != nullptr && r->sharedSet->IsSetValid(slot)) {
      r->sharedSet->ResetSet(slot);
    }
  }
}

void ProgramChunks::Read(int32_t slot, int32_t kind) {
  const ProgramStore_c& store = Store(kind);
  const uint8_t* data = store.Data(slot);
  const int32_t bytes = store.Size(slot);
  if (data == nullptr || bytes <= 0) return;
  // Resetting first means a row with no block in the run ends on its defaults, not stale values.
  ResetRows(slot, kind);
  ChunkWalk walk(data, bytes);
  ChunkBlock block;
  while (walk.Next(&block) == ChunkWalk::kBlock) {
    const int32_t row = FindRow(kind, block.id, block.index);
    // Checked when stored; an unknown id here is one the product skips.
    if (row >= 0) table_.GetRow(row)->sharedSet->ReadChunk(block.data, block.size, slot);
  }
}
