// The idle side of the Synth's two command queues (CommandPost writes their
// records, CommandQueues holds them, IdleDispatch says what each does).
// Queue A is drained by the block core on the audio thread; the idle queue
// by host idle, the editor's idle or the 25 ms timer (IdleSide), one drain
// at a time under the Synth lock. An idle call that finds a drain running on
// another thread leaves the records to it: that drain may wait in a message
// box for the user, and an editor idling meanwhile must go on painting. Only
// callers that read the results right away wait (ProcessIdleQueue alone). Each
// drain takes only the records present when it starts, so a handler that
// posts again cannot keep a drain running.
#include "platform/os/OsLib.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

void Synth::ProcessIdleQueue() {
  LockGuard_c guard(parts_->synthLock_);
  const uint32_t now = OsLib_c::GetTimeMs();
  parts_->queues_.Idle().Drain([this](const HoldData_c& queued) {
    HoldData_c record = queued;
    ProcessIdleCommand(record);
  });
  parts_->idle_.Stamp(now);
}

VstInt32 Synth::fxIdle() {
  HostCallScope call(*this);
  // The lock is re-entrant: taken here, the drain's own guard passes.
  const TryLockGuard_c drain(parts_->synthLock_);
  if (drain.Held()) ProcessIdleQueue();
  return 1;
}

void Synth::TimerTick(void* user, uint32_t /*message*/, uintptr_t /*timerId*/, uint32_t /*timeMs*/) {
  if (user != nullptr) static_cast<Synth*>(user)->fxIdle();
}

void Synth::ProcessAudioCommand(const HoldData_c& record) {
  parts_->dispatch_.RunAudioRecord(record);
}

void Synth::ProcessIdleCommand(HoldData_c& record) {
  parts_->dispatch_.RunIdleRecord(record);
}
