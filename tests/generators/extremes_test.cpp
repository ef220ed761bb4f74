// Every generator stays finite, and every render returns, whatever its
// streams and its input carry: the largest and smallest floats, infinities,
// not-a-number, denormals, with every parameter at its minimum or maximum
// and in each input mode.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <tuple>

#include "tests/generators/kinds_support.h"

namespace {

using gen_test::Kind;

// The name becomes the suffix of the generated test name.
struct StreamCase {
  const char* name;
  float value;
};

// Each value is written into all four control streams and into every input sample.
const StreamCase kStreamCases[] = {
    {"max", FLT_MAX},        {"lowest", -FLT_MAX}, {"nan", NAN},         {"inf", INFINITY},
    {"minusInf", -INFINITY}, {"zero", 0.0f},       {"denormal", 1e-40f}, {"minusOne", -1.0f},
};

class ExtremesTest : public ::testing::TestWithParam<std::tuple<Kind, StreamCase>> {};

// Covers all parameters at minimum and at maximum, three input modes and keys 0 and 127. A fresh
// rig for each mode and parameter setting keeps state from one extreme run from carrying into the
// next.
TEST_P(ExtremesTest, OutputStaysFinite) {
  const Kind kind = std::get<0>(GetParam());
  const float v = std::get<1>(GetParam()).value;
  for (const bool maximum : {false, true}) {
    for (const int32_t mode : {Generator_c::kNoInput, Generator_c::kRateMod, Generator_c::kAmpMod}) {
      gen_test::KindRig rig(kind);
      // Skips when the rig reports it cannot be used; the message ties that to sox being absent.
      if (!rig.Usable()) GTEST_SKIP() << "sox is not installed";
      rig.SetAllParameters(maximum);
      rig.Generator().Recalculate(2, 0, -1);
      rig.Generator().SetInputMode(mode);
      rig.streams.Fill(v, v, v, v);
      rig.fillInput = [v](float* in, int32_t n) {
        for (int32_t i = 0; i < n; ++i) in[i] = v;
      };
      for (const int32_t key : {0, 127}) {
        rig.Play(key);
        const std::vector<float> out = rig.Render(rig.Generator(), 1024, 256);
        // An ASSERT here ends the case at the first non-finite sample. The next check then bounds
        // output that is finite but huge.
        ASSERT_TRUE(gen_test::AllFinite(out)) << "mode " << mode << (maximum ? " max" : " min") << " key " << key;
        EXPECT_LT(gen_test::Peak(out), 1e12f) << "mode " << mode << (maximum ? " max" : " min") << " key " << key;
      }
    }
  }
}

// Four kinds times eight stream cases make 32 instances, named like the kind name followed by
// "_nan".
INSTANTIATE_TEST_SUITE_P(AllGenerators, ExtremesTest,
                         ::testing::Combine(::testing::Values(Kind::kOscillator, Kind::kTimeSampler, Kind::kLoopSampler,
                                                              Kind::kWavetable),
                                            ::testing::ValuesIn(kStreamCases)),
                         [](const auto& info) {
                           return std::string(gen_test::KindName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
