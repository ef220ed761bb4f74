#include "variators/ReverbNetwork.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>

#include "framework/DspUtil.h"
#include "framework/WideSteps.h"
#include "platform/os/Assert.h"
#include "variators/AvxVectors.h"
#include "variators/SampleVectors.h"

namespace reverb {

namespace {

constexpr int32_t kCombs = 2 * kCombsPerSide;

// One frame of a comb's read-offset sweep: the fraction moves by the step
// and carries into the offset; past either end the step turns round, so the
// offset travels back and forth over 0..maximum.
inline void SweepOffset(int32_t& offset, float& fraction, float& step, int32_t maximum) {
  const auto carry = [&] {
    if (fraction >= 1.0f) {
      fraction -= 1.0f;
      ++offset;
    } else if (fraction < 0.0f) {
      --offset;
      fraction += 1.0f;
    }
  };
  fraction += step;
  carry();
  if (offset > maximum || offset < 0) {
    step = -step;
    fraction += step;
    carry();
  }
  // A maximum lowered mid-sweep must not leave the offset outside it.
  offset = std::clamp(offset, 0, maximum);
}

// The state of the 16 combs, comb c = side x 8 + pair, copied out of the
// lines for the block. Groups of four combs sit in one vector.
struct CombState {
  alignas(32) float keep[kCombs];
  alignas(32) float damping[kCombs];
  alignas(32) float feedback[kCombs];
  alignas(32) float store[kCombs];
  float* buffer[kCombs];
  int32_t length[kCombs];
  int32_t position[kCombs];
  int32_t offset[kCombs];
  float fraction[kCombs];
  float step[kCombs];
  int32_t maximum[kCombs];
};

// Frames [0, n & ~3) of a stretch in which no comb wraps (at[c] is comb c's
// position in its buffer), four frames at a time; returns the frames done.
// A comb reads only what it wrote a whole line ago, so four frames of each
// of four combs load at once; turned round, a vector holds one frame of
// the four combs, and the damping low-pass, which waits on its previous
// value every frame, runs for them together. The four groups' chains are
// independent, so no frame waits on one of them.
int32_t CombsByFours(CombState& c, float* const* at, const float* x, Sums& sum, int32_t base, int32_t n) {
  constexpr int32_t kGroups = kCombs / 4;
  __m128 store[kGroups];
  for (int32_t g = 0; g < kGroups; ++g) store[g] = _mm_load_ps(c.store + 4 * g);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int32_t side = 0; side < 2; ++side) {
      float* const s = sum[side] + base + i;
      __m128 total = _mm_loadu_ps(s);
      for (int32_t half = 0; half < 2; ++half) {
        const int32_t g = 2 * side + half;
        float* const* const p = at + 4 * g;
        __m128 y0 = _mm_loadu_ps(p[0] + i);
        __m128 y1 = _mm_loadu_ps(p[1] + i);
        __m128 y2 = _mm_loadu_ps(p[2] + i);
        __m128 y3 = _mm_loadu_ps(p[3] + i);
        // In pair order, as a frame-by-frame sum adds them.
        total = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(total, y0), y1), y2), y3);
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
        const __m128 keep = _mm_load_ps(c.keep + 4 * g);
        const __m128 damping = _mm_load_ps(c.damping + 4 * g);
        const __m128 feedback = _mm_load_ps(c.feedback + 4 * g);
        __m128 w[4];
        const __m128 frame[4] = {y0, y1, y2, y3};
        for (int32_t j = 0; j < 4; ++j) {
          store[g] = _mm_add_ps(_mm_mul_ps(keep, frame[j]), _mm_mul_ps(damping, store[g]));
          w[j] = variator::FlushDenormal4(_mm_add_ps(_mm_mul_ps(store[g], feedback), _mm_set1_ps(x[i + j])));
        }
        _MM_TRANSPOSE4_PS(w[0], w[1], w[2], w[3]);
        for (int32_t j = 0; j < 4; ++j) _mm_storeu_ps(p[j] + i, w[j]);
      }
      _mm_storeu_ps(s, total);
    }
  }
  for (int32_t g = 0; g < kGroups; ++g) _mm_store_ps(c.store + 4 * g, store[g]);
  return i;
}

