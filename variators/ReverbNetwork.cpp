#include "variators/ReverbNetwork.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>

#include "framework/DspUtil.h"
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

// The four frames from `at` on, or (kPart) the lanes `part` keeps, the
// others read as 0 and left unwritten.
template <bool kPart>
__attribute__((target("avx"), always_inline)) inline __m128 LoadFour(const float* at, __m128i part) {
  if constexpr (kPart) return _mm_maskload_ps(at, part);
  return _mm_loadu_ps(at);
}

template <bool kPart>
__attribute__((target("avx"), always_inline)) inline void StoreFour(float* at, __m128i part, __m128 v) {
  if constexpr (kPart) return _mm_maskstore_ps(at, part, v);
  _mm_storeu_ps(at, v);
}

// Four frames from i of both sides' eight combs (p: their entries, s: the
// sides' sums, x: the input), the damping chains stepped over the first
// `count`, the two sides' frame by frame side by side so that one's chain
// fills the other's waits. kPart: only the lanes of `part` (the first
// `count`) are frames of the stretch; the others are padding, read as 0,
// computed and never kept, so no entry past the stretch is touched.
template <bool kPart>
__attribute__((target("avx"), always_inline)) inline void CombFramesByEight(const CombState& c, float* const* p,
                                                                           float* const (&s)[2], const float* x,
                                                                           int32_t i, int32_t count, __m128i part,
                                                                           __m256 (&store)[2]) {
  // Comb k's four frames in the low half, comb k + 4's in the high.
  __m256 y[2][4];
  for (int32_t side = 0; side < 2; ++side) {
    float* const* const q = p + 8 * side;
    // Each comb's four frames read once, for the sum and for the loop.
    __m128 read[8];
    for (int32_t k = 0; k < 8; ++k) read[k] = LoadFour<kPart>(q[k] + i, part);
    // In pair order, as a frame-by-frame sum adds them.
    __m128 total = LoadFour<kPart>(s[side] + i, part);
    for (const __m128 r : read) total = _mm_add_ps(total, r);
    StoreFour<kPart>(s[side] + i, part, total);
    for (int32_t k = 0; k < 4; ++k)
      y[side][k] = _mm256_insertf128_ps(_mm256_castps128_ps256(read[k]), read[k + 4], 1);
    variator::Transpose4x4Halves(y[side]);
  }
  __m256 w[2][4] = {};
  for (int32_t j = 0; j < count; ++j) {
    const __m256 in = _mm256_broadcast_ss(x + i + j);
    for (int32_t side = 0; side < 2; ++side) {
      store[side] = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(c.keep + 8 * side), y[side][j]),
                                  _mm256_mul_ps(_mm256_load_ps(c.damping + 8 * side), store[side]));
      const __m256 v = _mm256_add_ps(_mm256_mul_ps(store[side], _mm256_load_ps(c.feedback + 8 * side)), in);
      // FlushDenormal4 on eight.
      const __m256 magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
      w[side][j] = _mm256_andnot_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(dsp::kTiny), _CMP_LT_OQ), v);
    }
  }
  for (int32_t side = 0; side < 2; ++side) {
    float* const* const q = p + 8 * side;
    variator::Transpose4x4Halves(w[side]);
    for (int32_t k = 0; k < 4; ++k) {
      StoreFour<kPart>(q[k] + i, part, _mm256_castps256_ps128(w[side][k]));
      StoreFour<kPart>(q[k + 4] + i, part, _mm256_extractf128_ps(w[side][k], 1));
    }
  }
}

// CombsByFours with a side's eight combs in one vector of eight: half the
// steps, and half the shuffles a frame (the turns stay within the halves,
// and the halves come and go through memory). Each comb gets the same
// operations in the same order, so the same output to the bit. The last
// frames that four do not fill go through the same steps with the lanes
// past the stretch masked off: all n are done.
__attribute__((target("avx"))) int32_t CombsByEights(CombState& c, float* const* at, const float* x, Sums& sum,
                                                   int32_t base, int32_t n) {
  __m256 store[2];
  for (int32_t side = 0; side < 2; ++side) store[side] = _mm256_load_ps(c.store + 8 * side);
  float* const sums[2] = {sum[0] + base, sum[1] + base};
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) CombFramesByEight<false>(c, at, sums, x, i, 4, _mm_set1_epi32(-1), store);
  if (const int32_t rest = n - i; rest > 0) {
    const __m128i part = _mm_cmpgt_epi32(_mm_set1_epi32(rest), _mm_setr_epi32(0, 1, 2, 3));
    CombFramesByEight<true>(c, at, sums, x, i, rest, part, store);
    i = n;
  }
  for (int32_t side = 0; side < 2; ++side) _mm256_store_ps(c.store + 8 * side, store[side]);
  return i;
}

const bool kEightWide = variator::ProcessorHasAvx();
std::atomic<bool> eightWide{kEightWide};

}  // namespace

void UseBaselineWalks(bool baseline) {
  eightWide.store(kEightWide && !baseline, std::memory_order_relaxed);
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
      first = eightWide.load(std::memory_order_relaxed) ? CombsByEights(c, at, x + done, sum, done, n)
                                                         : CombsByFours(c, at, x + done, sum, done, n);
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

// Frames [0, n & ~7) of a stretch of one all-pass line (at: its position in
// the buffer) over v, eight frames to a vector; returns the frames done.
// Within a stretch no entry is read twice, so the line may read eight
// entries before it writes them. Each lane gets the four-wide walk's
// operations in its order: the same output to the bit.
__attribute__((target("avx"))) int32_t AllpassByEights(float* at, float gain, float* v, int32_t n) {
  const __m256 g = _mm256_set1_ps(gain);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(v + i);
    const __m256 b = _mm256_loadu_ps(at + i);
    const __m256 w = _mm256_add_ps(_mm256_mul_ps(b, g), x);
    // FlushDenormal4 on eight.
    const __m256 magnitude = _mm256_and_ps(w, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    _mm256_storeu_ps(at + i, _mm256_andnot_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(dsp::kTiny), _CMP_LT_OQ), w));
    _mm256_storeu_ps(v + i, _mm256_sub_ps(b, x));
  }
  return i;
}

// One line over `frames` of v, in place, in stretches up to its wrap.
void RunAllpass(ReverbAllpassLine& line, float* v, int32_t frames, bool eight) {
  DRAVO_ASSERT(line.buffer != nullptr && line.position >= 0 && line.position < line.length);
  const float gain = line.feedback;
  int32_t position = line.position;
  for (int32_t done = 0; done < frames;) {
    const int32_t n = std::min(frames - done, line.length - position);
    float* const at = line.buffer + position;
    float* const x = v + done;
    int32_t i = eight ? AllpassByEights(at, gain, x, n) : 0;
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
  const bool eight = eightWide.load(std::memory_order_relaxed);
  const int32_t count = std::clamp(used, 2, kAllpassesPerSide);
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t j = 0; j < count; ++j) RunAllpass(lines[side][j], sum[side], frames, eight);
}

}  // namespace reverb
