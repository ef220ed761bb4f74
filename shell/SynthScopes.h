#pragma once
// The scopes a Synth's calls run in: what one call marks for its span, so
// that other threads and the call's own nested work know it.
//
// - GateScope: the life-cycle side of the audio gate (AudioGate). No block
//   or event intake starts after its constructor, which returns only once a
//   running one has left; at its end can-process is recomputed (the Synth's
//   UpdateCanProcess) and the gate reopens. Never used on the audio thread.
// - HostCallScope: a host or editor call; raises the Synth's host-call count
//   (LifeCycleState) and this thread's own (SynthThreadState).
// - AudioSideScope: the calling thread does the Synth's audio work (the
//   block, or a host call on its audio thread) and is an audio thread.
//
// Threads: each scope lives on the stack of the thread it marks. The
// per-thread state is keyed by the Synth's address, which every scope and
// query of one Synth must use alike (the owner key).

#include "platform/os/AudioThreadMark.h"
#include "shell/SynthThreadState.h"

class LifeCycleState;
class Synth;

class GateScope {
 public:
  explicit GateScope(Synth& synth);
  ~GateScope();
  GateScope(const GateScope&) = delete;
  GateScope& operator=(const GateScope&) = delete;

 private:
  Synth& synth_;
};

class HostCallScope {
 public:
  explicit HostCallScope(Synth& synth);
  // owner: the key of the owner's per-thread state.
  HostCallScope(LifeCycleState& life, const void* owner);
  ~HostCallScope();
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

 private:
  LifeCycleState& life_;
  SynthThreadState& state_;
};

class AudioSideScope {
 public:
  explicit AudioSideScope(const Synth& synth) : AudioSideScope(static_cast<const void*>(&synth)) {}
  explicit AudioSideScope(const void* owner) : state_(AcquireThreadState(owner)), wasAudioSide_(state_.audioSide) {
    state_.audioSide = true;
  }
  // In line: it ends every block.
  ~AudioSideScope() {
    state_.audioSide = wasAudioSide_;
    ReleaseThreadState(state_);
  }
  AudioSideScope(const AudioSideScope&) = delete;
  AudioSideScope& operator=(const AudioSideScope&) = delete;

 private:
  platform::AudioThreadScope mark_;
  SynthThreadState& state_;
  const bool wasAudioSide_;
};
