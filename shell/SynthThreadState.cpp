#include "shell/SynthThreadState.h"

#include "framework/OpaqueAddress.h"
#include "platform/os/Assert.h"

namespace {

// A thread works inside more than one Synth at once only when one plug-in
// calls into another; a handful of entries is ample.
constexpr int32_t kEntries = 8;
struct ThreadEntries {
  SynthThreadState entries[kEntries];
  // Used when every entry is taken, so callers never see a missing state.
  // Its owner stays null: nothing ever claims it.
  SynthThreadState overflow;
};
// Local-dynamic: the block's scope reads it next to the audio-thread depth
// (AudioThreadMark.h), both through one look-up of the library's block.
[[gnu::tls_model("local-dynamic")]] thread_local ThreadEntries tThread;

// A thread_local of a shared library is reached through a call, which the
// compiler repeats for every entry of an unrolled search; every block runs
// one, so the address is taken once and kept.
ThreadEntries& Thread() {
  return *OpaqueAddress(&tThread);
}

}  // namespace

SynthThreadState& AcquireThreadState(const void* owner) {
  ThreadEntries& thread = Thread();
  SynthThreadState* free = nullptr;
  for (SynthThreadState& entry : thread.entries) {
    if (entry.owner == owner) return entry;
    if (entry.owner == nullptr && free == nullptr) free = &entry;
  }
  DRAVO_ASSERT(free != nullptr);
  if (free == nullptr) return thread.overflow;
  free->owner = owner;
  return *free;
}

const SynthThreadState* FindThreadState(const void* owner) {
  for (const SynthThreadState& entry : Thread().entries) {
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
