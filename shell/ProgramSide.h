#pragma once
// ProgramSide: the stored programs and the host's state chunks. Each program
// slot (one per instrument) and effect-program slot keeps the run of module
// blocks of its rows (ProgramChunks), captured from the live sets or received
// from the host, a bank or a preset file, checked whole and applied back; a
// bank chunk is the whole state (BankChunk has its layout). This class adds
// what a program needs around the format work: the locks of a load, the
// activation of the program in its instrument, the redraws and the host's
// notice.
//
// What it needs (Parts): the module rows and the settings a bank carries,
// the parts a load locks (ParameterLocks), the parts a program is activated
// in (the settings, the value core, the first voice, the queues), the life
// cycle's flags, the output probe, the host's quirks, the edit instrument,
// the editor's refresh and the preset side a bank hands its paths to. The
// product's hooks and the Synth's own steps (open, the idle queue) come
// through ProgramSideHooks_i, which the Synth implements, so its overrides
// apply; the host's program number and the settling after a bank through
// ProgramHooks_i.
//
// Threads: the host's main thread or the idle side, never the block (see
// ProgramSide.cpp and ProgramSideChunks.cpp for the locks). Lifetime: a
// member of the Synth, made with it; its stores follow open and close.

#include <atomic>
#include <cstdint>

#include "shell/BankChunk.h"
#include "shell/ParameterLocks.h"
#include "shell/ProgramChunks.h"
#include "shell/ProgramHooks.h"
#include "shell/ProgramPluginHooks.h"

class AudioPorts;
class CommandPost;
class ECS2_c;
class EditorNotices;
class HostIdentity;
class LifeCycleState;
class NoteFreqTable_c;
class PresetFiles;
class SynGlo_c;
class SynGloIns_c;
class VoiceTable;
struct SynthConfig;

class ProgramSide {
 public:
  struct Parts {
    const SynthConfig& config;
    ModuleTable_c& table;
    // The settings rows a bank chunk writes and reads specially.
    SynGlo_c& synGlo;
    SynGloIns_c& synGloIns;
    NoteFreqTable_c& tuning;
    ECS2_c& assignments;
    ParameterLocks::Parts locks;
    VoiceTable& voices;
    CommandPost& post;
    EditorNotices& notices;
    LifeCycleState& life;
    AudioPorts& ports;
    const HostIdentity& host;
    const std::atomic<int32_t>& editInstrument;
    PresetFiles& presets;
    // The key of the Synth's per-thread state (a chunk call is a host call).
    const void* owner;
  };

  ProgramSide(const Parts& parts, ProgramSideHooks_i& plugin, ProgramHooks_i& hooks);
  ProgramSide(const ProgramSide&) = delete;
  ProgramSide& operator=(const ProgramSide&) = delete;

  // The stored slots of both kinds (open) and their release (close).
  ProgramChunks& Chunks() { return chunks_; }

  // --- The host's chunk calls (ProgramSideChunks.cpp) -----------------------------
  int32_t GetChunk(void** data, bool isPreset);
  int32_t SetChunk(void* data, int32_t byteSize, bool isPreset);
  // Bytes written; 0 when a needed part is missing or the bank would reach
  // ProgramChunks::kLimit.
  int32_t WriteBankChunk(void** data, int32_t firstProgram, int32_t lastProgram, int32_t firstEffect,
                         int32_t lastEffect, bool withSettings, bool withSingleRows, bool withTuning);
  // The byte count given, 0 for a chunk refused whole (its message shown).
  int32_t ReadBankChunk(const void* data, int32_t bytes, int32_t firstProgram, int32_t firstEffect, bool skipTables);
  // Slot 0's program of the kind, read from bare blocks of a bank, stored and
  // applied as a program load.
  void SettleBareProgram(int32_t kind);
  // When a bank chunk last landed (hosts send a program change right after).
  uint32_t LastBankLoadMs() const { return lastBankLoadMs_.load(); }

  // --- Stored programs (ProgramSide.cpp) -------------------------------------
  // Bytes of the freshly captured block; 0 without one, -1 for a slot beyond
  // the program slots, -2 for a null out pointer. The Synth's GetProgramChunk
  // (a product hook) ends here.
  int32_t GetProgramChunk(int32_t slot, void** data);
  int32_t GetEffectProgramChunk(int32_t slot, void** data);
  // -1 for no data, 0 for a slot without instrument or a program refused
  // (its message posted), else the bytes stored.
  int32_t SetProgramChunk(int32_t slot, const void* data, int32_t bytes);
  int32_t SetEffectProgramChunk(int32_t slot, const void* data, int32_t bytes);
  void CaptureProgram(int32_t slot);
  void CaptureEffectProgram(int32_t slot);
  void CaptureProgramData(int32_t slot, int32_t kind);
  int32_t StoreProgramData(int32_t slot, int32_t kind, const void* data, int32_t bytes);
  void ClearProgramData(int32_t slot, int32_t kind);
  void ApplyProgram(int32_t slot);
  void ApplyEffectProgram(int32_t slot);
  void ReadProgramChunk(int32_t slot, int32_t kind) { chunks_.Read(slot, kind); }
  // The Synth's ActivateInstrumentProgram (a hook) ends here.
  void ActivateInstrumentProgram(int32_t instrument);
  void ActivateEffectProgram(int32_t effectPart);
  void ApplyProgramToModules(int32_t slot, int32_t kind);
  // Every module row back to its defaults, then the instruments' program defaults.
  void ResetModules();
  // Whether a program run can be read whole; otherwise posts its message.
  bool CheckProgramRun(const void* data, int32_t bytes, int32_t kind);

  // Off only while the start-up content loads: program loads then do not
  // redraw the editor.
  bool IsDisplayRefreshOn() const { return displayRefresh_.load(); }
  void SetDisplayRefresh(bool on) { displayRefresh_.store(on); }

 private:
  const Parts p_;
  ProgramSideHooks_i& plugin_;
  ProgramHooks_i& hooks_;
  // Stored program blocks per program slot and per effect-program slot; the
  // bank layout and the buffer every chunk is handed out in.
  ProgramChunks chunks_;
  BankChunk bank_;
  std::atomic<uint32_t> lastBankLoadMs_{0};
  std::atomic<bool> displayRefresh_{true};
};