// The eight-wide walks with each product rounded before its sum: the
// four-wide walks' bits.
namespace exact {
#define REVERB_WIDE_TARGET "avx"
using dsp::exact_steps::MulAdd;
using dsp::exact_steps::MulAddProduct;
#include "variators/ReverbWideWalks.inc"
#undef REVERB_WIDE_TARGET
}  // namespace exact

// The same walks with fused multiply-adds: a comb's damping step waits on
// one rounding a frame instead of a product and a sum, which halves the
// chain every frame of every comb waits on. Within a rounding of the exact
// walks at each step.
namespace fused {
#define REVERB_WIDE_TARGET "avx2,fma"
using dsp::fused_steps::MulAdd;
using dsp::fused_steps::MulAddProduct;
#include "variators/ReverbWideWalks.inc"
#undef REVERB_WIDE_TARGET
}  // namespace fused

// The walks a block takes: four-wide, eight-wide, or eight-wide fused.
enum Walk : int32_t { kFourWide, kEightWide, kFusedEightWide };

// The widest the processor runs; fused only where asked not to stay exact.
Walk WidestWalk(bool exact) {
  if (!variator::ProcessorHasAvx()) return kFourWide;
  return !exact && variator::ProcessorHasAvx2Fma() ? kFusedEightWide : kEightWide;
}

std::atomic<bool> baselineWalks{false};
std::atomic<bool> exactWalks{false};
std::atomic<int32_t> walk{WidestWalk(false)};

void ChooseWalk() {
  walk.store(baselineWalks.load(std::memory_order_relaxed) ? kFourWide
                                                           : WidestWalk(exactWalks.load(std::memory_order_relaxed)),
             std::memory_order_relaxed);
}

int32_t CombsByEightsOf(int32_t chosen, CombState& c, float* const* at, const float* x, Sums& sum, int32_t base,
                        int32_t n) {
  return chosen == kFusedEightWide ? fused::CombsByEights(c, at, x, sum, base, n)
                                   : exact::CombsByEights(c, at, x, sum, base, n);
}

int32_t AllpassByEightsOf(int32_t chosen, float* at, float gain, float* v, int32_t n) {
  return chosen == kFusedEightWide ? fused::AllpassByEights(at, gain, v, n) : exact::AllpassByEights(at, gain, v, n);
}

}  // namespace

void UseBaselineWalks(bool baseline) {
  baselineWalks.store(baseline, std::memory_order_relaxed);
  ChooseWalk();
}

bool WideWalks() {
  return walk.load(std::memory_order_relaxed) != kFourWide;
}

void UseExactWalks(bool exact) {
  exactWalks.store(exact, std::memory_order_relaxed);
  ChooseWalk();
}

