// CommandPost: how the Synth's work is written into its two command queues
// (CommandQueues) and the rules of posting: controller feedback means
// nothing before the first block has run; a note is held to MIDI's ranges
// and, without "Pad Velocity", plays at full velocity; a value moved on the
// audio side reaches the idle side bit for bit and in order; an error box
// owns a copy of its text. Instruments post their idle work (a program or
// bank MIDI asked for) through IdleRequests_i.
//
// Threads: any thread posts. Whether the caller does the owner's audio work
// is read from its own thread state (SynthThreadState), and such a post goes
// through the queue's block lane: no lock and no allocation on the audio
// side. Lifetime: a part of its Synth (SynthParts); it holds references to the queues,
// the system settings and the life-cycle state (it asks whether a block has
// run), all older than it.
#pragma once

#include <cstdint>

#include "framework/Note.h"
#include "shell/CommandQueues.h"
#include "shell/InstrumentShell.h"
#include "shell/LifeCycleState.h"

class SysGlo_c;

class CommandPost final : public IdleRequests_i {
 public:
  // owner: the Synth whose thread state tells the audio side apart; stride:
  // host indices per instrument.
  CommandPost(CommandQueues& queues, SysGlo_c& sysGlo, const LifeCycleState& life, int32_t stride, const void* owner)
      : queues_(queues), sysGlo_(sysGlo), life_(life), stride_(stride), owner_(owner) {}
  CommandPost(const CommandPost&) = delete;
  CommandPost& operator=(const CommandPost&) = delete;

  // Builds a record (c = 0, no MIDI) and pushes it. Returns whether queued.
  bool PostCommand(bool toAudioQueue, char code, int16_t a, int16_t b, void* p1, void* p2, int mode);
  bool PostIdleCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) override {
    return PostCommand(false, code, a, b, p1, p2, mode);
  }
  bool PostAudioCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) {
    return PostCommand(true, code, a, b, p1, p2, mode);
  }
  // A note-on (0x90) or note-off (0x80) for the audio side ('Q'); key,
  // velocity and channel are clamped and written back.
  bool PostNote(int16_t instrument, NoteC_c& note, bool noteOn);
  // The text is copied; shown by the next idle drain.
  bool PostErrorBox(const char* caption, const char* text);
  // A file parameter's change made on the audio side ('V'): set, map index
  // and the value's bits.
  bool PostFileParameterChange(int32_t mapIndex, int32_t set, float value);
  // A host's change ('U'), made on the idle side as the host made it.
  bool PostHostParameterChange(int32_t hostIndex, float value);

  // The queues the records go to (queue A and the idle queue).
  CommandQueues& Queues() { return queues_; }

 private:
  bool Push(bool toAudioQueue, const HoldData_c& record, int mode);

  CommandQueues& queues_;
  SysGlo_c& sysGlo_;
  const LifeCycleState& life_;
  const int32_t stride_;
  const void* const owner_;
};
