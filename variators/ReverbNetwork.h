#pragma once
// The block walks of the reverb's network (Reverb2_c): its 16 combs adding
// into the two sides' sums, then the all-passes in place on the sums. Each
// computes exactly what a frame-by-frame walk of the lines would, whatever
// the block size, for lines of four frames or more (below or above the
// block's length).
//
// Audio thread; the lines must have buffers and positions inside them.

#include <cstdint>

#include "variators/ReverbLines.h"
#include "variators/VariatorBase.h"

namespace reverb {

inline constexpr int32_t kCombsPerSide = 8;
inline constexpr int32_t kAllpassesPerSide = 6;
using Sums = float[2][VariatorBase_c::kMaxFrames];

// Every comb over `frames` of x (the predelayed input), each side's combs
// adding into its sum in pair order; kModulated reads at the swept offsets.
template <bool kModulated>
void RunCombs(ReverbCombLine (&lines)[2][kCombsPerSide], const float* x, Sums& sum, int32_t frames);

// Where the processor has AVX the unmodulated combs and the all-passes run
// eight to a vector (the same output to the bit); true asks for the
// four-wide walks instead.
void UseBaselineWalks(bool baseline);

// Whether the eight-wide walks run, so the block's own loops around them
// may be eight wide too.
bool WideWalks();

// Where it has AVX2 with FMA the eight-wide walks fuse each multiply with
// its add (within a rounding a step of the four-wide bits); true keeps them
// exact. Tests and benchmarks.
void UseExactWalks(bool exact);

// The first `used` (2..6) all-pass pairs over `frames` of the sums.
void RunAllpasses(ReverbAllpassLine (&lines)[2][kAllpassesPerSide], int32_t used, Sums& sum, int32_t frames);

}  // namespace reverb
