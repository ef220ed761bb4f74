// ParameterValueCore: the one core through which every parameter value
// changes. A host or editor change (SetParameterValue) and a controller
// change (SetParameterWithMirrors) both end in SetValueLocked, which writes
// the owner's set under the instrument's parameter lock, recalculates the
// module's copies in its row, runs the side effects and tells the editor;
// the mirror pairs of the map then drag their targets along.
//
// What only the Synth and its product know (the parameter locks, file
// parameters and reactions) it asks of ParameterValueHooks_i, which the
// Synth implements.
// The map, the waiting changes, the life-cycle state (the open flag, the
// host-call count), the command poster (changes carried to the idle side,
// controller feedback), the controller routing (whether feedback is sent)
// and the editor notices are the Synth's, passed by reference; the core
// keeps no state of its own. Others reach it through what they use of it:
// the block core retries waiting changes (WaitingChanges_i), the idle
// dispatch makes values and reactions met on the audio side
// (IdleValues_i), the controller routing reads and moves values
// (ControllerValues_i).
//
// Threads: any. The parameter lock is taken by the outermost change on each
// thread (nesting counted per thread in SynthThreadState, keyed by the
// owner); on the audio side it is only tried, and a change that finds it
// busy waits in DeferredChanges for the next block. Changes that load, save
// or store a text never run on the audio side: they go to the idle side.
// Lifetime: a part of the Synth (SynthParts), constructed with it.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/ControllerRouting.h"
#include "shell/DeferredChanges.h"
#include "shell/IdleDispatch.h"

class CommandPost;
class EditorNotices;
class LifeCycleState;
class Lock_c;
class ParaSet_c;
class ParameterMap;
class Part_c;
class ShellLink_c;
class SignalGraph;
struct SynthConfig;

class ParameterValueHooks_i {
 public:
  // A parameter that works on files (loads, saves): never changed on the audio side.
  virtual bool IsFileParameter(const Part_c* part, int32_t number) = 0;
  // The lock that guards set s of a storage kind; null when it does not exist.
  virtual Lock_c* ParameterLockOf(int32_t kind, int32_t set) const = 0;
  // The shell's and the product's reactions to a changed value: of an
  // effect part's program, or of any other set.
  virtual void OnEffectParameterChanged(int32_t effectPart, Part_c* part, int32_t number) = 0;
  virtual void OnParameterChanged(int32_t set, Part_c* part, int32_t number) = 0;

 protected:
  ~ParameterValueHooks_i() = default;
};

class ParameterValueCore final : public WaitingChanges_i, public IdleValues_i, public ControllerValues_i {
 public:
  // What a change tells others: changes carried to the idle side and
  // controller feedback (post), whether feedback is sent and a waiting
  // step's second try (controllers), the editor (notices).
  struct Outlets {
    CommandPost& post;
    ControllerRouting& controllers;
    const EditorNotices& notices;
  };
  // life: the owner's open flag and its count of host calls in progress;
  // threadOwner: the key of the owner's per-thread state; copies:
  // recalculates a module's copies in its row; graph: the storage kind of a
  // module's sets (which lock guards them).
  ParameterValueCore(ParameterMap& map, DeferredChanges& deferred, const SynthConfig& config, LifeCycleState& life,
                     const void* threadOwner, ShellLink_c& copies, const SignalGraph& graph, const Outlets& outlets,
                     ParameterValueHooks_i& hooks);
  ParameterValueCore(const ParameterValueCore&) = delete;
  ParameterValueCore& operator=(const ParameterValueCore&) = delete;

