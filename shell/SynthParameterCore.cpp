// The one core through which every parameter value changes: a host or editor
// change (SetParameterValue) and a controller change (SetParameterWithMirrors)
// both end in SetValueLocked, which writes the owner's set under the
// instrument's parameter lock, recalculates the module's copies in its row,
// runs the side effects and tells the editor.
//
// The parameter lock (render lock B of the instrument, or of the effect
// part) is taken by the outermost change on each thread; changes made from
// inside a change hook run under it. The nesting is counted per thread, so a
// change on another thread always takes the lock itself and waits for the
// first. On the audio side (the block, or a host call on the audio thread)
// the lock is only tried: a controller or host change that finds it busy
// waits, with its value, for the next block, and a later change of the same
// value joins the wait, so changes keep their order. A change of a parameter
// that loads or saves files, or that stores a text, is never made on the
// audio side: it goes to the idle side.
#include <algorithm>

#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/MirrorValue.h"
#include "shell/QueueCommand.h"
#include "shell/Synth.h"

namespace {

enum class ChangeRun { kRan, kBusy, kNoSet };

// Runs work as one value change of a set on this thread: the outermost
// change holds the set's parameter lock (lock; null when the set has no
// instrument or effect part), on the audio side only tried; nested changes
// run under it. A set that needs no lock (storage kind 2) passes none.
template <typename Work>
ChangeRun RunAsChange(const Synth* synth, bool needsLock, Lock_c* lock, Work&& work) {
  SynthThreadState& state = AcquireThreadState(synth);
  Lock_c* taken = nullptr;
  if (state.valueDepth == 0 && needsLock) {
    // No instrument (or effect part) of that number: the change is dropped.
    if (lock == nullptr) {
      ReleaseThreadState(state);
      return ChangeRun::kNoSet;
    }
    if (state.audioSide) {
      if (!lock->TryEnter()) {
        ReleaseThreadState(state);
        return ChangeRun::kBusy;
      }
    } else {
      lock->Enter();
    }
    taken = lock;
  }
  ++state.valueDepth;
  work();
  --state.valueDepth;
  if (taken != nullptr) taken->Leave();
  ReleaseThreadState(state);
  return ChangeRun::kRan;
}

// The side effects of a changed value of a set of a storage kind.
void ReactToValue(Synth& synth, int32_t kind, int32_t set, Part_c* owner, int32_t number) {
  if (kind == kStorePerEffectProgram) {
    synth.OnEffectParameterChanged(set, owner, number);
  } else {
    synth.OnParameterChanged(set, owner, number);
  }
}

// Whether a change must not be made on the audio side: it works on files,
// or it stores a text (whose memory the change replaces).
bool MustLeaveAudioSide(Synth& synth, Part_c* owner, int32_t set, int32_t number) {
  if (synth.IsFileParameter(owner, number)) return true;
  const Parameter_c* parameter = owner->GetParameter(set, number);
  return parameter != nullptr && parameter->GetType() == ParamType::Text;
}

}  // namespace

void Synth::SetParameterValue(int32_t hostIndex, float value) {
  if (!opened_.load() || hostIndex < 0) return;
  const int32_t instrument = std::clamp(hostIndex / config_.stride, 0, std::max(config_.instruments - 1, 0));
  const int32_t m = hostIndex % config_.stride;
  if (m >= parameterMap_.GetTotal() || m == parameterMap_.GetMarkerIndex()) return;
  const EPAS_c* entry = parameterMap_.GetEntry(m);
  if (entry == nullptr || entry->IsDisabled()) return;
  const ParameterMap::Target target = parameterMap_.Lookup(m);
  if (target.owner == nullptr || target.number < 0) return;
  HostCallScope call(*this);
  const int32_t set = entry->GetInstrument() == -1 ? instrument : target.instrument;
  if (OnAudioSide()) {
    if (MustLeaveAudioSide(*this, target.owner, set, target.number)) {
      PostHostParameterChange(hostIndex, value);
      return;
    }
    // An older change of this value still waits for its lock: this one
    // waits with it, so the newest value is the one that stands.
    if (deferred_.Join(m, set, value, hostIndex)) return;
  }
  if (!SetValueLocked(m, target.owner, set, target.number, value, true)) {
    deferred_.AddValue(m, set, value, hostIndex);
    return;
  }
  RunChangeCallback(m, target.owner, target.number);
  // Feedback only while it is sent at all, and one record per parameter: a
  // burst of automation must not crowd other records out of the queue.
  if (controllers_.FeedbackMode() > 0) {
    PostAudioCommand(AudioQueueCommand::kControllerFeedback, static_cast<int16_t>(set), static_cast<int16_t>(m),
                     nullptr, nullptr, CmdBuffer_c::kNoDuplicates);
  }
  PropagateMirrors(hostIndex, value);
}

