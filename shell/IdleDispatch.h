// IdleDispatch: what each record of the Synth's two command queues does.
// Queue A's records: a note, a release or controller feedback goes to the
// product's voice side, 'R' applies an instrument's conditional routes
// between blocks, and any other record was work for the idle side posted on
// the audio side, passed on to the idle queue. The idle queue's records:
// program, bank and preset records go to the product's program side; values
// and reactions met on the audio side go back into the value core; display
// and output-count notices; an error box is shown and its text freed; every
// other code is an editor command. The work belongs to the owner
// (IdleDispatchHooks_i); this class keeps the table and what needs no owner.
//
// Threads: RunAudioRecord runs on the audio thread inside the block (it
// posts through CommandPost's block lane: no lock, no allocation);
// RunIdleRecord on the idle side, one drain at a time under the Synth lock.
// Lifetime: a part of its Synth (SynthParts), holding references to parts older than it.
#pragma once

#include <cstdint>

#include "framework/HoldData.h"

class AudioPatchBay_c;
class CommandPost;
class Part_c;

// The owner's work behind the records.
class IdleDispatchHooks_i {
 public:
  virtual ~IdleDispatchHooks_i() = default;
  // Queue A: a note, a release or controller feedback ('Q', 'S', 'Y'); the
  // product's voice side (kept as a hook on Synth).
  virtual void HandleAudioRecord(const HoldData_c& record) = 0;
  // A program, bank, preset or MIDI program record ('E' .. 'N'); the
  // product's program side (kept as a hook on Synth).
  virtual void HandleProgramRecord(const HoldData_c& record) = 0;
  virtual void EditInstrumentRecord(int32_t instrument) = 0;
  // A file parameter moved on the audio side, applied as the controller path does.
  virtual void FileValueRecord(int32_t set, int32_t mapIndex, float value) = 0;
  // A host's change, made as the host made it.
  virtual void HostValueRecord(int32_t hostIndex, float value) = 0;
  // A reaction met on the audio side; locked: run as a change under the set's lock.
  virtual void ReactionRecord(int32_t set, Part_c* part, int32_t number, bool locked) = 0;
  virtual void DisplayUpdateRecord() = 0;
  virtual void OutputCountRecord() = 0;
  // Any other idle code.
  virtual void EditorCommandRecord(const HoldData_c& record) = 0;
};

class IdleDispatch {
 public:
  // instruments: how many route sets 'R' may name; stride: host indices per instrument.
  IdleDispatch(IdleDispatchHooks_i& hooks, CommandPost& post, AudioPatchBay_c& patchBay, int32_t instruments,
               int32_t stride)
      : hooks_(hooks), post_(post), patchBay_(patchBay), instruments_(instruments), stride_(stride) {}
  IdleDispatch(const IdleDispatch&) = delete;
  IdleDispatch& operator=(const IdleDispatch&) = delete;

  void RunAudioRecord(const HoldData_c& record);
  // A record whose text was shown gives it back and no longer points at it.
  void RunIdleRecord(HoldData_c& record);

 private:
  IdleDispatchHooks_i& hooks_;
  CommandPost& post_;
  AudioPatchBay_c& patchBay_;
  const int32_t instruments_;
  const int32_t stride_;
};
