/*
 * Takes and drops the locks described in ParameterLocks.h over a range of parts numbered
 * instruments first, then effect parts. Each constructor fixes the range [first_, end_) and then
 * calls Take; the destructor gives back in reverse what Take got: the parts' locks, then the
 * life-cycle lock, then the event-input holds.
 */
#include "shell/ParameterLocks.h"

#include "shell/AudioGate.h"
#include "shell/EffectPartSlots.h"
#include "shell/Instrument.h"
#include "shell/InstrumentSlots.h"
#include "shell/ModuleTable.h"
#include "shell/ParameterValueCore.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

ParameterLocks::Parts ParameterLocks::PartsOf(Synth& synth) {
  SynthParts& parts = synth.Parts();
  return {parts.Instruments(), parts.EffectParts(), parts.ValueCore(), parts.Gate()};
}

ParameterLocks::ParameterLocks(const Parts& parts, Hold hold, int32_t kind, int32_t index)
    : parts_(parts), hold_(hold) {
  const int32_t instruments = parts_.instruments.Count();
  const int32_t count = kind == kStorePerProgram ? instruments : parts_.effects.Count();
  // Any other kind, or an index outside the part list, leaves the range empty; with kLoad, Take
  // still voids waiting changes and takes the life-cycle lock.
  if ((kind == kStorePerProgram || kind == kStorePerEffectProgram) && index >= 0 && index < count) {
    // Example: with 4 instruments, effect part 1 is part 5 of the range.
    first_ = (kind == kStorePerProgram ? 0 : instruments) + index;
    end_ = first_ + 1;
  }
  Take();
}

ParameterLocks::ParameterLocks(Synth& synth, Hold hold, int32_t kind, int32_t index)
    : ParameterLocks(PartsOf(synth), hold, kind, index) {}

ParameterLocks::ParameterLocks(const Parts& parts, Hold hold)
    : parts_(parts), hold_(hold), end_(parts.instruments.Count() + parts.effects.Count()) {
  Take();
}

ParameterLocks::ParameterLocks(Synth& synth, Hold hold) : ParameterLocks(PartsOf(synth), hold) {}

ParameterLocks::~ParameterLocks() {
  Release(taken_);
  if (lifeCycle_) parts_.gate.Serial().Leave();
  for (int32_t j = first_; j < end_ && inputsHeld_; ++j) {
    if (Instrument_c* part = Part(j)) part->ReleaseEventInput();
  }
}

// j past the instruments indexes the effect parts; Get may give null, which every loop here skips.
Instrument_c* ParameterLocks::Part(int32_t j) const {
  const int32_t instruments = parts_.instruments.Count();
  return j < instruments ? parts_.instruments.Get(j) : parts_.effects.Get(j - instruments);
}

void ParameterLocks::Take() {
  if (hold_ == Hold::kLoad) {
    // Before any lock, so a change the load's locks turn away is newer and lands after it.
    parts_.values.VoidWaitingChanges();
    // Before any lock: holding the input waits for an event being applied.
    for (int32_t j = first_; j < end_; ++j) {
      if (Instrument_c* part = Part(j)) part->HoldEventInput();
    }
    inputsHeld_ = true;
    parts_.gate.Serial().Enter();
    lifeCycle_ = true;
  }
  for (int32_t j = first_; j < end_; ++j) {
    Instrument_c* part = Part(j);
    if (part != nullptr) {
      if (hold_ == Hold::kTry) {
        // A busy tried lock releases those already taken and sets taken_ to 0, so the destructor
        // releases nothing.
        if (!part->GetRenderLockB().TryEnter()) {
          Release(taken_);
          taken_ = 0;
          held_ = false;
          return;
        }
      } else {
        if (hold_ == Hold::kLoad) part->GetRenderLockA().Enter();
        part->GetRenderLockB().Enter();
      }
    }
    // Counted for null parts too, so Release's range from first_ to first_ + taken_ - 1 matches
    // the parts Take walked.
    ++taken_;
  }
}

void ParameterLocks::Release(int32_t count) {
  // Last part first, and per part the parameter lock before render lock A, the reverse of Take's
  // order.
  for (int32_t j = first_ + count - 1; j >= first_; --j) {
    Instrument_c* part = Part(j);
    if (part == nullptr) continue;
    part->GetRenderLockB().Leave();
    if (hold_ == Hold::kLoad) part->GetRenderLockA().Leave();
  }
}
