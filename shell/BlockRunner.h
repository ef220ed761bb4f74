#pragma once
// BlockRunner: the audio block core of one Synth, from the host's call to
// the pieces the product renders.
//
// processReplacing / process record the thread as the instance's audio
// thread (AudioThreadRecord), mark it as doing the Synth's audio work
// (AudioSideScope) for the whole call, the output probe included, and pass
// the audio gate (AudioGate). A block the host sends longer than the bus size
// it announced is rendered in pieces of at most that size. processEvents only
// hands the host's MIDI events to the pending list, without a lock; the block
// that follows knows its length, so every frame offset is clamped into it and
// each piece hands the instruments its events (MidiRouter) at frames
// relative to that piece.
//
// The first block runs the output probe through the ports (AudioPorts). Each
// block first has the value changes that waited for a busy lock tried again
// (WaitingChanges_i, the value core); each piece is the Synth's block
// (BlockRunnerHooks_i, which the Synth implements and a product overrides),
// drawing its random numbers from the instance's own lane.
//
// Threads: the audio thread runs the block; processEvents may come from any
// thread (the pending list's ring has many producers). Nothing here allocates
// or blocks, and denormals are flushed for the block. Lifetime: a member of
// the Synth, constructed with it.

#include <cstdint>

#include "platform/os/RandomLane.h"
#include "shell/PendingMidiList.h"

class AudioGate;
class AudioPorts;
class AudioThreadRecord;
class MidiRouter;
class WaitingChanges_i;
struct VstEvents;

class BlockRunnerHooks_i {
 public:
  // Renders one piece of at most the bus size.
  virtual void ProcessBlock(int32_t frames) = 0;

 protected:
  ~BlockRunnerHooks_i() = default;
};

class BlockRunner {
 public:
  // Host events kept from processEvents to the next block: room for several
  // instruments' full event lists (384 each).
  static constexpr int32_t kPendingMidiCapacity = 1536;

  // owner: the key of the Synth's per-thread state; lane: the random
  // numbers the pieces draw.
  BlockRunner(AudioGate& gate, AudioPorts& ports, MidiRouter& midi, AudioThreadRecord& audioThread, const void* owner,
              platform::RandomLane& lane, WaitingChanges_i& waiting, BlockRunnerHooks_i& hooks);
  BlockRunner(const BlockRunner&) = delete;
  BlockRunner& operator=(const BlockRunner&) = delete;

  // processReplacing: the outputs are cleared first. process: adds into
  // whatever the host's buffers hold.
  void Replacing(float** inputs, float** outputs, int32_t frames);
  void Accumulating(float** inputs, float** outputs, int32_t frames);
  // processEvents: behind the gate and the MIDI-input switch, into the
  // pending list (TakeEvents); the host's answer (1).
  int32_t Intake(VstEvents* events);
  // The intake proper: the list's MIDI events into the pending list (others
  // and holes skipped; a full list drops the rest).
  void TakeEvents(const VstEvents* events);
  // Hands the pending events that fall into the current piece to the
  // instruments, at frames relative to the piece.
  void RoutePendingMidi(int32_t frames);
  void ClearPendingMidi() { pending_.Clear(); }
  // Handed in and taken, not yet routed; exact only while nobody hands in.
  int32_t PendingCount() const { return pending_.Count(); }
  // Frame of the current piece within the host's block (0 outside a block).
  int32_t PieceStart() const { return pieceStart_; }

 private:
  // In line in both entries: its frame and the call cost more than the copy.
  __attribute__((always_inline)) inline void Run(float** outputs, int32_t frames);

  AudioGate& gate_;
  AudioPorts& ports_;
  MidiRouter& midi_;
  AudioThreadRecord& audioThread_;
  const void* const owner_;
  platform::RandomLane& lane_;
  WaitingChanges_i& waiting_;
  BlockRunnerHooks_i& hooks_;
  PendingMidiList pending_{kPendingMidiCapacity};
  // Audio thread only: the current piece's frame within the host's block,
  // and the block's length.
  int32_t pieceStart_ = 0;
  int32_t hostBlockFrames_ = 0;
};
