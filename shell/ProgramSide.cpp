// ProgramSide, the stored programs: each program slot (one per instrument)
// and effect-program slot keeps the run of module blocks of its rows (from
// row 2 on, rows of the slot's storage kind), captured from the live sets
// or received from the host, a bank or a preset file, and applied back into
// the sets.
//
// A program is checked whole before anything changes: a chunk without a
// whole block (empty, cut in its first header, zero-filled, a file handed
// over as a chunk), a block that is cut, mis-sized or of an id no row of the
// product has, or anything but zero bytes after the last block refuses the
// program with "format mismatch" and leaves the slot and the sets as they
// were.
//
// Threads: the host's main thread or the idle side. A program lands in an
// instrument as one load (ParameterLocks.h): event input off, render lock A
// (the block renders it silent meanwhile) and the parameter lock held from
// the first write to the last. The voices are the audio thread's: switching
// the input off asks it to stop them before it renders the instrument again,
// so a loading thread never touches the voice table that the block walks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "shell/CommandPost.h"
#include "shell/ECS2.h"
#include "shell/EditorNotices.h"
#include "shell/EffectPartSlots.h"
#include "shell/HostIdentity.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/NoteFreqTable.h"
#include "shell/ParameterLocks.h"
#include "shell/ParameterValueCore.h"
#include "shell/ProgramSide.h"
#include "shell/QueueCommand.h"
#include "shell/SynGlo.h"
#include "shell/SynGloIns.h"
#include "shell/SynthConfig.h"
#include "shell/VoiceTable.h"

namespace {

// Text of a posted error command, terminator included.
constexpr size_t kMessageBytes = 321;

}  // namespace

ProgramSide::ProgramSide(const Parts& parts, ProgramSideHooks_i& plugin, ProgramHooks_i& hooks)
    : p_(parts),
      plugin_(plugin),
      hooks_(hooks),
      chunks_(parts.table),
      bank_(parts.table, chunks_, {&parts.synGlo, &parts.synGloIns, &parts.tuning, &parts.assignments},
            parts.config.programSlots) {}

bool ProgramSide::CheckProgramRun(const void* data, int32_t bytes, int32_t kind) {
  ChunkBlock bad;
  if (!chunks_.FindBadBlock(
          data, bytes, kind, [this](int32_t id) { return plugin_.AcceptUnknownBlock(id); }, &bad)) {
    return true;
  }
  char id[5];
  ChunkIdText(bad.id, id);
  char text[kMessageBytes];
  std::snprintf(text, sizeof text, "format mismatch %s Order %ld", id, static_cast<long>(bad.index));
  // Shown by the idle side: this may run inside a host call or a bank load.
  p_.post.PostErrorBox("Load Error", text);
  return false;
}

void ProgramSide::CaptureProgram(int32_t slot) {
  const ProgramStore_c& store = chunks_.Store(kStorePerProgram);
  if (store.Count() > 0) CaptureProgramData(std::clamp(slot, 0, store.Count() - 1), kStorePerProgram);
}

void ProgramSide::CaptureEffectProgram(int32_t slot) {
  const ProgramStore_c& store = chunks_.Store(kStorePerEffectProgram);
  if (store.Count() > 0) CaptureProgramData(std::clamp(slot, 0, store.Count() - 1), kStorePerEffectProgram);
}

void ProgramSide::CaptureProgramData(int32_t slot, int32_t kind) {
  if (kind == kStorePerProgram && !plugin_.CanCaptureProgram(slot)) {
    chunks_.Store(kind).Clear(slot);
    return;
  }
  chunks_.Capture(slot, kind);
}

int32_t ProgramSide::GetProgramChunk(int32_t slot, void** data) {
  ProgramStore_c& store = chunks_.Store(kStorePerProgram);
  if (slot < 0 || slot >= store.Count()) return -1;
  if (data == nullptr) return -2;
  CaptureProgram(slot);
  *data = store.MutableData(slot);
  return store.Size(slot);
}

int32_t ProgramSide::GetEffectProgramChunk(int32_t slot, void** data) {
  ProgramStore_c& store = chunks_.Store(kStorePerEffectProgram);
  if (slot < 0 || slot >= store.Count()) return -1;
  if (data == nullptr) return -2;
  CaptureEffectProgram(slot);
  *data = store.MutableData(slot);
  return store.Size(slot);
}

int32_t ProgramSide::SetProgramChunk(int32_t slot, const void* data, int32_t bytes) {
  if (data == nullptr || bytes <= 0) return -1;
  if (slot < 0 || slot >= chunks_.Store(kStorePerProgram).Count() || p_.locks.instruments.Get(slot) == nullptr)
    return 0;
  if (!CheckProgramRun(data, bytes, kStorePerProgram)) return 0;
  return StoreProgramData(slot, kStorePerProgram, data, bytes);
}

int32_t ProgramSide::SetEffectProgramChunk(int32_t slot, const void* data, int32_t bytes) {
  if (data == nullptr || bytes <= 0) return -1;
  Instrument_c* part = p_.locks.effects.Get(slot);
  if (slot < 0 || slot >= chunks_.Store(kStorePerEffectProgram).Count() || part == nullptr) return 0;
  if (!CheckProgramRun(data, bytes, kStorePerEffectProgram)) return 0;
  const ParameterLocks load(p_.locks, ParameterLocks::Hold::kLoad, kStorePerEffectProgram, slot);
  part->AllNotesOffAndReset();
  return StoreProgramData(slot, kStorePerEffectProgram, data, bytes);
}

