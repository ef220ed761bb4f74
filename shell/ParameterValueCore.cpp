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
#include "shell/ParameterValueCore.h"

#include <algorithm>
#include <cstdio>

#include "framework/Part.h"
#include "framework/ShellLink.h"
#include "platform/os/AudioThreadMark.h"
#include "platform/os/Lock.h"
#include "shell/CommandPost.h"
#include "shell/ControllerRouting.h"
#include "shell/DeferredChanges.h"
#include "shell/LifeCycleState.h"
#include "shell/EditorNotices.h"
#include "shell/HostIdentity.h"
#include "shell/MirrorValue.h"
#include "shell/ModuleTable.h"
#include "shell/ParameterMap.h"
#include "shell/QueueCommand.h"
#include "shell/SignalGraph.h"
#include "shell/SynthConfig.h"
#include "shell/SynthScopes.h"
#include "shell/SynthThreadState.h"

ParameterValueCore::ParameterValueCore(ParameterMap& map, DeferredChanges& deferred, const SynthConfig& config,
                                       LifeCycleState& life, const void* threadOwner, ShellLink_c& copies,
                                       const SignalGraph& graph, const Outlets& outlets, ParameterValueHooks_i& hooks)
    : map_(map),
      deferred_(deferred),
      config_(config),
      life_(life),
      threadOwner_(threadOwner),
      copies_(copies),
      graph_(graph),
      outlets_(outlets),
      hooks_(hooks) {}

