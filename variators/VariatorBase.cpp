#include "variators/VariatorBase.h"

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"

VariatorBase_c::VariatorBase_c() {
  routeOnNote_ = true;
}

VariatorBase_c::~VariatorBase_c() = default;

bool VariatorBase_c::Run(bool on, int32_t frames) {
  if (on) {
    // Back on after the tail ran out: the effect starts from a cleared state.
    // Back on during the tail: it keeps its memory.
    if (!running_ && tailFrames_ <= 0) RequestReset();
    running_ = true;
    Process(frames);
    return true;
  }
  if (running_) {
    // The tail is read from lines and settings that an activation or a rate
    // change replaces inside an AudioPause; a part paused now has none.
    ProcessingScope scope(*this);
    tailFrames_ = scope.Entered() ? TailFramesNow() : 0;
  }
  const bool sounding = tailFrames_ > 0;
  if (sounding) {
    Process(frames);
    tailFrames_ -= frames;
  }
  running_ = false;
  return sounding;
}

int32_t VariatorBase_c::TailFramesNow() {
  // A tail from a damaged setting (not a number, beyond int32) must not turn
  // into an undefined conversion: none, or the longest one that counts.
  const double frames = static_cast<double>(TailSeconds()) * static_cast<double>(sampleRate_);
  return dsp::TruncateClamp(frames, 0, 2147483647);
}

void VariatorBase_c::Process(int32_t) {}

void VariatorBase_c::RunFromInput(int32_t frames) {
  if (!busA_) return;
  Run(busA_->GetWriteState() != InBuffer2_c::kNotWritten, frames);
}

void VariatorBase_c::Bypass(int32_t frames) {
  if (!busA_ || !patchLinkA_) return;
  if (busA_->GetWriteState() == InBuffer2_c::kNotWritten) return;
  patchLinkA_->MixFrom(busA_, frames, false, nullptr);
}

void VariatorBase_c::SetMode(int32_t mode) {
  mode_ = mode;
}

float VariatorBase_c::TailSeconds() {
  return kDefaultTailSeconds;
}

void VariatorBase_c::RequestReset() {
  resetRequest_ = true;
}
