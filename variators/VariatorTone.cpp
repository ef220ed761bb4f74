/*
 * Note starts rederive coefficients at once; MixGainPan sends the mono bus to the stereo patch
 * link through the gain/pan kernel, choosing the output policy once per call.
 */
#include "variators/VariatorTone.h"

void VariatorTone_c::StartNote(int32_t set, Note_c note, bool flag) {
  Part_c::StartNote(set, note, flag);
  RecalculateNow();
}

void VariatorTone_c::MixOutput(int32_t) {}

void VariatorTone_c::MixGainPan(int32_t frames, const float* gainStream, const float* panStream, float* gainState,
                                float* panState) {
  frames = PieceFrames(frames);
  if (frames == 0 || !gainStream || !panStream || !gainState || !panState) return;
  if (!busA_ || !patchLinkA_) return;
  float* x = nullptr;
  // x is passed as both inputs, so left and right carry the same mono signal.
  if (!busA_->GetMonoRead(&x, false) || !x) return;
  float* left = nullptr;
  float* right = nullptr;
  if (!patchLinkA_->BeginStereoWrite(&left, &right)) return;
  ForOutputPolicy([&](auto out) {
    variator::GainPanKernel<decltype(out)>(frames, x, x, left, right, gainStream, panStream, *gainState, *panState);
  });
  patchLinkA_->EndStereoWrite();
}