Lock_c* Synth::ParameterLockOf(int32_t kind, int32_t set) const {
  if (set < 0) return nullptr;
  Instrument_c* owner = nullptr;
  if (kind == kStorePerEffectProgram) {
    owner = GetEffectPart(set);
  } else if (instrumentTable_ && set < config_.instruments) {
    owner = instrumentTable_[static_cast<size_t>(set)];
  }
  return owner != nullptr ? &owner->GetRenderLockB() : nullptr;
}

bool Synth::SetValueLocked(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value, bool notice) {
  if (owner == nullptr || !opened_.load()) return true;
  const int32_t kind = GetStorageKind(owner->GetParaSet());
  const ChangeRun run = RunAsChange(this, kind != kStoreSingle, ParameterLockOf(kind, set), [&] {
    owner->SetNormalised(set, number, value);
    ApplyToMappedModuleCopies(kRecalcParameter, set, mapIndex, number);
    ReactToValue(*this, kind, set, owner, number);
  });
  if (run == ChangeRun::kBusy) return false;
  if (run == ChangeRun::kRan) UpdateEditorParameter(mapIndex, notice);
  return true;
}

bool Synth::PostLockedReaction(int32_t set, Part_c* part, int32_t number) {
  return PostIdleCommand(IdleQueueCommand::kLockedReaction, static_cast<int16_t>(set), static_cast<int16_t>(number),
                         part, nullptr, CmdBuffer_c::kNoDuplicates);
}

void Synth::RunLockedReaction(int32_t set, Part_c* part, int32_t number) {
  const int32_t kind = part != nullptr ? GetStorageKind(part->GetParaSet()) : kStorePerProgram;
  RunAsChange(this, kind != kStoreSingle, ParameterLockOf(kind, set), [&] { ReactToValue(*this, kind, set, part, number); });
}

void Synth::RunChangeCallback(int32_t mapIndex, Part_c* owner, int32_t number) {
  const EPAS_c* entry = parameterMap_.GetEntry(mapIndex);
  if (entry != nullptr && entry->GetCallback()) entry->GetCallback()(mapIndex, owner, number);
}

void Synth::SetParameterWithMirrors(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value) {
  const bool audioSide = OnAudioSide();
  if (audioSide) {
    if (MustLeaveAudioSide(*this, owner, set, number)) {
      PostFileParameterChange(mapIndex, set, value);
      return;
    }
    if (deferred_.Join(mapIndex, set, value, -1)) return;
  }
  if (!SetValueLocked(mapIndex, owner, set, number, value, false)) {
    deferred_.AddValue(mapIndex, set, value, -1);
    return;
  }
  RunChangeCallback(mapIndex, owner, number);
  for (int32_t i = 0; i < parameterMap_.GetMirrorCount(); ++i) {
    const ParameterMap::Mirror mirror = parameterMap_.GetMirror(i);
    if (mirror.source != mapIndex) continue;
    const ParameterMap::Target target = parameterMap_.Lookup(mirror.target);
    if (target.owner == nullptr) return;
    if (audioSide && MustLeaveAudioSide(*this, target.owner, set, target.number)) {
      PostFileParameterChange(mirror.target, set, value);
      continue;
    }
    // Applying the source again later is harmless, so a busy target takes
    // the whole change to the next block.
    const float mirrored =
        MirroredValue(owner->GetParameter(set, number), target.owner->GetParameter(set, target.number), value);
    if (!SetValueLocked(mirror.target, target.owner, set, target.number, mirrored, false)) {
      deferred_.AddValue(mapIndex, set, value, -1);
      return;
    }
    RunChangeCallback(mirror.target, target.owner, target.number);
  }
}

