#include "variators/Pan.h"

#include "variators/VariatorTypeIds.h"

void Pan_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (!AdoptParameterSet(shared, sets, kParameterCount)) return;
  Parameter_c* p = paraSet_->GetSet(0);
  if (!p) return;
  p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p[kOnOff].DefineOffOn("S0 On/Off", 1);
  p[kPan].DefineNumeric("Pan", "", 0.0f, -100, 100, 2, 0, 0);
  paraSet_->CopyFirstSetToAll();
}

int32_t Pan_c::GetTypeId() {
  return variator_ids::kPan;
}

void Pan_c::Process(int32_t frames) {
  frames = PieceFrames(frames);
  InBuffer2_c* in = busA_;
  InBuffer2_c* outA = patchLinkA_;
  InBuffer2_c* outB = patchLinkB_;
  if (!currentParameters_ || !panStream_ || frames == 0 || !in || !outA || !outB) return;
  if (in->HasMonoContent()) {
    float* x = nullptr;
    float* a = nullptr;
    float* b = nullptr;
    if (!in->GetMonoRead(&x, false)) return;
    const bool openA = outA->BeginMonoWrite(&a, false);
    const bool openB = outB->BeginMonoWrite(&b, false);
    if (openA && openB) Kernel<1>(frames, &x, &a, &b);
    if (openA) outA->EndMonoWrite();
    if (openB) outB->EndMonoWrite();
  } else if (in->HasStereoContent()) {
    float* x[2] = {};
    float* a[2] = {};
    float* b[2] = {};
    if (!in->GetStereoRead(&x[0], &x[1])) return;
    const bool openA = outA->BeginStereoWrite(&a[0], &a[1]);
    const bool openB = outB->BeginStereoWrite(&b[0], &b[1]);
    if (openA && openB) Kernel<2>(frames, x, a, b);
    if (openA) outA->EndStereoWrite();
    if (openB) outB->EndStereoWrite();
  }
}

template <int32_t kChannels>
void Pan_c::Kernel(int32_t frames, const float* const* in, float* const* outA, float* const* outB) {
  float gainA = gainA_;
  float gainB = gainB_;
  for (int32_t start = 0, step = 0; start < frames; start += kStepFrames, ++step) {
    // Linear between the steps' values, no smoothing; a value that is not a
    // number sends everything to B.
    const float b = dsp::ClampFinite((panStream_[step] + 1.0f) * 0.5f, 0.00001f, 0.99999f);
    gainB = b;
    gainA = 1.0f - b;
    const int32_t end = variator::StepEnd(start, frames);
    for (int32_t i = start; i < end; ++i) {
      for (int32_t c = 0; c < kChannels; ++c) {
        const float x = dsp::ClampSample(in[c][i]);
        outA[c][i] += x * gainA;
        outB[c][i] += x * gainB;
      }
    }
  }
  gainA_ = gainA;
  gainB_ = gainB;
}
