// BankChunk: the whole state as one chunk, in this order: "SYG0" (synth-wide
// settings), one "SYG1" per program slot (the per-instrument settings,
// indexed by slot), the single-set rows by their keys, "TUN0" (tuning), then
// "PROG" per stored program and "FXPG" per stored effect program, each
// wrapping the stored block. Reading also takes "ECS1" (the controller
// assignments) and skips "MID1". A bank may carry programs for more slots
// than this instrument has (banks of 128 programs): those are passed over.
//
// A chunk from the host is outside input: Check reads it whole (every block
// header against the bytes there, every id against the rows, every slot
// against the tables, every record against its set, the programs inside it
// too) so that the owner can refuse a damaged or foreign chunk before
// anything changes.
//
// Also the buffer every chunk is handed out in: made at the first use, then
// kept, so the host may read it after the call that filled it returned.
//
// Threads: the host's main thread or the idle side, under the locks the
// Synth takes around a bank load or a write (ParameterLocks.h).
#pragma once

#include <cstdint>
#include <memory>

#include "shell/ChunkWalk.h"
#include "shell/ModuleTable.h"
#include "shell/ProgramChunks.h"

class Part_c;

class BankChunk {
 public:
  // The parts whose sets a bank carries apart from the module rows; null
  // ones are left out (a bank that needs one is not written).
  struct Parts {
    const Part_c* settings = nullptr;       // "SYG0"
    const Part_c* perInstrument = nullptr;  // "SYG1", a set per program slot
    const Part_c* tuning = nullptr;         // "TUN0"
    const Part_c* assignments = nullptr;    // "ECS1", read only
  };

  // What a bank's programs and tables land through.
  class Landing_i {
   public:
    virtual ~Landing_i() = default;
    virtual void ProgramLanded(int32_t slot, const void* data, int32_t bytes) = 0;
    virtual void EffectProgramLanded(int32_t slot, const void* data, int32_t bytes) = 0;
    // The whole set was replaced.
    virtual void TuningLanded() = 0;
    virtual void AssignmentsLanded() = 0;
    // A block of a program row (kind kStorePerProgram or
    // kStorePerEffectProgram) came bare, not inside "PROG" or "FXPG": it was
    // read into set 0 of its row, whose program has not been applied yet.
    virtual void BareProgramBlockLanded(int32_t kind) = 0;
  };

  // The stored slots first..last of each kind a bank carries.
  struct Slots {
    int32_t firstProgram = 0;
    int32_t lastProgram = -1;
    int32_t firstEffect = 0;
    int32_t lastEffect = -1;
  };

  BankChunk(const ModuleTable_c& table, const ProgramChunks& programs, const Parts& parts, int32_t programSlots)
      : table_(table), programs_(programs), parts_(parts), programSlots_(programSlots) {}

  // The out buffer (ProgramChunks::kLimit bytes); null without memory.
  uint8_t* Buffer();
  // The slots held to the stores' tables.
  Slots Clamp(int32_t firstProgram, int32_t lastProgram, int32_t firstEffect, int32_t lastEffect) const;
  // Writes the bank of the stored programs as they are into the buffer:
  // the bytes, 0 when a needed part's set is missing, there is no buffer or
  // the bank would reach the limit. Block keys count from each range's first.
  int32_t Write(const Slots& slots, bool withSettings, bool withSingleRows, bool withTuning);
  // Whether the whole chunk can be read (programs read from firstProgram,
  // effect programs from firstEffect); otherwise the first bad block.
  bool Check(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect,
             const ProgramChunks::AcceptUnknown& accept, ChunkBlock* bad) const;
  // Reads a checked chunk: the sets it carries, its programs through
  // landing. skipTables leaves the tuning and the assignments as they are.
  void Read(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect, bool skipTables,
            Landing_i& landing) const;

 private:
  const ModuleTable_c& table_;
  const ProgramChunks& programs_;
  const Parts parts_;
  const int32_t programSlots_;
  std::unique_ptr<uint8_t[]> buffer_;
};
