// The phaser's chain as sums over its stage memories against the stages
// walked one after another (each x' = z - (1 - g)(x - z), z' = z + g (x - z)):
// the same outputs and memories over many frames, for every way the chain
// is run (one or two stages walked, three and more as sums, the widths of
// the vectors the sums fill), corners from the lowest to past the middle,
// and the output scaled by the feedback sign.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

#include "variators/AvxVectors.h"
#include "variators/PhaserChain.h"

namespace phaser_chain_test {

namespace {

struct ChainCase {
  const char* name;
  float g;
  float scale;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.name;
}

// kFused: the eight lanes with fused multiply-adds (StepFused), the input
// given as a part fed back (weighed by `feedback` in Set) and a dry part.
template <int32_t K, bool kFused = false>
void ExpectChainMatchesTheStages(float g, float scale) {
  constexpr float kFeedback = 0.75f;
  PhaserChain<K> chain;
  chain.Set(g, scale, kFeedback);
  const float zero[K] = {};
  std::conditional_t<kFused, typename PhaserChain<K>::WideState, typename PhaserChain<K>::State> state;
  PhaserChain<K>::Load(state, zero);
  float z[K] = {};
  float memories[K];
  uint32_t seed = 1;
  for (int32_t frame = 0; frame < 2000; ++frame) {
    seed = seed * 1664525u + 1013904223u;
    const float x0 = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    double x = x0;
    for (int32_t k = 0; k < K; ++k) {
      const double e = x - z[k];
      x = z[k] - (1.0 - g) * e;
      z[k] = static_cast<float>(z[k] + g * e);
    }
    float y;
    if constexpr (kFused) {
      // x_0 split as feedback x fed + dry, both parts moving.
      const float fed = static_cast<float>(frame % 13) / 13.0f - 0.5f;
      y = chain.StepFused(state, fed, x0 - kFeedback * fed);
    } else {
      y = chain.Step(state, x0);
    }
    ASSERT_NEAR(y, x * scale, 2e-5) << K << " stages, frame " << frame;
    std::fill(memories, memories + K, std::nanf(""));
    PhaserChain<K>::Save(state, memories);
    for (int32_t k = 0; k < K; ++k) ASSERT_NEAR(memories[k], z[k], 2e-5) << K << " stages, memory " << k;
  }
}

class PhaserChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(PhaserChainTest, SumsGiveWhatTheStagesGiveOneAfterAnother) {
  const float g = GetParam().g;
  const float scale = GetParam().scale;
  ExpectChainMatchesTheStages<1>(g, scale);
  ExpectChainMatchesTheStages<2>(g, scale);
  ExpectChainMatchesTheStages<3>(g, scale);
  ExpectChainMatchesTheStages<4>(g, scale);
  ExpectChainMatchesTheStages<5>(g, scale);
  ExpectChainMatchesTheStages<7>(g, scale);
  ExpectChainMatchesTheStages<8>(g, scale);
  ExpectChainMatchesTheStages<9>(g, scale);
}

TEST_P(PhaserChainTest, FusedSumsGiveWhatTheStagesGiveOneAfterAnother) {
  if (!variator::ProcessorHasAvx2Fma()) GTEST_SKIP() << "no AVX2 with FMA here";
  const float g = GetParam().g;
  const float scale = GetParam().scale;
  ExpectChainMatchesTheStages<4, true>(g, scale);
  ExpectChainMatchesTheStages<5, true>(g, scale);
  ExpectChainMatchesTheStages<6, true>(g, scale);
  ExpectChainMatchesTheStages<7, true>(g, scale);
}

constexpr ChainCase kCorners[] = {
    {"LowCorner", 0.004f, 1.0f},
    {"MiddleCorner", 0.35f, 1.0f},
    {"HighCornerInverted", 1.3f, -0.998f},
    {"MiddleCornerScaled", 0.35f, 0.998f},
};
INSTANTIATE_TEST_SUITE_P(Corners, PhaserChainTest, ::testing::ValuesIn(kCorners),
                         [](const auto& info) { return std::string(info.param.name); });

// The eight lanes in one vector against two of four: the same outputs and
// memories to the bit, frame after frame and across a change of corner.
template <int32_t K>
void ExpectWideStepsMatch() {
  static_assert(PhaserChain<K>::kWide);
  PhaserChain<K> chain;
  float start[K];
  for (int32_t k = 0; k < K; ++k) start[k] = 0.3f - 0.1f * static_cast<float>(k);
  typename PhaserChain<K>::State narrow;
  typename PhaserChain<K>::WideState wide;
  PhaserChain<K>::Load(narrow, start);
  PhaserChain<K>::Load(wide, start);
  uint32_t seed = 7;
  for (int32_t frame = 0; frame < 600; ++frame) {
    if (frame % 8 == 0) chain.Set(0.02f + 0.001f * static_cast<float>(frame), frame % 16 == 0 ? -0.998f : 0.998f);
    seed = seed * 1664525u + 1013904223u;
    const float x0 = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    ASSERT_EQ(chain.Step(narrow, x0), chain.Step(wide, x0)) << K << " stages, frame " << frame;
  }
  float a[K];
  float b[K];
  PhaserChain<K>::Save(narrow, a);
  PhaserChain<K>::Save(wide, b);
  for (int32_t k = 0; k < K; ++k) EXPECT_EQ(a[k], b[k]) << K << " stages, memory " << k;
}

TEST(PhaserChainWideTest, OneVectorOfEightGivesWhatTwoOfFourGive) {
  if (!variator::ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2 here";
  ExpectWideStepsMatch<4>();
  ExpectWideStepsMatch<5>();
  ExpectWideStepsMatch<6>();
  ExpectWideStepsMatch<7>();
}

TEST(PhaserChainSetTest, ANewCornerReplacesEveryWeight) {
  // Weights left from a first corner must not leak into the second.
  PhaserChain<6> moved;
  moved.Set(0.9f);
  moved.Set(0.05f);
  PhaserChain<6> fresh;
  fresh.Set(0.05f);
  const float start[6] = {0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f};
  PhaserChain<6>::State a;
  PhaserChain<6>::State b;
  PhaserChain<6>::Load(a, start);
  PhaserChain<6>::Load(b, start);
  for (int32_t frame = 0; frame < 50; ++frame) {
    const float x0 = frame % 7 == 0 ? 1.0f : 0.0f;
    ASSERT_EQ(moved.Step(a, x0), fresh.Step(b, x0)) << "frame " << frame;
  }
}

}  // namespace

}  // namespace phaser_chain_test
