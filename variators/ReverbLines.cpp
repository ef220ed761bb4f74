/*
 * Sizes, allocates, clears and resizes the reverb's delay lines. Each line's length is its tabled
 * length scaled from 44100 Hz to the rate; the predelay can then use a shorter stretch of that
 * capacity.
 */
#include "variators/ReverbLines.h"

#include <cstdlib>
#include <cstring>

#include "framework/DspUtil.h"
#include "framework/Part.h"
#include "platform/os/Assert.h"
#include "platform/os/AudioThreadMark.h"

namespace reverb {

int32_t ScaledLength(int32_t base, float rate) {
  // Rounds to nearest: base 1116 at 48000 Hz gives 1214.69 + 0.5, truncated to 1215.
  const float frames = rate * (1.0f / 44100.0f) * static_cast<float>(base) + 0.5f;
  // Far beyond any rate a line is made for; keeps the conversion defined.
  return dsp::TruncateClamp(static_cast<double>(frames), 0, 1 << 28);
}

}  // namespace reverb

void ReverbLine::Allocate(float rate) {
  DRAVO_ASSERT(!platform::IsAudioThread());
  lineRate = rate;
  Free();
  length = reverb::ScaledLength(baseLength, rate);
  // Keeps the write position inside the new capacity.
  if (position >= length) position = 0;
  static_assert(reverb::kSpare <= 17, "Part_c::AllocBuffer pads by 17 floats");
  if (length > 0) buffer = Part_c::AllocBuffer(length);
}

void ReverbLine::Free() {
  std::free(buffer);
  buffer = nullptr;
}

void ReverbLine::Clear() {
  if (buffer && length > 0) std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(length));
}

void ReverbCombLine::SetModulation(int32_t maximum) {
  modMaximum = maximum;
  modStep = modRate / lineRate * static_cast<float>(maximum) * 2.0f;
}

void ReverbPredelayLine::SetLength(int32_t n) {
  if (n < 0 || n >= length || !buffer) return;
  // A used length at or past the capacity has been left behind by a reallocation.
  if (used >= length) {
    // The capacity shrank under the old length: nothing of it is worth keeping.
    used = n;
    Clear();
    return;
  }
  // Saves kFade samples read forward from the position and kFade read backward, ramped, to place
  // at the new line's start and end.
  const bool splice = used > kFade && n > kFade;
  if (splice) {
    for (int32_t k = 0; k < kFade; ++k) {
      fadeOut[k] = static_cast<float>(kFade - k) / kFade * buffer[(position + k) % used];
      fadeIn[k] = static_cast<float>(k) / kFade * buffer[(used + position - k) % used];
    }
  }
  used = n;
  Clear();
  if (splice) {
    std::memcpy(buffer, fadeOut, sizeof(fadeOut));
    std::memcpy(buffer + n - kFade, fadeIn, sizeof(fadeIn));
  }
  // The next read starts on the faded-out samples.
  position = 0;
}
