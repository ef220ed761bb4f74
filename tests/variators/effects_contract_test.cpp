// What holds for every insert effect: the replacing twin
// overwrites its bus where the plain effect adds, a part that is not active
// leaves its bus alone, and extreme settings, extreme inputs, tempos and
// random changes at 22.05 to 192 kHz keep the output finite (under the
// address sanitizer this also shows that no tap reads outside its line).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>

#include "tests/variators/effect_support.h"

namespace {

using namespace fxtest;

// The parameter is an index into EffectKinds(), so each TEST_P below runs once per registered
// effect kind, and Kind() returns that kind's entry.
class EffectContractTest : public ::testing::TestWithParam<size_t> {
 protected:
  const EffectKind& Kind() const { return EffectKinds()[GetParam()]; }
};

// Tests are named by the kind's name field rather than the bare index, so a failure names the
// effect.
std::string KindName(const ::testing::TestParamInfo<size_t>& info) {
  return EffectKinds()[info.param].name;
}

// Both buses start at 3.0 and get the same noise, so plain output minus twin output is what the
// plain effect keeps of the old content: with plainAdds, plain writes 3.0 + y and the twin y,
// leaving 3.0; otherwise both write y, leaving 0.
TEST_P(EffectContractTest, TheTwinOverwritesWhereThePlainEffectAdds) {
  // What the plain effect leaves of the bus's earlier content.
  const double kept = Kind().plainAdds ? 3.0 : 0.0;
  EffectBench plainBench, twinBench;
  auto plain = Kind().plain();
  auto twin = Kind().twin();
  EXPECT_EQ(plain->GetTypeId(), twin->GetTypeId());
  EXPECT_TRUE(twin->StoresOutput());
  StartAny(plainBench, *plain);
  StartAny(twinBench, *twin);
  Kind().audible(*plain);
  Kind().audible(*twin);
  plainBench.busMark = twinBench.busMark = 3.0f;
  plainBench.Render(8192, Noise(0.5f, true));
  twinBench.Render(8192, Noise(0.5f, true));
  double wet = 0.0;
  for (size_t c = 0; c < 2; ++c) {
    for (size_t i = 0; i < 8192; ++i) {
      ASSERT_NEAR(plainBench.out[c][i] - twinBench.out[c][i], kept, 1e-4) << "channel " << c << " frame " << i;
      wet = std::max(wet, static_cast<double>(std::fabs(twinBench.out[c][i])));
    }
  }
  // The difference check alone also holds when both effects stay silent; a peak above 0.1 shows
  // the twin's wet signal is really there.
  EXPECT_GT(wet, 0.1) << "the twin wrote something";
}

// Deactivate must leave every frame of channel 0 exactly at the 3.0 mark; after Activate the same
// render must change frame 100.
TEST_P(EffectContractTest, AnInactivePartLeavesItsBusAlone) {
  EffectBench bench;
  auto fx = Kind().plain();
  StartAny(bench, *fx);
  Kind().audible(*fx);
  fx->Deactivate();
  bench.busMark = 3.0f;
  bench.Render(1024, Noise(0.5f));
  for (float y : bench.out[0]) ASSERT_EQ(y, 3.0f);
  fx->Activate();
  bench.Clear();
  bench.Render(1024, Noise(0.5f));
  EXPECT_NE(bench.out[0][100], 3.0f) << "active again";
}

// Effects without lines have no rate they cannot serve.
class LineEffectContractTest : public EffectContractTest {};

// At 1e7 Hz the effect must report not ready and leave the bus at 3.0; going back to 48 kHz must
// make the same instance ready and audible again.
TEST_P(LineEffectContractTest, ARateNoLineIsSizedForSilencesTheEffectUntilANormalRate) {
  EffectBench bench;
  auto fx = Kind().plain();
  StartAny(bench, *fx);
  Kind().audible(*fx);
  fx->SetSampleRate(1e7f);
  EXPECT_FALSE(fx->IsReady());
  bench.busMark = 3.0f;
  bench.Render(512, Noise(0.5f));
  for (float y : bench.out[0]) ASSERT_EQ(y, 3.0f);
  fx->SetSampleRate(48000.0f);
  EXPECT_TRUE(fx->IsReady());
  bench.Clear();
  bench.Render(512, Noise(0.5f));
  EXPECT_NE(bench.out[0][100], 3.0f);
}

enum class Setting { kMinimum, kMaximum, kAlternating };

// Writes every parameter from index 1 up, leaving index 0 alone, then announces the change once
// for the whole set. kAlternating sets even indices to their maximum and odd ones to their
// minimum: with five parameters, 1 and 3 go low, 2 and 4 high.
void Apply(VariatorInst_c& fx, Setting setting) {
  const int32_t count = fx.GetParaSet()->GetCount();
  for (int32_t i = 1; i < count; ++i) {
    const Parameter_c* p = fx.GetParameter(0, i);
    const bool high = setting == Setting::kMaximum || (setting == Setting::kAlternating && i % 2 == 0);
    fx.SetInt(0, i, high ? p->GetMax() : p->GetMin());
  }
  fx.ParameterChanged(0, -1);
  fx.Recalculate(1, 0, -1);
}

// The value goes to both channels on every frame; the frame index is ignored.
Input Fixed(float value) {
  return [value](int64_t, float* l, float* r) { *l = *r = value; };
}

// For each rate and setting, a fresh effect takes all eight inputs in order without a restart, so
// each input meets the state the earlier ones left; the final ordinary noise checks that it still
// renders finitely afterwards.
TEST_P(EffectContractTest, ExtremeSettingsAndInputsStayFinite) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<const char*, Input>> inputs = {{"full-scale noise", Noise(1.0f, true)},
                                                             {"not a number", Fixed(kNaN)},
                                                             {"+inf", Fixed(kInf)},
                                                             {"-inf", Fixed(-kInf)},
                                                             {"1e30", Fixed(1e30f)},
                                                             {"square", ImpulseTrain(2, 1.0f)},
                                                             {"loud noise", Noise(1e4f)},
                                                             {"after all that", Noise(0.5f)}};
  for (float rate : {22050.0f, 44100.0f, 192000.0f}) {
    for (Setting setting : {Setting::kMinimum, Setting::kMaximum, Setting::kAlternating}) {
      EffectBench bench(rate);
      auto fx = Kind().plain();
      StartAny(bench, *fx);
      Apply(*fx, setting);
      for (const auto& [name, input] : inputs) {
        bench.Clear();
        bench.Render(4096, input);
        ASSERT_TRUE(bench.allFinite) << name << " at " << rate << ", setting " << static_cast<int>(setting);
      }
    }
  }
}

