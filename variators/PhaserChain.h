#pragma once
// PhaserChain<K>: the phaser's chain of K equal first-order all-pass stages
// (Phaser1S_c) for one corner g, written as sums over the stage memories.
// Stage k turns x_k into x_{k+1} = z_k - h (x_k - z_k), h = 1 - g, and its
// memory into z_k + g (x_k - z_k). Unrolled, the chain's output is a
// weighted sum of the memories plus (-h)^K x_0, and each memory's next
// value a weighted sum of the memories at or below it plus a share of x_0.
// Per frame the sums over the memories need only the last frame, so the
// frame waits only on x_0 -> output -> clip -> feedback, whatever K is,
// where the stages one after another made it wait on all of them.
//
// One or two stages cost less one after another than the sums do, and run
// so.
//
// Lanes 0..K-1 of the state are the memories, lane K the chain's output.
// The sums keep the state in registers from frame to frame (State), and
// give the output from a scalar sum, so the feedback loop through the
// output passes no store, broadcast or lane extraction.
//
// Four to seven stages fill eight lanes: where the processor has AVX2 they
// run in one vector of eight (WideState, Step), half the products and
// sums of two vectors of four, lane by lane the same operations, so the
// same output to the bit; with FMA as well, StepFused.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

template <int32_t K>
class PhaserChain {
 public:
  static constexpr int32_t kLanes = ((K + 1 + 3) / 4) * 4;
  static constexpr int32_t kVectors = kLanes / 4;
  static constexpr bool kSums = K >= 3;

  // The weights for corner g (once per tick), the chain's output scaled by
  // `scale` (the feedback sign, which so costs the frame no product of its
  // own); `feedback` weighs the clipped output StepFused feeds back. Lanes
  // below a memory's own stay 0 from construction: a memory feeds only the
  // stages after it.
  void Set(float g, float scale = 1.0f, float feedback = 0.0f) {
    const float h = 1.0f - g;
    g_ = g;
    h_ = h;
    scale_ = scale;
    if constexpr (!kSums) return;
    // later[n]: memory j's weight in lane j + 1 + n; out[n] in lane K.
    float later[K];
    float out[K];
    float power = 1.0f;
    for (int32_t n = 0; n < K; ++n) {
      out[n] = (1.0f + h) * power;
      later[n] = g * out[n];
      out[n] *= scale;
      feed_[n] = g * power;
      power *= -h;
    }
    feed_[K] = power * scale;
    if constexpr (kWide)
      for (int32_t n = 0; n <= K; ++n) fedBack_[n] = feed_[n] * feedback;
    // Unrolled whole: as a loop the copies became block moves that read
    // the weights just stored one float at a time back eight bytes at a
    // time, which waits for the stores to drain, once per tick.
#pragma GCC unroll 16
    for (int32_t j = 0; j < K; ++j) {
      float* const lane = column_[j];
      lane[j] = h;
#pragma GCC unroll 16
      for (int32_t k = j + 1; k < K; ++k) lane[k] = later[k - 1 - j];
      lane[K] = out[K - 1 - j];
    }
  }

  // The memories between frames: lanes of vectors for the sums, floats for
  // the walk. Load and Save copy them from and to K floats.
  struct State {
    __m128 lanes[kVectors];
    float z[K];
  };
  static void Load(State& s, const float* memories) {
    alignas(16) float lanes[kLanes] = {};
    for (int32_t k = 0; k < K; ++k) lanes[k] = s.z[k] = memories[k];
    for (int32_t v = 0; v < kVectors; ++v) s.lanes[v] = _mm_load_ps(lanes + 4 * v);
  }
  static void Save(const State& s, float* memories) {
    if constexpr (!kSums) {
      for (int32_t k = 0; k < K; ++k) memories[k] = s.z[k];
    } else {
      alignas(16) float lanes[kLanes];
      for (int32_t v = 0; v < kVectors; ++v) _mm_store_ps(lanes + 4 * v, s.lanes[v]);
      for (int32_t k = 0; k < K; ++k) memories[k] = lanes[k];
    }
  }