int32_t ProgramSide::StoreProgramData(int32_t slot, int32_t kind, const void* data, int32_t bytes) {
  if (data == nullptr || bytes <= 0) return -1;
  {
    const ParameterLocks load(p_.locks, ParameterLocks::Hold::kLoad, kind, slot);
    if (!chunks_.Store(kind).Replace(slot, data, bytes)) return 0;
    if (kind == kStorePerProgram) {
      ApplyProgram(slot);
      plugin_.ActivateInstrumentProgram(slot);
      plugin_.RefreshInstrument(slot);
    } else {
      ApplyEffectProgram(slot);
      ActivateEffectProgram(slot);
      plugin_.RefreshEffectPart(slot);
    }
    if (displayRefresh_.load()) p_.notices.FullRefresh();
  }
  // The host hears of it once the program is in and nothing is held.
  if (displayRefresh_.load() && !p_.host.SkipsDisplayUpdateAfterLoad()) plugin_.RequestDisplayUpdate();
  plugin_.UpdateCanProcess();
  return bytes;
}

void ProgramSide::ApplyProgram(int32_t slot) {
  const int32_t count = chunks_.Store(kStorePerProgram).Count();
  if (count <= 0) return;
  const int32_t s = std::clamp(slot, 0, count - 1);
  Instrument_c* instrument = s < p_.config.instruments ? p_.locks.instruments.Get(s) : nullptr;
  if (instrument == nullptr) return;
  LockGuard_c render(instrument->GetRenderLockA());
  ReadProgramChunk(s, kStorePerProgram);
}

void ProgramSide::ApplyEffectProgram(int32_t slot) {
  const int32_t count = chunks_.Store(kStorePerEffectProgram).Count();
  if (count <= 0) return;
  const int32_t s = std::clamp(slot, 0, count - 1);
  Instrument_c* part = p_.locks.effects.Get(s);
  if (part == nullptr) return;
  LockGuard_c render(part->GetRenderLockA());
  ReadProgramChunk(s, kStorePerEffectProgram);
}

void ProgramSide::ActivateInstrumentProgram(int32_t instrument) {
  if (p_.config.instruments <= 0) return;
  const int32_t i = std::clamp(instrument, 0, p_.config.instruments - 1);
  plugin_.OnParameterChanged(i, nullptr, -1);
  p_.synGlo.ParameterChanged(i, -1);
  p_.synGloIns.ParameterChanged(i, -1);
  ApplyProgramToModules(i, kStorePerProgram);
  if (ShellVoice_c* voice = p_.voices.Get(0)) voice->BroadcastParameterChanged(i);
  if (Instrument_c* part = p_.locks.instruments.Get(i)) {
    part->BroadcastParameterChanged(i);
    p_.notices.FullRefresh();
  }
}

void ProgramSide::ActivateEffectProgram(int32_t effectPart) {
  if (p_.config.effectProgramSlots <= 0) return;
  const int32_t e = std::clamp(effectPart, 0, p_.config.effectProgramSlots - 1);
  plugin_.OnEffectParameterChanged(e, nullptr, -1);
  ApplyProgramToModules(e, kStorePerEffectProgram);
  if (Instrument_c* part = p_.locks.effects.Get(e)) {
    part->BroadcastParameterChanged(e);
    p_.notices.FullRefresh();
  }
}

void ProgramSide::ApplyProgramToModules(int32_t slot, int32_t kind) {
  p_.locks.values.PropagateMirrors(-1, 0.0f);
  p_.post.PostAudioCommand(AudioQueueCommand::kControllerFeedback, -1, -1, nullptr, nullptr, CmdBuffer_c::kNewestWins);
  for (int32_t row = 0; row < p_.table.GetRowCount(); ++row) {
    const ModuleRow* r = p_.table.GetRow(row);
    Part_c* first = p_.table.GetModule(row, 0);
    if (r == nullptr || r->storageKind != kind || first == nullptr) continue;
    first->PrepareReload();
    first->ParameterChanged(slot, -1);
    for (int32_t column = 0; column < p_.table.GetColumnCount(row); ++column) {
      Part_c* module = p_.table.GetModule(row, column);
      if (module != nullptr && module->GetCurrentSet() == slot && module->IsReady())
        module->Recalculate(kRecalcProgramLoad, slot, -1);
    }
  }
}

void ProgramSide::ClearProgramData(int32_t slot, int32_t kind) {
  chunks_.Store(kind).Clear(slot);
  chunks_.ResetRows(slot, kind);
  ApplyProgramToModules(slot, kind);
  if (kind == kStorePerProgram) {
    plugin_.RefreshInstrument(slot);
  } else {
    plugin_.RefreshEffectPart(slot);
  }
}

void ProgramSide::ResetModules() {
  for (int32_t row = 0; row < p_.table.GetRowCount(); ++row) {
    const ModuleRow* r = p_.table.GetRow(row);
    Part_c* first = p_.table.GetModule(row, 0);
    if (r != nullptr && r->sharedSet != nullptr && first != nullptr) first->ResetParameters();
  }
  plugin_.InitInstrumentPrograms(0, p_.config.instruments);
  plugin_.InitEffectParts(0, p_.config.effectParts);
}
