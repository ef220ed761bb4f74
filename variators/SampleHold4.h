#pragma once
// Four samples at once through dsp::ClampSample's hold: the signal limit
// either way, NaN as silence. max/min hand a NaN on as their second
// operand, the ordered mask then zeroes it, so each lane is bit for bit
// the scalar hold. The bounds are whole vectors in memory, which a loop
// reads as operands, where a broadcast would cost its set-up in every
// piece.

#include <emmintrin.h>

#include "framework/DspUtil.h"

namespace variator {

alignas(16) inline constexpr float kHoldLow[4] = {-dsp::kSignalLimit, -dsp::kSignalLimit, -dsp::kSignalLimit,
                                                  -dsp::kSignalLimit};
alignas(16) inline constexpr float kHoldHigh[4] = {dsp::kSignalLimit, dsp::kSignalLimit, dsp::kSignalLimit,
                                                   dsp::kSignalLimit};

inline __m128 HoldSamples4(__m128 x) {
  const __m128 held = _mm_min_ps(_mm_max_ps(x, _mm_load_ps(kHoldLow)), _mm_load_ps(kHoldHigh));
  return _mm_and_ps(_mm_cmpord_ps(x, x), held);
}

}  // namespace variator