// Runs work as one value change of a set on this thread: the outermost
// change holds the set's parameter lock (lock; null when the set has no
// instrument or effect part), on the audio side only tried; nested changes
// run under it. A set that needs no lock (storage kind 2) passes none.
template <typename Work>
ParameterValueCore::ChangeRun ParameterValueCore::RunAsChange(bool needsLock, Lock_c* lock, Work&& work) {
  SynthThreadState& state = AcquireThreadState(threadOwner_);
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

bool ParameterValueCore::OnAudioSide() const {
  return OnAudioSideOf(threadOwner_);
}

// Whether a change must not be made on the audio side: it works on files,
// or it stores a text (whose memory the change replaces).
bool ParameterValueCore::MustLeaveAudioSide(Part_c* owner, int32_t set, int32_t number) {
  if (hooks_.IsFileParameter(owner, number)) return true;
  const Parameter_c* parameter = owner->GetParameter(set, number);
  return parameter != nullptr && parameter->GetType() == ParamType::Text;
}

void ParameterValueCore::SetParameterValue(int32_t hostIndex, float value) {
  if (!life_.IsOpened() || hostIndex < 0) return;
  const int32_t instrument = std::clamp(hostIndex / config_.stride, 0, std::max(config_.instruments - 1, 0));
  const int32_t m = hostIndex % config_.stride;
  if (m >= map_.GetTotal() || m == map_.GetMarkerIndex()) return;
  const EPAS_c* entry = map_.GetEntry(m);
  if (entry == nullptr || entry->IsDisabled()) return;
  const ParameterMap::Target target = map_.Lookup(m);
  if (target.owner == nullptr || target.number < 0) return;
  HostCallScope call(life_, threadOwner_);
  const int32_t set = entry->GetInstrument() == -1 ? instrument : target.instrument;
  if (OnAudioSide()) {
    if (MustLeaveAudioSide(target.owner, set, target.number)) {
      outlets_.post.PostHostParameterChange(hostIndex, value);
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
  PostValueFeedback(set, m);
  PropagateMirrors(hostIndex, value);
}

bool ParameterValueCore::SetValueLocked(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value,
                                        bool notice) {
  if (owner == nullptr || !life_.IsOpened()) return true;
  const int32_t kind = graph_.GetStorageKind(owner->GetParaSet());
  const ChangeRun run = RunAsChange(kind != kStoreSingle, hooks_.ParameterLockOf(kind, set), [&] {
    const uint32_t handOffs = copies_.HandOffs();
    owner->SetNormalised(set, number, value);
    ApplyToMappedModuleCopies(kRecalcParameter, set, mapIndex, number, handOffs);
    React(kind, set, owner, number);
  });
  if (run == ChangeRun::kBusy) return false;
  if (run == ChangeRun::kRan) outlets_.notices.UpdateEditorParameter(mapIndex, notice);
  return true;
}

bool ParameterValueCore::SetParameterFromText(int32_t mapIndex, const char* text) {
  const ParameterMap::Target target = map_.Lookup(mapIndex);
  if (text == nullptr || target.owner == nullptr) return false;
  const int32_t set = target.instrument;
  const int32_t kind = graph_.GetStorageKind(target.owner->GetParaSet());
  SynthThreadState& state = AcquireThreadState(threadOwner_);
  Lock_c* lock = state.valueDepth == 0 && kind != kStoreSingle ? hooks_.ParameterLockOf(kind, set) : nullptr;
  if (lock != nullptr) lock->Enter();
  ++state.valueDepth;
  const uint32_t handOffs = copies_.HandOffs();
  target.owner->SetText(set, target.number, text);
  ApplyToMappedModuleCopies(kRecalcParameter, set, mapIndex, target.number, handOffs);
  React(kind, set, target.owner, target.number);
  --state.valueDepth;
  if (lock != nullptr) lock->Leave();
  ReleaseThreadState(state);
  outlets_.notices.UpdateEditorParameter(mapIndex, true);
  return true;
}

void ParameterValueCore::GetParameterDisplayText(int32_t hostIndex, char* text, int32_t length) {
  ReadText(hostIndex, text, length, true);
}

void ParameterValueCore::GetParameterText(int32_t hostIndex, char* text, int32_t length) {
  ReadText(hostIndex, text, length, false);
}

void ParameterValueCore::ReadText(int32_t hostIndex, char* text, int32_t length, bool display) {
  if (text == nullptr || length <= 0) return;
  const int32_t m = hostIndex % config_.stride;
  const EPAS_c* entry = map_.GetEntry(m);
  const ParameterMap::Target target = map_.Lookup(m);
  if (entry == nullptr || target.owner == nullptr) {
    std::snprintf(text, static_cast<size_t>(length), "%s", "-");
    return;
  }
  const int32_t instrument = std::clamp(hostIndex / config_.stride, 0, std::max(config_.instruments - 1, 0));
  const int32_t set = entry->GetInstrument() == -1 ? instrument : target.instrument;
  text[0] = 0;
  // The caller's room: the host's 24 bytes (getParameterDisplay), or the
  // editor's, whose step patterns and paths are longer.
  const int32_t kind = graph_.GetStorageKind(target.owner->GetParaSet());
  Lock_c* lock = kind != kStoreSingle ? hooks_.ParameterLockOf(kind, set) : nullptr;
  if (lock != nullptr) {
    if (platform::IsAudioThread()) {
      if (!lock->TryEnter()) return;
    } else {
      lock->Enter();
    }
  }
  if (display) {
    target.owner->GetDisplay(set, target.number, text, std::min(length, HostIdentity::kTextSize));
  } else {
    target.owner->GetText(set, target.number, text, length);
  }
  if (lock != nullptr) lock->Leave();
}

Lock_c* ParameterValueCore::ParameterLockOfOwner(const Part_c* owner, int32_t set) {
  const int32_t kind = graph_.GetStorageKind(owner->GetParaSet());
  return kind != kStoreSingle ? hooks_.ParameterLockOf(kind, set) : nullptr;
}

void ParameterValueCore::React(int32_t kind, int32_t set, Part_c* owner, int32_t number) {
  if (kind == kStorePerEffectProgram) {
    hooks_.OnEffectParameterChanged(set, owner, number);
  } else {
    hooks_.OnParameterChanged(set, owner, number);
  }
}

void ParameterValueCore::RunReaction(int32_t set, Part_c* part, int32_t number) {
  const int32_t kind = part != nullptr ? graph_.GetStorageKind(part->GetParaSet()) : kStorePerProgram;
  RunAsChange(kind != kStoreSingle, hooks_.ParameterLockOf(kind, set),
              [&] { React(kind, set, part, number); });
}

bool ParameterValueCore::RunAsInstrumentChange(int32_t instrument, void (*work)(void*), void* context) {
  return RunAsChange(true, hooks_.ParameterLockOf(kStorePerProgram, instrument), [&] { work(context); }) == ChangeRun::kRan;
}

void ParameterValueCore::PostValueFeedback(int32_t set, int32_t mapIndex) {
  // Feedback only while it is sent at all, and one record per parameter: a
  // burst of automation must not crowd other records out of the queue.
  if (outlets_.controllers.FeedbackMode() > 0) {
    outlets_.post.PostAudioCommand(AudioQueueCommand::kControllerFeedback, static_cast<int16_t>(set),
                                   static_cast<int16_t>(mapIndex), nullptr, nullptr, CmdBuffer_c::kNoDuplicates);
  }
}

void ParameterValueCore::RunChangeCallback(int32_t mapIndex, Part_c* owner, int32_t number) {
  const EPAS_c* entry = map_.GetEntry(mapIndex);
  if (entry != nullptr && entry->GetCallback()) entry->GetCallback()(mapIndex, owner, number);
}

void ParameterValueCore::SetParameterWithMirrors(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number,
                                                 float value) {
  const bool audioSide = OnAudioSide();
  if (audioSide) {
    if (MustLeaveAudioSide(owner, set, number)) {
      outlets_.post.PostFileParameterChange(mapIndex, set, value);
      return;
    }
    if (deferred_.Join(mapIndex, set, value, -1)) return;
  }
  if (!SetValueLocked(mapIndex, owner, set, number, value, false)) {
    deferred_.AddValue(mapIndex, set, value, -1);
    return;
  }
  RunChangeCallback(mapIndex, owner, number);
  for (int32_t i = 0; i < map_.GetMirrorCount(); ++i) {
    const ParameterMap::Mirror mirror = map_.GetMirror(i);
    if (mirror.source != mapIndex) continue;
    const ParameterMap::Target target = map_.Lookup(mirror.target);
    if (target.owner == nullptr) return;
    if (audioSide && MustLeaveAudioSide(target.owner, set, target.number)) {
      outlets_.post.PostFileParameterChange(mirror.target, set, value);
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

void ParameterValueCore::PropagateMirrors(int32_t hostIndex, float value) {
  SynthThreadState& state = AcquireThreadState(threadOwner_);
  // The nested changes below run here again: the guard keeps a pair that
  // is registered both ways from bouncing back.
  if (state.mirrorGuard) {
    ReleaseThreadState(state);
    return;
  }
  state.mirrorGuard = true;
  const auto mirror = [&](int32_t i) {
    const ParameterMap::Mirror pair = map_.GetMirror(i);
    const float sourceValue = hostIndex >= 0 ? value : GetParameterValue(pair.source);
    SetParameterValue(pair.target, MirroredValue(map_.GetParameterObject(pair.source),
                                                 map_.GetParameterObject(pair.target), sourceValue));
  };
  // A write within the map walks only the pairs it is the source of.
  if (hostIndex >= 0 && hostIndex < map_.GetTotal() && map_.IsAllocated()) {
    for (int32_t i = map_.FirstMirrorOf(hostIndex); i >= 0; i = map_.NextMirrorOf(i)) mirror(i);
  } else {
    for (int32_t i = 0; i < map_.GetMirrorCount(); ++i) {
      if (hostIndex < 0 || map_.GetMirror(i).source == hostIndex) mirror(i);
    }
  }
  state.mirrorGuard = false;
  ReleaseThreadState(state);
}

float ParameterValueCore::GetParameterValue(int32_t mapIndex) {
  if (!life_.IsOpened()) return 0.0f;
  HostCallScope call(life_, threadOwner_);
  return map_.GetParameterNormalised(mapIndex);
}

void ParameterValueCore::ApplyToMappedModuleCopies(int32_t flag, int32_t set, int32_t mapIndex, int32_t number,
                                                   uint32_t since) {
  const EPAS_c* entry = map_.GetEntry(mapIndex);
  if (entry == nullptr || entry->GetIndex() != mapIndex || entry->GetOwner() == nullptr) return;
  if (set < 0 || set >= config_.instruments) return;
  if (copies_.HandedOver(since, flag, set, entry->GetOwner(), number)) return;
  copies_.ApplyToModuleCopies(flag, set, entry->GetOwner(), number);
}

void ParameterValueCore::VoidWaitingChanges() {
  deferred_.VoidWaiting();
}

void ParameterValueCore::RetryWaitingChanges() {
  deferred_.RetryAll([this](const DeferredChanges::Change& change) {
    if (change.direction != 0) {
      if (!outlets_.controllers.StepAssignedParameter(change.slot, change.mapIndex, change.set, change.direction,
                                                      change.value)) {
        deferred_.AddStep(change.slot, change.mapIndex, change.set, change.direction, change.value);
      }
      return;
    }
    if (change.hostIndex >= 0) {
      SetParameterValue(change.hostIndex, change.value);
      return;
    }
    SetMappedValue(change.set, change.mapIndex, change.value);
  });
}

void ParameterValueCore::SetMappedValue(int32_t set, int32_t mapIndex, float value) {
  const ParameterMap::Target target = map_.Lookup(mapIndex);
  if (target.owner != nullptr) SetParameterWithMirrors(mapIndex, target.owner, set, target.number, value);
}