  static constexpr bool kWide = kSums && kLanes == 8;
  struct WideState {
    __m256 lanes;
  };
  __attribute__((target("avx"))) static void Load(WideState& s, const float* memories) {
    alignas(32) float lanes[8] = {};
    for (int32_t k = 0; k < K; ++k) lanes[k] = memories[k];
    s.lanes = _mm256_load_ps(lanes);
  }
  __attribute__((target("avx"))) static void Save(const WideState& s, float* memories) {
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, s.lanes);
    for (int32_t k = 0; k < K; ++k) memories[k] = lanes[k];
  }

  // Step on the eight lanes at once (kWide only; AVX2).
  __attribute__((target("avx2"))) float Step(WideState& state, float x0) const {
    static_assert(kWide);
    __m256 even = _mm256_setzero_ps();
    __m256 odd = _mm256_setzero_ps();
    // Memory j's terms, broadcast from its lane, in the order Step adds them.
#pragma GCC unroll 8
    for (int32_t j = 0; j < K; ++j) {
      const __m256 term =
          _mm256_mul_ps(_mm256_load_ps(column_[j]), _mm256_permutevar8x32_ps(state.lanes, _mm256_set1_epi32(j)));
      if (j % 2 == 0)
        even = _mm256_add_ps(even, term);
      else
        odd = _mm256_add_ps(odd, term);
    }
    const __m256 sums = _mm256_add_ps(even, odd);
    state.lanes = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_load_ps(feed_), _mm256_set1_ps(x0)));
    const __m128 s = _mm256_extractf128_ps(sums, 1);
    return _mm_cvtss_f32(_mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, K % 4))) + feed_[K] * x0;
  }

  // Step on the eight lanes with fused multiply-adds (kWide only; AVX2 and
  // FMA), the input given as its two parts: the last clipped output c,
  // which Set's `feedback` weighs, and the dry input, each in every lane.
  // Returns the chain's output times the scale in every lane. The memories'
  // products pair up into fused multiply-adds and add as a tree; c joins
  // the memories at the tree's last step and the output in one fused step,
  // so neither the memories' loop nor the output's loop through the clip
  // waits on a broadcast or a lane extraction. Within rounding of Step, not
  // to the bit.
  __attribute__((target("avx2,fma"))) __m256 StepFused(WideState& state, __m256 c, __m256 dry) const {
    static_assert(kWide);
    constexpr int32_t kPairs = K / 2;
    __m256 pairs[kPairs];
#pragma GCC unroll 8
    for (int32_t j = 0; j + 1 < K; j += 2)
      pairs[j / 2] = _mm256_fmadd_ps(_mm256_load_ps(column_[j + 1]), Memory(state, j + 1),
                                     _mm256_mul_ps(_mm256_load_ps(column_[j]), Memory(state, j)));
    // Four to seven memories: two or three pairs, and an odd one out that
    // joins the dry input's part.
    __m256 sum = _mm256_add_ps(pairs[0], pairs[1]);
    if constexpr (kPairs > 2) sum = _mm256_add_ps(sum, pairs[2]);
    __m256 dryPart;
    if constexpr (K % 2 == 1)
      dryPart = _mm256_fmadd_ps(_mm256_load_ps(feed_), dry,
                                _mm256_mul_ps(_mm256_load_ps(column_[K - 1]), Memory(state, K - 1)));
    else
      dryPart = _mm256_mul_ps(_mm256_load_ps(feed_), dry);
    const __m256 fedBack = _mm256_load_ps(fedBack_);
    state.lanes = _mm256_add_ps(sum, _mm256_fmadd_ps(fedBack, c, dryPart));
    // The output's parts: the fed-back and dry ones, ready first, then the
    // pairs' sum, taken from lane K apart so the last add waits on no sum.
    const __m256i atOutput = _mm256_set1_epi32(K);
    const __m256 inputs = _mm256_fmadd_ps(_mm256_permutevar8x32_ps(fedBack, atOutput), c,
                                          _mm256_permutevar8x32_ps(dryPart, atOutput));
    return _mm256_add_ps(inputs, _mm256_permutevar8x32_ps(sum, atOutput));
  }
  // The same from single values (for callers outside the target).
  __attribute__((target("avx2,fma"))) float StepFused(WideState& state, float c, float dry) const {
    return _mm256_cvtss_f32(StepFused(state, _mm256_set1_ps(c), _mm256_set1_ps(dry)));
  }

  // One frame: the memories in `state` move on by input x_0; returns the
  // chain's output times the scale.
  float Step(State& state, float x0) const {
    if constexpr (!kSums) {
      float x = x0;
      for (int32_t k = 0; k < K; ++k) {
        const float e = x - state.z[k];
        x = state.z[k] - h_ * e;
        state.z[k] += g_ * e;
      }
      return x * scale_;
    }
    // Two sums per lane, even and odd memories, so no long chain of adds.
    __m128 even[kVectors];
    __m128 odd[kVectors];
    for (int32_t v = 0; v < kVectors; ++v) even[v] = odd[v] = _mm_setzero_ps();
    [&]<size_t... J>(std::index_sequence<J...>) {
      (AddMemory<static_cast<int32_t>(J)>(state.lanes, even, odd), ...);
    }(std::make_index_sequence<static_cast<size_t>(K)>{});
    const __m128 x = _mm_set1_ps(x0);
    __m128 sums[kVectors];
    for (int32_t v = 0; v < kVectors; ++v) {
      sums[v] = _mm_add_ps(even[v], odd[v]);
      state.lanes[v] = _mm_add_ps(sums[v], _mm_mul_ps(_mm_load_ps(feed_ + 4 * v), x));
    }
    // Lane K of the sum above, taken on a scalar: the same rounding, and the
    // memories' sum is ready before x_0 is.
    const __m128 s = sums[K / 4];
    return _mm_cvtss_f32(_mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, K % 4))) + feed_[K] * x0;
  }

 private:
  // Memory J's terms into the even or odd sums, broadcast from its lane.
  template <int32_t J>
  void AddMemory(const __m128 (&lanes)[kVectors], __m128 (&even)[kVectors], __m128 (&odd)[kVectors]) const {
    const __m128 z = _mm_shuffle_ps(lanes[J / 4], lanes[J / 4], _MM_SHUFFLE(J % 4, J % 4, J % 4, J % 4));
    for (int32_t v = 0; v < kVectors; ++v) {
      const __m128 term = _mm_mul_ps(_mm_load_ps(column_[J] + 4 * v), z);
      if constexpr (J % 2 == 0)
        even[v] = _mm_add_ps(even[v], term);
      else
        odd[v] = _mm_add_ps(odd[v], term);
    }
  }

  __attribute__((target("avx2"), always_inline)) static __m256 Memory(const WideState& state, int32_t j) {
    return _mm256_permutevar8x32_ps(state.lanes, _mm256_set1_epi32(j));
  }

  alignas(32) float column_[K][kLanes] = {};
  alignas(32) float feed_[kLanes] = {};
  // feed_ times the feedback (StepFused's fed-back part).
  alignas(32) float fedBack_[kLanes] = {};
  float g_ = 0.0f;
  float h_ = 1.0f;
  float scale_ = 1.0f;
};
