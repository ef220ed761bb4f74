// The chorus's four tap reads against dsp::ReadRing, tap by tap: the two
// vectors of two positions and, where the processor has AVX2, the one
// vector of four, to the bit, at whole and fractional positions, negative
// ones and far ones, across the end of the ring.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/DspUtil.h"
#include "variators/AvxVectors.h"
#include "variators/RingTaps.h"

namespace {

constexpr int32_t kLength = 64;

__attribute__((target("avx2"))) __m128 ReadFour(const float* line, const double* p) {
  const __m256d positions = _mm256_loadu_pd(p);
  return variator::RingTaps::ReadGuarded(line, kLength - 1, positions);
}

TEST(RingTapsTest, FourReadsGiveWhatReadRingGivesEachTap) {
  // The ring and, behind it, the guard that repeats its first entry.
  std::vector<float> line(kLength + 1);
  for (int32_t i = 0; i < kLength; ++i) line[static_cast<size_t>(i)] = static_cast<float>((i * 37) % 23) - 11.5f;
  line[kLength] = line[0];
  const bool wide = variator::ProcessorHasAvx2();
  uint32_t seed = 3;
  // Within what ReadRing's conversion to int32 takes.
  const double scales[] = {1.0, 1000.0, 1e6, 2e9};
  for (int32_t n = 0; n < 4000; ++n) {
    alignas(32) double p[4];
    for (double& q : p) {
      seed = seed * 1664525u + 1013904223u;
      const double unit = static_cast<double>(seed >> 8) / 16777216.0 - 0.25;
      q = unit * scales[n % 4];
      // Whole positions and the last entry before the wrap.
      if (n % 5 == 0) q = static_cast<double>(static_cast<int64_t>(q));
      if (n % 7 == 0) q = kLength - 1 + 0.5 * unit;
    }
    alignas(16) float got[4];
    _mm_store_ps(got, variator::RingTaps::ReadGuarded(line.data(), kLength - 1, _mm_loadu_pd(p),
                                                      _mm_loadu_pd(p + 2)));
    alignas(16) float four[4] = {};
    if (wide) _mm_store_ps(four, ReadFour(line.data(), p));
    for (int32_t t = 0; t < 4; ++t) {
      const float want = dsp::ReadRing(line.data(), kLength - 1, p[t]);
      ASSERT_EQ(got[t], want) << "two by two, tap " << t << " at " << p[t];
      if (wide) {
        ASSERT_EQ(four[t], want) << "four at once, tap " << t << " at " << p[t];
      }
    }
  }
}

}  // namespace
