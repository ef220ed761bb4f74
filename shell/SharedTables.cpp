#include "shell/SharedTables.h"

#include <xmmintrin.h>

#include <cstddef>

namespace {

// The template repeats every four floats, so one register holds all of it.
// Measured by bench_shell_bus BM_ClearStereoPiece, BM_ClearSurroundPiece.
constexpr bool TemplateRepeatsByFour() {
  for (size_t i = 4; i < SilenceTemplate.size(); ++i)
    if (SilenceTemplate[i] != SilenceTemplate[i % 4]) return false;
  return true;
}
static_assert(TemplateRepeatsByFour() && kSharedTableSize % 4 == 0);

}  // namespace

// Plain stores of one register: a string copy per host buffer costs more
// to start than a short block takes to store.
// Measured by bench_shell_bus BM_ClearStereoPiece, BM_ClearSurroundPiece.
void FillSilence(float* buffer, int32_t frames) {
  if (buffer == nullptr) return;
  const __m128 pattern = _mm_loadu_ps(SilenceTemplate.data());
  int32_t i = 0;
  for (; i + 16 <= frames; i += 16) {
    _mm_storeu_ps(buffer + i, pattern);
    _mm_storeu_ps(buffer + i + 4, pattern);
    _mm_storeu_ps(buffer + i + 8, pattern);
    _mm_storeu_ps(buffer + i + 12, pattern);
  }
  for (; i + 4 <= frames; i += 4) _mm_storeu_ps(buffer + i, pattern);
  for (; i < frames; ++i) buffer[i] = SilenceTemplate[static_cast<size_t>(i % 4)];
}
