// A voice's two band-pass or two high-pass paths in one loop
// (FilterMoogSI_c::ProcessMonoPair).

#include "variators/FilterMoogEngines.h"
#include "variators/FilterMoogSI.h"

bool FilterMoogSI_c::ProcessMonoPair(FilterMoogSI_c& a, FilterMoogSI_c& b, int32_t frames) {
  frames = PieceFrames(frames);
  // What Process asks of each, the same response (band-pass or high-pass)
  // on mono input, and four buses of which neither filter writes one the
  // other reads or writes: the order of the two renders then does not
  // matter.
  const auto onMono = [](const FilterMoogSI_c& f) {
    return f.currentParameters_ && f.ready_ && (f.response_ == kBp24 || f.response_ == kHp12) && f.busA_ &&
           f.patchLinkA_ && f.busA_ != f.patchLinkA_ && !f.busA_->HasStereoContent();
  };
  if (frames == 0 || !onMono(a) || !onMono(b) || a.response_ != b.response_ || a.patchLinkA_ == b.patchLinkA_ ||
      a.busA_ == b.patchLinkA_ || b.busA_ == a.patchLinkA_)
    return false;
  a.ApplyRecalculateRequest();
  float* outA[2] = {};
  // As Process: a filter whose output takes no write renders nothing.
  if (!a.patchLinkA_->BeginStereoWrite(&outA[0], &outA[1])) {
    b.Process(frames);
    return true;
  }
  b.ApplyRecalculateRequest();
  float* outB[2] = {};
  const bool writeB = b.patchLinkA_->BeginStereoWrite(&outB[0], &outB[1]);
  float* inA = nullptr;
  float* inB = nullptr;
  if (!a.busA_->GetMonoRead(&inA, false)) inA = nullptr;
  if (writeB && !b.busA_->GetMonoRead(&inB, false)) inB = nullptr;
  if (inA != nullptr && inB != nullptr && a.StoresOutput() == b.StoresOutput()) {
    a.ForOutputPolicy([&](auto policy) {
      using Out = decltype(policy);
      if (a.response_ == kBp24)
        RenderBandMonoPair<Out>(a, b, frames, inA, outA, inB, outB);
      else
        RenderMonoPair<Out, HighEngine>(a, b, frames, inA, outA, inB, outB);
    });
    a.SettleState();
    b.SettleState();
  } else {
    a.RenderAlone(frames, inA, outA);
    if (writeB) b.RenderAlone(frames, inB, outB);
  }
  a.patchLinkA_->EndStereoWrite();
  if (writeB) b.patchLinkA_->EndStereoWrite();
  return true;
}