  // Host index h (instrument x stride + map index), normalised value: the
  // core of every host and editor change (marker, disabled and unmapped
  // entries ignored).
  void SetParameterValue(int32_t hostIndex, float value) override;
  // One value into one module set under the instrument's parameter lock (the
  // outermost change on a thread takes it), the module's copies, the side
  // effects and the editor notice. On the audio side the lock is only
  // tried: false when it was busy and nothing changed.
  bool SetValueLocked(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value, bool notice);
  // The controller path: the value, the entry's callback, then every mirror
  // target of the entry with the same set. On the audio side a change that
  // meets a busy lock waits for the next block.
  void SetParameterWithMirrors(int32_t mapIndex, Part_c* owner, int32_t set, int32_t number, float value) override;
  // The same for map index m's own owner and number (nothing for an index without an owner).
  void SetMappedValue(int32_t set, int32_t mapIndex, float value) override;
  // hostIndex >= 0: the targets of its mirror pairs take value; negative:
  // every pair's target takes its source's value. Never re-entered on a thread.
  void PropagateMirrors(int32_t hostIndex, float value);
  // since: the copies' HandOffs before the change; a change its module
  // handed to its copies itself (ShellLink_c::HandedOver) is not run again.
  void ApplyToMappedModuleCopies(int32_t flag, int32_t set, int32_t mapIndex, int32_t number, uint32_t since);
  // A text (a step pattern, a path) into map index m's set as a change of
  // that set: the outermost change on this thread takes the parameter lock
  // and waits for it, since a text is written in pieces and no reader may see
  // half of it; then the copies, the reactions and the notice. Nothing
  // waits for a later block and no automation or feedback follows. False
  // when the index has no owner and nothing changed.
  bool SetParameterFromText(int32_t mapIndex, const char* text);
  // The display text of host index h's value, in the set setParameter
  // writes (the instrument of h for an edit-instrument entry), at most
  // length - 1 characters; "-" for an index without an owner. Read under the
  // set's parameter lock; on the audio thread the lock is only tried, and a
  // busy one leaves the text empty.
  void GetParameterDisplayText(int32_t hostIndex, char* text, int32_t length);
  // The same value's stored text (a path whole where the display shows only
  // its file name).
  void GetParameterText(int32_t hostIndex, char* text, int32_t length);
  // 0 before open or for an index outside the map; counts as a host call.
  float GetParameterValue(int32_t mapIndex) override;
  // Runs the reactions to a change of set s again, as a change of that set
  // (under its parameter lock).
  void RunReaction(int32_t set, Part_c* part, int32_t number) override;
  // Runs work(context) as a change of instrument `instrument`'s values made
  // on this thread: under its parameter lock (only tried on the audio side),
  // which the changes nested in it take no further, and with file work left
  // to the idle side. False when there is no such instrument or its lock was
  // busy on the audio side; work did not run then.
  bool RunAsInstrumentChange(int32_t instrument, void (*work)(void*), void* context);
  // A load begins: audio-side changes still waiting for a busy lock are
  // older than it and void.
  void VoidWaitingChanges();
  // Audio side, at a block's start: each waiting change is made again as it
  // was made (a host's with its host index, a controller's through the
  // controller path, a step as a step); one that finds its lock still busy
  // waits again.
  void RetryWaitingChanges() override;

 private:
  void ReadText(int32_t hostIndex, char* text, int32_t length, bool display);
  enum class ChangeRun { kRan, kBusy, kNoSet };

  template <typename Work>
  ChangeRun RunAsChange(bool needsLock, Lock_c* lock, Work&& work);
  bool OnAudioSide() const;
  bool MustLeaveAudioSide(Part_c* owner, int32_t set, int32_t number);
  // Controller feedback of map index m in set s, while feedback is sent.
  void PostValueFeedback(int32_t set, int32_t mapIndex);
  // The parameter lock that guards the owner's set (none for a module row of
  // single storage, changed without a lock).
  Lock_c* ParameterLockOfOwner(const Part_c* owner, int32_t set) override;
  // The reactions to a change of a set of this storage kind.
  void React(int32_t kind, int32_t set, Part_c* owner, int32_t number);
  // Runs the entry's change callback for map index m.
  void RunChangeCallback(int32_t mapIndex, Part_c* owner, int32_t number);

  ParameterMap& map_;
  DeferredChanges& deferred_;
  const SynthConfig& config_;
  LifeCycleState& life_;
  const void* const threadOwner_;
  ShellLink_c& copies_;
  const SignalGraph& graph_;
  const Outlets outlets_;
  ParameterValueHooks_i& hooks_;
};
