#include "shell/SynthThreadState.h"

#include "platform/os/Assert.h"

namespace {

// A thread works inside more than one Synth at once only when one plug-in
// calls into another; a handful of entries is ample.
constexpr int32_t kEntries = 8;
thread_local SynthThreadState tEntries[kEntries];
// Used when every entry is taken, so callers never see a missing state.
thread_local SynthThreadState tOverflow;

}  // namespace

SynthThreadState& AcquireThreadState(const void* owner) {
  SynthThreadState* free = nullptr;
  for (SynthThreadState& entry : tEntries) {
    if (entry.owner == owner) return entry;
    if (entry.owner == nullptr && free == nullptr) free = &entry;
  }
  DRAVO_ASSERT(free != nullptr);
  if (free == nullptr) return tOverflow;
  free->owner = owner;
  return *free;
}

void ReleaseThreadState(SynthThreadState& state) {
  if (&state != &tOverflow && state.AtRest()) state.owner = nullptr;
}

const SynthThreadState* FindThreadState(const void* owner) {
  for (const SynthThreadState& entry : tEntries) {
    if (entry.owner == owner) return &entry;
  }
  return nullptr;
}

bool InHostCallOf(const void* owner) {
  const SynthThreadState* state = FindThreadState(owner);
  return state != nullptr && state->hostCalls > 0;
}

bool OnAudioSideOf(const void* owner) {
  const SynthThreadState* state = FindThreadState(owner);
  return state != nullptr && state->audioSide;
}

bool MustDeferFileWorkOf(const void* owner) {
  const SynthThreadState* state = FindThreadState(owner);
  return state != nullptr && (state->audioSide || state->valueDepth > 0);
}
