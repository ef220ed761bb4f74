#include "variators/EffectBlock.h"

namespace variator {

bool BeginEffectBlock(InBuffer2_c* input, InBuffer2_c* output, EffectBlock& block) {
  if (!input || !output) return false;
  float* left = nullptr;
  float* right = nullptr;
  // The input first: the reads change nothing a failed output could leave behind.
  if (input->StereoContentRead(&left, &right)) {
    block.stereoInput = true;
  } else if (input->GetMonoRead(&left, true)) {
    right = left;
    block.stereoInput = false;
  } else {
    return false;
  }
  if (!output->BeginStereoWrite(&block.outLeft, &block.outRight)) return false;
  block.inLeft = left;
  block.inRight = right;
  return true;
}

void EndEffectBlock(InBuffer2_c* output) {
  if (output) output->EndStereoWrite();
}

}  // namespace variator
