#include "variators/LineEffect.h"

#include "variators/AudioHandshake.h"

void LineEffect_c::SetSampleRate(float rate) {
  AudioPause pause(*this);
  if (pause.WasActive()) AllocateLines(rate);
  // Still inside the pause: the rate and the lines change together, and the
  // next block derives its coefficients for them before it runs.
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