TEST_P(EffectContractTest, RandomChangesWhilePlayingStayFinite) {
  for (float rate : {22050.0f, 44100.0f, 192000.0f}) {
    EffectBench bench(rate);
    auto fx = Kind().plain();
    StartAny(bench, *fx);
    Kind().audible(*fx);
    // The seed mixes the kind index and the rate, so each kind and rate get their own sequence,
    // and every run repeats it.
    std::mt19937 random(static_cast<uint32_t>(GetParam() * 7919 + static_cast<uint32_t>(rate)));
    const int32_t count = fx->GetParaSet()->GetCount();
    const float tempos[] = {11.0f, 60.0f, 120.0f, 333.0f, 100000.0f};
    // One block per 256 frames of two seconds, e.g. 344 at 44.1 kHz; pieces are 1 to 256 frames,
    // so the rendered time is usually shorter.
    const auto blocks = static_cast<int32_t>(rate * 2.0f / 256.0f);
    for (int32_t b = 0; b < blocks; ++b) {
      // what is 0 to 63: 0-39 change a parameter, 40-43 the tempo, 44-46 reset or resume, 47 feeds
      // NaN, 48-63 only render noise.
      const auto what = random() % 64;
      if (what < 40) {
        const auto i = static_cast<int32_t>(1 + random() % static_cast<uint32_t>(count - 1));
        const Parameter_c* p = fx->GetParameter(0, i);
        // The range is inclusive: a minimum of -5 and a maximum of 5 give a span of 11 and values
        // -5 to 5.
        const int32_t span = p->GetMax() - p->GetMin() + 1;
        fx->SetInt(0, i, p->GetMin() + static_cast<int32_t>(random() % static_cast<uint32_t>(span)));
        fx->Recalculate(1, 0, i);
      } else if (what < 44) {
        fx->SetTempo(tempos[random() % 5]);
      } else if (what == 44) {
        fx->Reset();
      } else if (what == 45) {
        fx->Resume();
      } else if (what == 46) {
        fx->RequestReset();
      }
      const auto piece = static_cast<int32_t>(1 + random() % 256);
      bench.Clear();
      bench.Render(piece, what == 47 ? Fixed(std::numeric_limits<float>::quiet_NaN()) : Noise(0.7f, true), true, piece);
      ASSERT_TRUE(bench.allFinite) << "block " << b << " at " << rate;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectContractTest, ::testing::Range<size_t>(0, EffectKinds().size()), KindName);
// Only the kinds LineKindIndices() lists get the rate test; every kind gets the other tests.
INSTANTIATE_TEST_SUITE_P(Effects, LineEffectContractTest, ::testing::ValuesIn(LineKindIndices()), KindName);

}  // namespace
