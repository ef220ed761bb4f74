// IdleDispatch: what each record of the Synth's two command queues does.
// Queue A's records: a note, a release or controller feedback goes to the
// product's voice side, 'R' applies an instrument's conditional routes
// between blocks, and any other record was work for the idle side posted on
// the audio side, passed on to the idle queue. The idle queue's records:
// program, bank and preset records go to the product's program side; values
// and reactions met on the audio side go back into the value core; display
// and output-count notices; an error box is shown and its text freed; every
// other code is an editor command. The work belongs to the Synth and its
// product (IdleDispatchHooks_i), the value core (IdleValues_i) and the side
// effects (EditInstrumentSwitch_i), which implement these; this class keeps
// the table and what needs none of them.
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

// The Synth's and its product's work behind the records.
class IdleDispatchHooks_i {
 public:
  // Queue A: a note, a release or controller feedback ('Q', 'S', 'Y'); the
  // product's voice side.
  virtual void HandleAudioRecord(const HoldData_c& record) = 0;
  // A program, bank, preset or MIDI program record ('E' .. 'N'); the
  // product's program side.
  virtual void HandleProgramRecord(const HoldData_c& record) = 0;
  // A reaction met on the audio side, run again here (number -1: all).
  virtual void OnParameterChanged(int32_t set, Part_c* part, int32_t number) = 0;
  virtual void RequestDisplayUpdate() = 0;
  // The host learns the output and input counts.
  virtual void PublishOutputCount() = 0;
  // Any other idle code.
  virtual bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) = 0;

 protected:
  ~IdleDispatchHooks_i() = default;
};

// The value core's part: values and reactions met on the audio side.
class IdleValues_i {
 public:
  // A file parameter moved: map index m's value in set s, as the controller path makes it.
  virtual void SetMappedValue(int32_t set, int32_t mapIndex, float value) = 0;
  // A host's change, made as the host made it.
  virtual void SetParameterValue(int32_t hostIndex, float value) = 0;
  // A reaction that allocates or frees: run as a change of the set, under its lock.
  virtual void RunReaction(int32_t set, Part_c* part, int32_t number) = 0;

 protected:
  ~IdleValues_i() = default;
};

// The side effects' part: the edit instrument switch that waited.
class EditInstrumentSwitch_i {
 public:
  virtual void SelectEditInstrument(int32_t instrument) = 0;

 protected:
  ~EditInstrumentSwitch_i() = default;
};

class IdleDispatch {
 public:
  // instruments: how many route sets 'R' may name; stride: host indices per instrument.
  IdleDispatch(IdleDispatchHooks_i& hooks, IdleValues_i& values, EditInstrumentSwitch_i& edit, CommandPost& post,
               AudioPatchBay_c& patchBay, int32_t instruments, int32_t stride)
      : hooks_(hooks),
        values_(values),
        edit_(edit),
        post_(post),
        patchBay_(patchBay),
        instruments_(instruments),
        stride_(stride) {}
  IdleDispatch(const IdleDispatch&) = delete;
  IdleDispatch& operator=(const IdleDispatch&) = delete;

  void RunAudioRecord(const HoldData_c& record);
  // A record whose text was shown gives it back and no longer points at it.
  void RunIdleRecord(HoldData_c& record);

 private:
  IdleDispatchHooks_i& hooks_;
  IdleValues_i& values_;
  EditInstrumentSwitch_i& edit_;
  CommandPost& post_;
  AudioPatchBay_c& patchBay_;
  const int32_t instruments_;
  const int32_t stride_;
};
