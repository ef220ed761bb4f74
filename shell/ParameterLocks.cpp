#include "shell/ParameterLocks.h"

#include "shell/AudioGate.h"
#include "shell/Instrument.h"
#include "shell/ModuleTable.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

ParameterLocks::ParameterLocks(Synth& synth, Hold hold, int32_t kind, int32_t index) : synth_(synth), hold_(hold) {
  const int32_t instruments = synth_.Parts().Config().instruments;
  const int32_t parts = kind == kStorePerProgram ? instruments : synth_.Parts().Config().effectParts;
  if ((kind == kStorePerProgram || kind == kStorePerEffectProgram) && index >= 0 && index < parts) {
    first_ = (kind == kStorePerProgram ? 0 : instruments) + index;
    end_ = first_ + 1;
  }
  Take();
}

ParameterLocks::ParameterLocks(Synth& synth, Hold hold)
    : synth_(synth), hold_(hold), end_(synth.Parts().Config().instruments + synth.Parts().Config().effectParts) {
  Take();
}

ParameterLocks::~ParameterLocks() {
  Release(taken_);
  if (lifeCycle_) synth_.Parts().Gate().Serial().Leave();
  for (int32_t j = first_; j < end_ && inputsHeld_; ++j) {
    if (Instrument_c* part = Part(j)) part->ReleaseEventInput();
  }
}

Instrument_c* ParameterLocks::Part(int32_t j) const {
  const int32_t instruments = synth_.Parts().Config().instruments;
  return j < instruments ? synth_.GetInstrument(j) : synth_.Parts().GetEffectPart(j - instruments);
}

void ParameterLocks::Take() {
  if (hold_ == Hold::kLoad) {
    // Before any lock, so a change the load's locks turn away is newer and lands after it.
    synth_.Parts().ValueCore().VoidWaitingChanges();
    // Before any lock: holding the input waits for an event being applied.
    for (int32_t j = first_; j < end_; ++j) {
      if (Instrument_c* part = Part(j)) part->HoldEventInput();
    }
    inputsHeld_ = true;
    synth_.Parts().Gate().Serial().Enter();
    lifeCycle_ = true;
  }
  for (int32_t j = first_; j < end_; ++j) {
    Instrument_c* part = Part(j);
    if (part != nullptr) {
      if (hold_ == Hold::kTry) {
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
    ++taken_;
  }
}

void ParameterLocks::Release(int32_t count) {
  for (int32_t j = first_ + count - 1; j >= first_; --j) {
    Instrument_c* part = Part(j);
    if (part == nullptr) continue;
    part->GetRenderLockB().Leave();
    if (hold_ == Hold::kLoad) part->GetRenderLockA().Leave();
  }
}
