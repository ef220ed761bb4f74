// Counts what a thread does that a real-time audio thread must not: heap
// allocations, frees and blocking lock calls. The test executable replaces
// the C allocator, the global operator new/delete and the pthread blocking
// calls (mutex and rwlock locks, condition and semaphore waits) with
// versions that count and pass on; a loaded plug-in's calls bind to them, as
// they would to the C library. Only the calling thread's counts move, and
// only while it holds an AudioThreadScope, so the test's own work and other
// threads are never counted.
#pragma once

#include <cstddef>
#include <string>

namespace rtcount {

enum class Kind { kAllocation, kFree, kLock };

struct Counts {
  long allocations = 0;
  long frees = 0;
  long locks = 0;
  long Total() const { return allocations + frees + locks; }
};

// Counting on for this thread while it lives; nests.
class AudioThreadScope {
 public:
  AudioThreadScope();
  ~AudioThreadScope();
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

// Counting off for this thread while it lives (a host callback the plug-in
// makes runs the host's code, not the plug-in's).
class PauseScope {
 public:
  PauseScope();
  ~PauseScope();
  PauseScope(const PauseScope&) = delete;
  PauseScope& operator=(const PauseScope&) = delete;

 private:
  int saved_;
};

// Whether this thread counts now (inside a scope, not paused).
bool Counting();
// This thread's counts since its last Reset.
Counts Taken();
void Reset();
// Where the first counted calls of each kind came from: kind, library and
// symbol of the caller, one line each.
std::string FirstCallers();

}  // namespace rtcount
