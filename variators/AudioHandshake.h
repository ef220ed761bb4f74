#pragma once
// The two sides of a part's activation handshake (Part.h) as scopes, for
// effects that own buffers the audio thread reads.
//
// ProcessingScope: the audio side of one block. It raises the part's busy
// flag and enters only while the part is active; leaving the scope lowers the
// flag again.
//
// AudioPause: the other side, for work that replaces or clears what the audio
// thread reads (buffers, their lengths, the sample rate). It clears the
// active flag and waits until a running block has left the part; leaving the
// scope restores the flag as it was. Between the two nothing of the part
// runs on the audio thread, so a sample-rate change may free and reallocate
// from any thread. Never used on the audio thread itself.

#include "framework/Part.h"
#include "platform/os/Assert.h"
#include "platform/os/AudioThreadMark.h"

class ProcessingScope {
 public:
  explicit ProcessingScope(Part_c& part) : part_(part), entered_(part.TryEnterProcessing()) {}
  ~ProcessingScope() {
    if (entered_) part_.LeaveProcessing();
  }
  ProcessingScope(const ProcessingScope&) = delete;
  ProcessingScope& operator=(const ProcessingScope&) = delete;

  bool Entered() const { return entered_; }

 private:
  Part_c& part_;
  const bool entered_;
};

class AudioPause {
 public:
  // The base operations, not a part's overrides: those free buffers or
  // allocate them, which is the caller's business inside the pause.
  explicit AudioPause(Part_c& part) : part_(part), wasActive_(part.IsActive()) {
    // It waits for the audio thread: on it, it would wait for itself.
    DRAVO_ASSERT(!platform::IsAudioThread());
    part_.Part_c::Deactivate();
  }
  ~AudioPause() {
    if (wasActive_) part_.Part_c::Activate();
  }
  AudioPause(const AudioPause&) = delete;
  AudioPause& operator=(const AudioPause&) = delete;

  // Whether the part was active when the pause began.
  bool WasActive() const { return wasActive_; }

 private:
  Part_c& part_;
  const bool wasActive_;
};
