#pragma once
// Four samples at once through dsp::ClampSample's hold: the signal limit
// either way, NaN as silence. max/min hand a NaN on as their second
// operand, the ordered mask then zeroes it, so each lane is bit for bit
// the scalar hold. The bounds are whole vectors in memory, which a loop
// reads as operands (through Bounds()), where a broadcast would cost its
// set-up in every piece.

#include <immintrin.h>

#include "framework/DspUtil.h"
#include "framework/OpaqueAddress.h"

namespace variator {

// Both bounds in one place, so that a loop needs one address for them.
struct HoldBounds {
  alignas(16) float low[4];
  alignas(16) float high[4];
};
alignas(16) inline constexpr HoldBounds kHoldBounds = {
    {-dsp::kSignalLimit, -dsp::kSignalLimit, -dsp::kSignalLimit, -dsp::kSignalLimit},
    {dsp::kSignalLimit, dsp::kSignalLimit, dsp::kSignalLimit, dsp::kSignalLimit}};

// The bounds' address, hidden from the optimiser. Where it sees their
// values it rebuilds both vectors in registers at the start of every loop
// (four instructions a piece); through an address it cannot see into, a
// loop reads them as memory operands and pays for the address alone. Take
// it once before the loop and hand it to HoldSamples4.
// Measured by bench_variators BM_Satur, BM_Pan.
inline const HoldBounds* Bounds() {
  return OpaqueAddress(&kHoldBounds);
}

inline __m128 HoldSamples4(__m128 x, const HoldBounds* bounds) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_load_ps(bounds->low)), _mm_load_ps(bounds->high));
  return _mm_and_ps(_mm_cmpord_ps(x, x), held);
}

// HoldSamples4 on eight samples (AVX2 callers): its operations lane by
// lane in its order, the bounds as vectors of their own.
__attribute__((target("avx2"), always_inline)) inline __m256 HoldSamples8(__m256 x) {
  const __m256 held =
      _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-dsp::kSignalLimit)), _mm256_set1_ps(dsp::kSignalLimit));
  return _mm256_and_ps(_mm256_cmp_ps(x, x, _CMP_ORD_Q), held);
}

}  // namespace variator