// The block goes in stretches in which no comb's position wraps, so no
// frame loop tests a position. A modulated read moves every frame, so those
// combs go frame by frame, pair after pair (each frame's sum still takes the
// pairs in order); so do the last frames of a stretch that four do not fill.
template <bool kModulated>
void RunCombs(ReverbCombLine (&lines)[2][kCombsPerSide], const float* x, Sums& sum, int32_t frames) {
  CombState c;
  for (int32_t k = 0; k < kCombs; ++k) {
    const ReverbCombLine& line = lines[k / kCombsPerSide][k % kCombsPerSide];
    // A stretch ends at the first wrap: a position off its line would end none.
    DRAVO_ASSERT(line.buffer != nullptr && line.position >= 0 && line.position < line.length && line.length >= 4);
    c.buffer[k] = line.buffer;
    c.length[k] = line.length;
    c.position[k] = line.position;
    c.feedback[k] = line.feedback;
    c.damping[k] = line.damping;
    c.keep[k] = 1.0f - line.damping;
    c.store[k] = line.store;
    c.offset[k] = line.modOffset;
    c.fraction[k] = line.modFraction;
    c.step[k] = line.modStep;
    c.maximum[k] = line.modMaximum;
  }
  for (int32_t done = 0; done < frames;) {
    int32_t n = frames - done;
    float* at[kCombs];
    for (int32_t k = 0; k < kCombs; ++k) {
      n = std::min(n, c.length[k] - c.position[k]);
      at[k] = c.buffer[k] + c.position[k];
    }
    int32_t first = 0;
    if constexpr (!kModulated) {
      const int32_t chosen = walk.load(std::memory_order_relaxed);
      first = chosen == kFourWide ? CombsByFours(c, at, x + done, sum, done, n)
                                  : CombsByEightsOf(chosen, c, at, x + done, sum, done, n);
    }
    // A pair's two sides at a time: enough to keep the two low-pass chains
    // busy, few enough that the sweep's state stays in registers.
    for (int32_t pair = 0; pair < kCombsPerSide; ++pair) {
      for (int32_t i = first; i < n; ++i) {
        for (int32_t side = 0; side < 2; ++side) {
          const int32_t k = side * kCombsPerSide + pair;
          float y;
          if constexpr (kModulated) {
            int32_t r = c.position[k] + i + c.offset[k];
            if (r >= c.length[k]) r -= c.length[k];
            const int32_t r1 = r + 1 < c.length[k] ? r + 1 : 0;
            y = (1.0f - c.fraction[k]) * c.buffer[k][r] + c.fraction[k] * c.buffer[k][r1];
            SweepOffset(c.offset[k], c.fraction[k], c.step[k], c.maximum[k]);
          } else {
            y = at[k][i];
          }
          c.store[k] = c.keep[k] * y + c.damping[k] * c.store[k];
          at[k][i] = dsp::FlushDenormal(c.store[k] * c.feedback[k] + x[done + i]);
          sum[side][done + i] += y;
        }
      }
    }
    for (int32_t k = 0; k < kCombs; ++k) {
      c.position[k] += n;
      if (c.position[k] >= c.length[k]) c.position[k] = 0;
    }
    done += n;
  }
  for (int32_t k = 0; k < kCombs; ++k) {
    ReverbCombLine& line = lines[k / kCombsPerSide][k % kCombsPerSide];
    line.position = c.position[k];
    line.store = dsp::FlushDenormal(c.store[k]);
    line.modOffset = c.offset[k];
    line.modFraction = c.fraction[k];
    line.modStep = c.step[k];
  }
}

template void RunCombs<false>(ReverbCombLine (&)[2][kCombsPerSide], const float*, Sums&, int32_t);
template void RunCombs<true>(ReverbCombLine (&)[2][kCombsPerSide], const float*, Sums&, int32_t);

namespace {

// One line over `frames` of v, in place, in stretches up to its wrap.
void RunAllpass(ReverbAllpassLine& line, float* v, int32_t frames, int32_t chosen) {
  DRAVO_ASSERT(line.buffer != nullptr && line.position >= 0 && line.position < line.length);
  const float gain = line.feedback;
  int32_t position = line.position;
  for (int32_t done = 0; done < frames;) {
    const int32_t n = std::min(frames - done, line.length - position);
    float* const at = line.buffer + position;
    float* const x = v + done;
    int32_t i = chosen == kFourWide ? 0 : AllpassByEightsOf(chosen, at, gain, x, n);
    for (; i + 4 <= n; i += 4) {
      const __m128 xi = _mm_loadu_ps(x + i);
      const __m128 b = _mm_loadu_ps(at + i);
      _mm_storeu_ps(at + i, variator::FlushDenormal4(_mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(gain)), xi)));
      _mm_storeu_ps(x + i, _mm_sub_ps(b, xi));
    }
    for (; i < n; ++i) {
      const float b = at[i];
      at[i] = dsp::FlushDenormal(b * gain + x[i]);
      x[i] = b - x[i];
    }
    position += n;
    if (position >= line.length) position = 0;
    done += n;
  }
  line.position = position;
}

}  // namespace

// Line after line over the block: each line only sees its own input, so
// this is what a frame passing through every line before the next frame
// computes, with a stretch ending only at the line's own wrap.
void RunAllpasses(ReverbAllpassLine (&lines)[2][kAllpassesPerSide], int32_t used, Sums& sum, int32_t frames) {
  const int32_t chosen = walk.load(std::memory_order_relaxed);
  const int32_t count = std::clamp(used, 2, kAllpassesPerSide);
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t j = 0; j < count; ++j) RunAllpass(lines[side][j], sum[side], frames, chosen);
}

}  // namespace reverb
