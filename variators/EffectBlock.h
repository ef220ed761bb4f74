#pragma once
// One block of an insert effect. The bus side: the input read as stereo
// when it holds stereo content and otherwise as one channel (a surround input
// down-mixed) handed out as both sides, and the output opened for a stereo
// write. Effects with a mono kernel read only inLeft when stereoInput is
// false; stereo kernels read both cursors either way. RunEffectBlock wraps
// the audio side of the activation handshake around it.

#include <cstdint>

#include "framework/Part.h"
#include "shell/InBuffer2.h"
#include "variators/AudioHandshake.h"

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

// BeginEffectBlock in line for the case every effect of a sounding section
// meets each piece (stereo content in, an output that takes a stereo write
// as it is): a few flag tests where the call and its frame cost more than
// the test. Every other case goes to BeginEffectBlock, which the reads tried
// here leave as they found it.
inline bool BeginEffectBlockInLine(InBuffer2_c* input, InBuffer2_c* output, EffectBlock& block) {
  if (input != nullptr && output != nullptr) {
    float* left;
    float* right;
    if (input->StereoContentRead(&left, &right) && output->BeginDirectStereoWrite(&block.outLeft, &block.outRight)) {
      block.inLeft = left;
      block.inRight = right;
      block.stereoInput = true;
      return true;
    }
  }
  return BeginEffectBlock(input, output, block);
}

// The block as every effect runs it: nothing unless the part is active (its
// busy flag held for the whole block) and ready, at least one frame is asked
// for and both buses open; then the coefficients asked for since the last
// block are derived, render(frames, block) runs, and the output is closed.
template <class Render>
void RunEffectBlock(Part_c& part, InBuffer2_c* input, InBuffer2_c* output, int32_t frames, Render&& render) {
  ProcessingScope scope(part);
  // Readiness is read inside the scope: a rate change may be setting it.
  if (!scope.Entered() || frames <= 0 || !part.IsReady()) return;
  // The whole block runs on one derived set (Part.h).
  part.ApplyRecalculateRequest();
  EffectBlock block;
  if (!BeginEffectBlockInLine(input, output, block)) return;
  render(frames, block);
  EndEffectBlock(output);
}

}  // namespace variator
