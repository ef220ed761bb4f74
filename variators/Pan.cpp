#include "variators/Pan.h"

#include <emmintrin.h>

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

namespace {

// Four samples through dsp::ClampSample at once: held to the signal limit,
// NaN as 0 (max/min pass a NaN on as their second operand, the ordered mask
// then zeroes it).
inline __m128 ClampSamples(__m128 x, __m128 lo, __m128 hi) {
  const __m128 ordered = _mm_cmpord_ps(x, x);
  return _mm_and_ps(ordered, _mm_min_ps(_mm_max_ps(x, lo), hi));
}

// One channel of one step: four frames at a time, the rest one by one, the
// same products and sums as the scalar form.
inline void PanStep(const float* in, float* a, float* b, int32_t n, float gainA, float gainB) {
  const __m128 lo = _mm_set1_ps(-dsp::kSignalLimit);
  const __m128 hi = _mm_set1_ps(dsp::kSignalLimit);
  const __m128 ga = _mm_set1_ps(gainA);
  const __m128 gb = _mm_set1_ps(gainB);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 x = ClampSamples(_mm_loadu_ps(in + i), lo, hi);
    _mm_storeu_ps(a + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_mul_ps(x, ga)));
    _mm_storeu_ps(b + i, _mm_add_ps(_mm_loadu_ps(b + i), _mm_mul_ps(x, gb)));
  }
  for (; i < n; ++i) {
    const float x = dsp::ClampSample(in[i]);
    a[i] += x * gainA;
    b[i] += x * gainB;
  }
}

}  // namespace

template <int32_t kChannels>
void Pan_c::Kernel(int32_t frames, const float* const* in, float* const* outA, float* const* outB) {
  float gainA = gainA_;
  float gainB = gainB_;
  for (int32_t start = 0, step = 0; start < frames; ++step) {
    // Linear between the steps' values, no smoothing; a value that is not a
    // number sends everything to B.
    const float b = dsp::ClampFinite((panStream_[step] + 1.0f) * 0.5f, 0.00001f, 0.99999f);
    gainB = b;
    gainA = 1.0f - b;
    // The voice streams one balance value per piece, so runs of equal
    // values go through as one stretch.
    int32_t end = variator::StepEnd(start, frames);
    while (end < frames && panStream_[step + 1] == panStream_[step]) {
      end = variator::StepEnd(end, frames);
      ++step;
    }
    for (int32_t c = 0; c < kChannels; ++c)
      PanStep(in[c] + start, outA[c] + start, outB[c] + start, end - start, gainA, gainB);
    start = end;
  }
  gainA_ = gainA;
  gainB_ = gainB;
}
