#pragma once
// Two or four linear reads of a power-of-two ring at fractional positions
// held as doubles, two to a vector: what dsp::ReadRing gives for each, to the bit,
// without its two conversions per read (the floor comes from the rounding an
// addition of 1.5 x 2^52 makes, and the index from the low bits of that
// sum). Positions must lie within +-2^50; the rounding mode must be the
// default (to nearest), as on every audio thread here.

#include <immintrin.h>

#include <cstdint>

namespace variator {

struct RingTaps {
  // Four taps, lanes in the order of the positions (lo, hi of first, then
  // of second), from a ring whose entry mask + 1 repeats entry 0 (the
  // writer keeps it so): each tap's two entries come in one 8-byte load.
  static __m128 ReadGuarded(const float* line, int32_t mask, __m128d first, __m128d second) {
    __m128d whole0, whole1;
    const __m128i i0 = Floor2(first, whole0);
    const __m128i i1 = Floor2(second, whole1);
    const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(first, whole0)),
                                          _mm_cvtpd_ps(_mm_sub_pd(second, whole1)));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_and_si128(_mm_unpacklo_epi64(i0, i1), _mm_set1_epi32(mask)));
    return Blend(line, at, fraction);
  }

  // Each tap's entry at[t] and the one after it, weighed by its fraction.
  __attribute__((always_inline)) static __m128 Blend(const float* line, const int32_t* at, __m128 fraction) {
    const auto pair = [line](int32_t i) {
      return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + i)));
    };
    // (a0 a1 b0 b1) and (a2 a3 b2 b3): entry and neighbour of each tap.
    const __m128 low = _mm_unpacklo_ps(pair(at[0]), pair(at[1]));
    const __m128 high = _mm_unpacklo_ps(pair(at[2]), pair(at[3]));
    const __m128 a = _mm_movelh_ps(low, high);
    const __m128 b = _mm_movehl_ps(high, low);
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), fraction), a), _mm_mul_ps(fraction, b));
  }

  // ReadGuarded of the four positions in one vector (AVX2 callers): the
  // same floors, fractions and reads lane by lane, so the same taps to the bit.
  __attribute__((target("avx2"))) static __m128 ReadGuarded(const float* line, int32_t mask,
                                                           const __m256d& positions) {
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    const __m256d shifted = _mm256_add_pd(positions, magic);
    const __m256d nearest = _mm256_sub_pd(shifted, magic);
    const __m256d over = _mm256_cmp_pd(nearest, positions, _CMP_GT_OS);
    const __m256d whole = _mm256_sub_pd(nearest, _mm256_and_pd(over, _mm256_set1_pd(1.0)));
    const __m256i index = _mm256_add_epi32(_mm256_castpd_si256(shifted), _mm256_castpd_si256(over));
    const __m128i low = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(index, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    const __m128 fraction = _mm256_cvtpd_ps(_mm256_sub_pd(positions, whole));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_and_si128(low, _mm_set1_epi32(mask)));
    return Blend(line, at, fraction);
  }

  // The two taps in lanes 0 and 1 (2 and 3 hold nothing of use).
  static __m128 Read(const float* line, int32_t mask, __m128d positions) {
    __m128d whole;
    const __m128i index = Floor2(positions, whole);
    const __m128 fraction = _mm_cvtpd_ps(_mm_sub_pd(positions, whole));
    const __m128i masks = _mm_set1_epi32(mask);
    const __m128i at = _mm_and_si128(index, masks);
    const __m128i next = _mm_and_si128(_mm_add_epi32(index, _mm_set1_epi32(1)), masks);
    const int32_t a0 = _mm_cvtsi128_si32(at);
    const int32_t a1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1));
    const int32_t n0 = _mm_cvtsi128_si32(next);
    const int32_t n1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(next, 1));
    const __m128 a = _mm_unpacklo_ps(_mm_set_ss(line[a0]), _mm_set_ss(line[a1]));
    const __m128 b = _mm_unpacklo_ps(_mm_set_ss(line[n0]), _mm_set_ss(line[n1]));
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), fraction), a), _mm_mul_ps(fraction, b));
  }

  // floor of both lanes as doubles (whole) and as int32 in the low two
  // lanes of the result.
  // Eight entries from `at` on (two groups of four), then the entry after
  // the last made entry 0 again, as ReadGuarded needs.
  static void WriteEight(float* line, int32_t mask, int32_t at, __m128 first, __m128 second) {
    const int32_t i = at & mask;
    if (i + 8 <= mask + 1) {
      _mm_storeu_ps(line + i, first);
      _mm_storeu_ps(line + i + 4, second);
    } else {
      alignas(16) float v[8];
      _mm_store_ps(v, first);
      _mm_store_ps(v + 4, second);
      for (int32_t k = 0; k < 8; ++k) line[(at + k) & mask] = v[k];
    }
    line[mask + 1] = line[0];
  }

  static __m128i Floor2(__m128d p, __m128d& whole) {
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d shifted = _mm_add_pd(p, magic);
    const __m128d nearest = _mm_sub_pd(shifted, magic);
    const __m128d over = _mm_cmpgt_pd(nearest, p);
    whole = _mm_sub_pd(nearest, _mm_and_pd(over, _mm_set1_pd(1.0)));
    // Low 32 bits of each sum hold the nearest integer; the mask's all-ones
    // is -1 where it rounded up.
    const __m128i index = _mm_add_epi32(_mm_castpd_si128(shifted), _mm_castpd_si128(over));
    return _mm_shuffle_epi32(index, _MM_SHUFFLE(3, 1, 2, 0));
  }
};

}  // namespace variator