void Synth::PropagateMirrors(int32_t hostIndex, float value) {
  SynthThreadState& state = AcquireThreadState(this);
  // The nested changes below run here again: the guard keeps a pair that
  // is registered both ways from bouncing back.
  if (state.mirrorGuard) {
    ReleaseThreadState(state);
    return;
  }
  state.mirrorGuard = true;
  for (int32_t i = 0; i < parameterMap_.GetMirrorCount(); ++i) {
    const ParameterMap::Mirror mirror = parameterMap_.GetMirror(i);
    if (hostIndex >= 0 && mirror.source != hostIndex) continue;
    const float sourceValue = hostIndex >= 0 ? value : GetParameterValue(mirror.source);
    SetParameterValue(mirror.target, MirroredValue(parameterMap_.GetParameterObject(mirror.source),
                                                   parameterMap_.GetParameterObject(mirror.target), sourceValue));
  }
  state.mirrorGuard = false;
  ReleaseThreadState(state);
}

float Synth::GetParameterValue(int32_t mapIndex) {
  if (!opened_.load()) return 0.0f;
  HostCallScope call(*this);
  return parameterMap_.GetParameterNormalised(mapIndex);
}

void Synth::RetryDeferredChanges() {
  deferred_.RetryAll([this](const DeferredChanges::Change& change) {
    if (change.direction != 0) {
      if (!controllers_.StepAssignedParameter(change.slot, change.mapIndex, change.set, change.direction, change.value)) {
        deferred_.AddStep(change.slot, change.mapIndex, change.set, change.direction, change.value);
      }
      return;
    }
    // As it was made: a host's change with its host index, a controller's
    // through the controller path.
    if (change.hostIndex >= 0) {
      SetParameterValue(change.hostIndex, change.value);
      return;
    }
    const ParameterMap::Target target = parameterMap_.Lookup(change.mapIndex);
    if (target.owner != nullptr) {
      SetParameterWithMirrors(change.mapIndex, target.owner, change.set, target.number, change.value);
    }
  });
}

// --- Module copies -------------------------------------------------------------

int32_t Synth::FindModuleRow(const Part_c* module) const {
  if (module == nullptr) return -1;
  const int32_t rows = moduleTable_.GetRowCount();
  for (int32_t row = 0; row < rows; ++row) {
    if (moduleTable_.GetModule(row, 0) == module) return row;
  }
  for (int32_t row = 0; row < rows; ++row) {
    if (moduleTable_.RowHasModule(row, module)) return row;
  }
  return -1;
}

Part_c* Synth::NextModuleOfRow(int32_t row, int32_t* cursor, int32_t set) const {
  if (cursor == nullptr) return nullptr;
  const int32_t count = moduleTable_.GetColumnCount(row);
  while (*cursor >= 0 && *cursor < count) {
    Part_c* module = moduleTable_.GetModule(row, *cursor);
    if (module == nullptr) return nullptr;
    ++*cursor;
    if (module->GetCurrentSet() == set) return module;
  }
  return nullptr;
}

int32_t Synth::GetStorageKind(const ParaSet_c* set) const {
  const int32_t kind = set != nullptr ? moduleTable_.GetStorageKind(set) : -1;
  return kind < 0 ? kStorePerProgram : kind;
}

void Synth::ApplyToModuleCopies(int32_t flag, int32_t set, Part_c* part, int32_t index) {
  const int32_t row = FindModuleRow(part);
  if (row < 0) return;
  int32_t cursor = 0;
  while (Part_c* module = NextModuleOfRow(row, &cursor, set)) module->Recalculate(flag, set, index);
}

void Synth::ApplyToMappedModuleCopies(int32_t flag, int32_t set, int32_t mapIndex, int32_t number) {
  const EPAS_c* entry = parameterMap_.GetEntry(mapIndex);
  if (entry == nullptr || entry->GetIndex() != mapIndex || entry->GetOwner() == nullptr) return;
  if (set < 0 || set >= config_.instruments) return;
  const int32_t row = FindModuleRow(entry->GetOwner());
  if (row < 0) return;
  int32_t cursor = 0;
  while (Part_c* module = NextModuleOfRow(row, &cursor, set)) module->Recalculate(flag, set, number);
}
