#pragma once
// The bus side of one block of an insert effect: the input read as stereo
// when it holds stereo content and otherwise as one channel (a surround input
// down-mixed) handed out as both sides, and the output opened for a stereo
// write. Effects with a mono kernel read only inLeft when stereoInput is
// false; stereo kernels read both cursors either way.

#include <cstdint>

#include "shell/InBuffer2.h"

namespace variator {

struct EffectBlock {
  const float* inLeft = nullptr;
  const float* inRight = nullptr;
  bool stereoInput = false;
  float* outLeft = nullptr;
  float* outRight = nullptr;
};

// Fills the block's cursors and opens the output; false, with nothing opened,
// when a bus is missing or refuses. Close with EndEffectBlock.
bool BeginEffectBlock(InBuffer2_c* input, InBuffer2_c* output, EffectBlock& block);
void EndEffectBlock(InBuffer2_c* output);

}  // namespace variator
