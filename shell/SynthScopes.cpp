// The scopes of a Synth's calls (SynthScopes.h).
#include "shell/SynthScopes.h"

#include "shell/AudioGate.h"
#include "shell/LifeCycleState.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

GateScope::GateScope(Synth& synth) : synth_(synth) {
  synth_.Parts().Gate().Close();
}

// Can-process is recomputed while the gate is still shut, so the first block after reopening
// already sees the new value.
GateScope::~GateScope() {
  synth_.Parts().Gate().DropCloser();
  synth_.UpdateCanProcess();
  synth_.Parts().Gate().Unlock();
}

HostCallScope::HostCallScope(Synth& synth) : HostCallScope(synth.Parts().Life(), &synth) {}

// The thread state is keyed by owner, which must be the Synth's address so that other scopes and
// queries of this Synth find the same state.
HostCallScope::HostCallScope(LifeCycleState& life, const void* owner) : life_(life), state_(AcquireThreadState(owner)) {
  life_.EnterHostCall();
  ++state_.hostCalls;
}

// Undoes the constructor in reverse order, lowering this thread's count before its state is
// released.
HostCallScope::~HostCallScope() {
  --state_.hostCalls;
  ReleaseThreadState(state_);
  life_.LeaveHostCall();
}
