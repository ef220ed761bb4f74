// Which threads are running audio right now, and a tripwire for blocking
// locks taken there.
//
// The audio block core marks its thread for the length of each block (and of
// each event intake) with an AudioThreadScope. Every blocking lock of ours
// (Lock_c::Enter, the producer lock of the command queues) reports itself
// through NoteBlockingLock before it waits; on a marked thread the report is
// counted and handed to an installed handler, so a test can fail the moment
// audio code would wait for another thread, and then a checked build
// (DRAVO_ASSERT) aborts. Unmarked threads pay one thread-local read per lock.
// Host calls that arrive on an instance's audio thread between blocks are
// marked too (shell/AudioThreadRecord.h).
#pragma once

#include <cstdint>

namespace platform {

namespace detail {
// The calling thread's scope depth. Hidden and local-dynamic: a
// thread-local of this library alone, so a function that reads it next to
// another such thread-local finds both through one look-up of the library's
// block (a host may still load the library late: no initial-exec model).
[[gnu::visibility("hidden"), gnu::tls_model("local-dynamic")]] extern thread_local constinit int32_t tAudioDepth;

// The depth's address, kept in a register or on the stack: the compiler
// would otherwise look the thread-local up again at the scope's end.
// Measured by bench_product Sustain/default_16.
inline int32_t* AudioDepth() {
  int32_t* depth = &tAudioDepth;
  asm("" : "+r"(depth));
  return depth;
}
}  // namespace detail

// Marks the calling thread as an audio thread until the scope ends; scopes
// nest. Every block opens one: it finds the thread's depth once and keeps
// the address for its end.
class AudioThreadScope {
 public:
  AudioThreadScope() : depth_(detail::AudioDepth()) { ++*depth_; }
  ~AudioThreadScope() { --*depth_; }
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;

 private:
  int32_t* const depth_;
};

inline bool IsAudioThread() {
  return detail::tAudioDepth > 0;
}

// Called by each blocking lock before it may wait; what names the lock.
void NoteBlockingLock(const char* what);

// Blocking entries made on marked threads since the process started.
uint64_t BlockingLocksOnAudioThread();

using BlockingLockHandler = void (*)(const char* what);
// Installed for every thread (null removes it); returns the previous one.
BlockingLockHandler SetBlockingLockHandler(BlockingLockHandler handler);

}  // namespace platform
