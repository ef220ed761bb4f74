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

// Marks the calling thread as an audio thread until the scope ends; scopes nest.
class AudioThreadScope {
 public:
  AudioThreadScope();
  ~AudioThreadScope();
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

bool IsAudioThread();

// Called by each blocking lock before it may wait; what names the lock.
void NoteBlockingLock(const char* what);

// Blocking entries made on marked threads since the process started.
uint64_t BlockingLocksOnAudioThread();

using BlockingLockHandler = void (*)(const char* what);
// Installed for every thread (null removes it); returns the previous one.
BlockingLockHandler SetBlockingLockHandler(BlockingLockHandler handler);

}  // namespace platform
