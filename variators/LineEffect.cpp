#include "variators/LineEffect.h"

#include "variators/AudioHandshake.h"

void LineEffect_c::SetSampleRate(float rate) {
  AudioPause pause(*this);
  if (pause.WasActive()) AllocateLines(rate);
  // Still inside the pause: the recalculation for the new rate is in place
  // before the next block.
  VariatorInst_c::SetSampleRate(rate);
}

void LineEffect_c::Activate() {
  {
    AudioPause pause(*this);
    if (sampleRate_ > lowestRate_) {
      AllocateLines(sampleRate_);
      Update();
    }
  }
  VariatorInst_c::Activate();
}

void LineEffect_c::Deactivate() {
  VariatorInst_c::Deactivate();
  ready_ = false;
  FreeLines();
}
