// What every sample reader promises for any input: a negative code and an
// empty record, or a record whose channels hold exactly the frames read,
// finite values, and no more frames than the input has bytes.
#pragma once

#include <cmath>
#include <cstdlib>

#include "waves/SampleFileFormat.h"

inline void CheckDecoded(int32_t result, const samplefile::DecodedSample& s, size_t size) {
  const bool empty = s.frames == 0 && s.channel[0].empty() && s.channel[1].empty() && !s.loopFromFile;
  if (result <= 0) {
    if (result == 0 || !empty) std::abort();
    return;
  }
  if (result != s.frames || (s.channels != 1 && s.channels != 2) || s.sampleRate <= 0) std::abort();
  const auto frames = static_cast<size_t>(s.frames);
  if (frames * s.channels > size) std::abort();
  for (int ch = 0; ch < 2; ++ch) {
    const size_t want = ch < s.channels ? frames : 0;
    if (s.channel[ch].size() != want) std::abort();
    for (float v : s.channel[ch]) {
      if (!std::isfinite(v)) std::abort();
    }
  }
}
