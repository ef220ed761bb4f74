#pragma once
// SynthThreadState: what the calling thread is doing inside one Synth. The
// value core and the side effects ask "is this thread inside a host call",
// "how deep are this thread's nested value changes", "is this thread
// propagating mirrors" and "is this thread doing audio work": questions a
// counter shared by all threads answers wrongly as soon as two threads work
// at once (an editor change on one thread would make a controller change on
// the audio thread look like a host call).
//
// Each thread keeps a few entries, one per Synth it is working in right now;
// an entry goes back to the pool when all of its fields are at rest.

#include <cstdint>

struct SynthThreadState {
  const void* owner = nullptr;
  int32_t hostCalls = 0;     // host or editor calls this thread is inside
  int32_t valueDepth = 0;    // nesting of value changes on this thread
  bool mirrorGuard = false;  // propagating mirrors
  // Running the owner's audio block, or a host call that arrived on its
  // audio thread (AudioThreadRecord.h): audio-thread work either way.
  bool audioSide = false;

  bool AtRest() const { return hostCalls == 0 && valueDepth == 0 && !mirrorGuard && !audioSide; }
};

// The calling thread's entry for owner, made when missing. An entry must be
// handed back with ReleaseThreadState once the caller's own change to it is
// undone.
SynthThreadState& AcquireThreadState(const void* owner);
// In line: every block ends with it. The overflow entry has no owner, so
// this needs no thread_local access.
inline void ReleaseThreadState(SynthThreadState& state) {
  if (state.owner != nullptr && state.AtRest()) state.owner = nullptr;
}
// The calling thread's entry for owner, or null.
const SynthThreadState* FindThreadState(const void* owner);

// What the calling thread is doing for owner: inside a host or editor call;
// audio work (its block, or a host call that arrived on its audio thread);
// work that must leave loading, saving, asking the user and writing settings
// to the idle side: audio work, or a value change under way (it holds a
// parameter lock, which a lock taken in the other order elsewhere must never
// meet, and a dialog would hold it for as long as the user looks).
bool InHostCallOf(const void* owner);
bool OnAudioSideOf(const void* owner);
bool MustDeferFileWorkOf(const void* owner);
