// ProgramChunks: the stored program blocks of every program slot and every
// effect-program slot, and the run of module blocks each one is: written
// from the shared sets of the rows of its storage kind (from the first
// product row on), read back into them, checked block by block against the
// rows before it is kept. It knows the module table and the block layout;
// locks, activation and redraws stay with the Synth that owns it.
//
// Threads: the host's main thread or the idle side, under the locks the
// Synth takes around a load or a write (ParameterLocks.h); never the block.
#pragma once

#include <cstdint>
#include <functional>

#include "shell/ChunkWalk.h"
#include "shell/ModuleTable.h"
#include "shell/ProgramStore.h"

class ProgramChunks {
 public:
  // Rows 0 and 1 hold the shell's own settings, which a bank carries apart.
  static constexpr int32_t kFirstProductRow = 2;
  // No chunk reaches this many bytes (the size of the buffer they go out in).
  static constexpr int32_t kLimit = 4000000;
  // Whether a block of an id no row has is skipped silently (the product's word).
  using AcceptUnknown = std::function<bool(int32_t id)>;

  explicit ProgramChunks(const ModuleTable_c& table) : table_(table) {}

  // Empty slots for both kinds; false (and no slots) without memory.
  bool Init(int32_t programSlots, int32_t effectProgramSlots);
  void Free();
  ProgramStore_c& Store(int32_t kind) { return kind == kStorePerProgram ? programs_ : effectPrograms_; }
  const ProgramStore_c& Store(int32_t kind) const { return kind == kStorePerProgram ? programs_ : effectPrograms_; }

  // The first product row of the kind whose chunk id and key match; -1.
  int32_t FindRow(int32_t kind, int32_t id, int32_t index) const;
  // The first block of a run that cannot be read (cut, holding a damaged
  // record, or of an id no row of the kind has and accept refuses); false
  // when the run is sound.
  bool FindBadBlock(const void* data, int32_t bytes, int32_t kind, const AcceptUnknown& accept, ChunkBlock* bad) const;
  // The slot's block becomes the rows' sets of the slot; empty when a row of
  // the kind has no set yet or the block would reach kLimit.
  void Capture(int32_t slot, int32_t kind);
  // The rows' sets of the slot back to their defaults, then the stored block
  // read into them (blocks of ids no row has are passed over).
  void Read(int32_t slot, int32_t kind);
  // The rows' sets of the slot back to their defaults.
  void ResetRows(int32_t slot, int32_t kind);

 private:
  const ModuleTable_c& table_;
  ProgramStore_c programs_;
  ProgramStore_c effectPrograms_;
};
