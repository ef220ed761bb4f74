// CommandQueues: the two command queues of one Synth and how a record gets
// into them. Queue A is drained by the block core on the audio thread, the
// idle queue by the idle side under the Synth lock; each drain takes only
// the records present when it starts. A record posted from the audio side
// (the block, or a host call on its audio thread) goes through each queue's
// block lane, so the audio thread never waits for the producer lock; the
// host calls its audio thread makes never overlap its blocks, so the lane
// keeps its one producer. Records that own a text give it back through the
// queues' release hook when they are dropped or cancelled.
#pragma once

#include <cstdint>

#include "framework/CmdBuffer.h"
#include "framework/HoldData.h"
#include "framework/Note.h"

class CommandQueues {
 public:
  // The lane of each queue that the audio side posts through.
  static constexpr int kBlockLane = 0;

  CommandQueues();
  CommandQueues(const CommandQueues&) = delete;
  CommandQueues& operator=(const CommandQueues&) = delete;

  CmdBuffer_c& Audio() { return audio_; }
  CmdBuffer_c& Idle() { return idle_; }
  // Whether queued; fromAudioSide: through the block lane.
  bool Push(bool toAudio, const HoldData_c& record, int mode, bool fromAudioSide);

  // A command record (no MIDI bytes).
  static HoldData_c Command(char code, int16_t a, int16_t b, void* p1, void* p2);
  // A note-on (0x90) or note-off (0x80) on the note's channel for the
  // instrument, with the note's key and velocity (already held to 0..127).
  static HoldData_c Note(char code, int16_t instrument, const NoteC_c& note, bool on);
  // A record carrying a value in its MIDI bytes, bit for bit.
  static HoldData_c Value(char code, int16_t a, int16_t b, float value);
  static float ValueOf(const HoldData_c& record);

 private:
  CmdBuffer_c audio_;
  CmdBuffer_c idle_;
};
